/*
 * Keeps the consent answer in the preferences as three values: the answer itself (1 given, 2
 * refused, 0 after Forget), its day and the form's version. Remembered checks all three,
 * OnFormVersionKnown compares the version again once the remote configuration has arrived, and
 * AskAgain runs the SDK's form and writes the new answer through Remember.
 */
#include "game/services/consent_memory.h"

#include <cstdio>
#include <ctime>

#include "core/engine.h"
#include "game/gamestate/prefs.h"
#include "game/services/AdsManager.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/consent.h"
#include "servers/sdk/remote_config.h"

namespace consentmemory {

namespace {

constexpr const char* kFormVersionKey = "consentformversion";

bool ParseDay(const std::string& s, int& y, int& m, int& d) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    // Digits are checked before std::stoi, which throws on text that holds no number.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    y = std::stoi(s.substr(0, 4));
    m = std::stoi(s.substr(5, 2));
    d = std::stoi(s.substr(8, 2));
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

}  // namespace

int MonthsBetween(const std::string& from, const std::string& to) {
    int y1, m1, d1, y2, m2, d2;
    if (!ParseDay(from, y1, m1, d1) || !ParseDay(to, y2, m2, d2)) return -1;
    // A month counts only once its day is reached: 2023-11-20 to 2024-12-19 gives 12 + 1 - 1 = 12,
    // and to 2024-12-20 gives 13, the first day on which the answer no longer stands.
    int months = (y2 - y1) * 12 + (m2 - m1) - (d2 < d1 ? 1 : 0);
    return months < 0 ? -1 : months;
}

std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    return text;
}

std::string CurrentFormVersion(engine::Engine& e) {
    auto* remote = e.service<sdk::RemoteConfigService>();
    return remote && remote->HasValue(kFormVersionKey) ? remote->GetString(kFormVersionKey) : "";
}

bool Remembered(engine::Engine& e, bool& given) {
    int answer = prefs::Get(e, keys::consent);
    if (answer != 1 && answer != 2) return false;
    // A date that is no day, or one in the future (a clock set wrong), asks again.
    int months = MonthsBetween(prefs::Get(e, keys::consentdate), Today());
    if (months < 0 || months >= kMonthsValid) return false;
    std::string current = CurrentFormVersion(e), answered = prefs::Get(e, keys::consentform);
    // A version missing on either side does not void the answer; only two known, differing
    // versions do.
    if (!current.empty() && !answered.empty() && current != answered) return false;
    given = answer == 1;
    return true;
}

void Remember(engine::Engine& e, bool given) {
    prefs::Set(e, keys::consent, given ? 1 : 2);
    prefs::Set(e, keys::consentdate, Today());
    prefs::Set(e, keys::consentform, CurrentFormVersion(e));
}

void Forget(engine::Engine& e) {
    // Clearing the answer is enough, since Remembered tests it before the date and the version.
    prefs::Set(e, keys::consent, 0);
}

void OnFormVersionKnown(engine::Engine& e) {
    int answer = prefs::Get(e, keys::consent);
    if (answer != 1 && answer != 2) return;
    std::string current = CurrentFormVersion(e), answered = prefs::Get(e, keys::consentform);
    if (current.empty() || current == answered) return;
    // An answer kept before the form had a version was to the form in force: it takes that one.
    if (answered.empty()) {
        prefs::Set(e, keys::consentform, current);
        return;
    }
    e.log().Info("consent: the form changed (" + answered + " to " + current + "); asking again");
    // Forgotten before asking: if the form cannot be shown or is not completed, the next start
    // finds no answer and asks again.
    Forget(e);
    AskAgain(e);
}

// A step that fails returns before Remember, so the preferences stay as they were when this was
// called.
void AskAgain(engine::Engine& e) {
    auto* consent = e.service<sdk::ConsentService>();
    if (!consent || consent->IsFormShowing()) return;
    consent->Reset();
    engine::Engine* engine = &e;
    consent->RequestConsentInfoUpdate({}, [engine](std::optional<sdk::ConsentError> error) {
        // Services are looked up again in each callback, since the answers come later; the engine
        // is held by bare pointer and has to outlive them.
        auto* c = engine->service<sdk::ConsentService>();
        if (error || !c) return;
        c->LoadAndShowConsentFormIfRequired([engine](std::optional<sdk::ConsentError> formError) {
            auto* c2 = engine->service<sdk::ConsentService>();
            if (formError || !c2 || c2->status() != sdk::ConsentStatus::Obtained) return;
            Remember(*engine, c2->CanRequestAds());
            // Consent given now, after a refusal: the advertising start-up runs as it would have.
            AdsManager* ads = AdsManager::instance.get();
            auto* service = engine->service<sdk::AdService>();
            // The initialized test keeps the advertising start-up from running a second time when
            // consent is merely confirmed.
            if (c2->CanRequestAds() && ads && service && !service->initialized()) ads->InitializeAdmob();
        });
    });
}

}  // namespace consentmemory

void privacychoices::Open() {
    consentmemory::AskAgain(engine());
}
