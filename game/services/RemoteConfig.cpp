/*
 * Fetches the remote values and applies them to the game. Each step starts the next from its
 * callback: defaults, fetch, activation, then OnActivated, which fills the fields, hands the
 * switches to AdsManager, adjusts the interstitial cap and decides on the update prompt. A missing
 * service or an unsuccessful fetch ends the chain early, leaving `dataFetched` and the switches as
 * they were. Apart from that chain, Update keeps the screen turned to the landscape side the
 * device reports.
 */
#include "game/services/RemoteConfig.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "core/engine.h"
#include "game/services/AdsManager.h"
#include "game/services/consent_memory.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/analytics.h"

bool RemoteConfig::isRemoteConfig = false;
bool RemoteConfig::dataFetched = false;
engine::Ref<RemoteConfig> RemoteConfig::instance;
std::string RemoteConfig::updateVersion;
bool RemoteConfig::AppUpdateRequire = false;

namespace {
const char* TrueFalse(bool b) {
    return b ? "True" : "False";
}

// The switches in the order they are read and logged (the two interstitial ones swapped from
// the order they are registered in).
constexpr int kReadOrder[] = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9};
// Compares lengths only: a new switch needs its index added to kReadOrder exactly once.
static_assert(sizeof(kReadOrder) / sizeof(kReadOrder[0]) ==
                  sizeof(kPlacementSwitches) / sizeof(kPlacementSwitches[0]),
              "every switch is read");
}  // namespace

void RemoteConfig::Awake() {
    engine().screenOrientation = engine::ScreenOrientation::AutoRotation;
}

void RemoteConfig::Update() {
    engine::Engine& e = engine();
    // Any other device orientation matches neither branch, so the last landscape side stays in
    // force.
    if (e.deviceOrientation == engine::DeviceOrientation::LandscapeLeft)
        e.screenOrientation = engine::ScreenOrientation::LandscapeLeft;
    else if (e.deviceOrientation == engine::DeviceOrientation::LandscapeRight)
        e.screenOrientation = engine::ScreenOrientation::LandscapeRight;
}

// May run on the analytics worker: it only hands work to the service, which answers on main.
void RemoteConfig::InitializeFirebaseRemoteConfig() {
    sdk::RemoteConfigService* remote = engine().service<sdk::RemoteConfigService>();
    if (!remote) {
        // The engine pointer is taken now and the line posted, since this method may be running
        // off the main thread.
        engine::Engine* e = &engine();
        e->PostToMainThread([e] {
            e->log().Error(
                "RemoteConfig: no remote configuration service; every placement stays allowed");
        });
        return;
    }
    engine::Ref<RemoteConfig> self(this);
    remote->SetDefaultsAsync({}, [self] {
        RemoteConfig* rc = self.get();
        if (!rc) return;
        rc->engine().log().Info("RemoteConfig configured and ready!");
        isRemoteConfig = true;
        rc->FetchDataAsync();
    });
}

void RemoteConfig::FetchDataAsync() {
    engine().log().Info("Fetching data...");
    sdk::RemoteConfigService* remote = engine().service<sdk::RemoteConfigService>();
    if (!remote) return;
    engine::Ref<RemoteConfig> self(this);
    remote->FetchAsync(0, [self](const sdk::FetchTask& task) {
        if (RemoteConfig* rc = self.get()) rc->FetchComplete(task);
    });
}

void RemoteConfig::FetchComplete(const sdk::FetchTask& task) {
    engine::Engine& e = engine();
    // Two separate tests: this one asks whether the task finished, the status below whether the
    // finished fetch succeeded.
    if (!task.completed) {
        e.log().Info("Retrieval hasn't finished.");
        return;
    }
    sdk::RemoteConfigService* remote = e.service<sdk::RemoteConfigService>();
    if (!remote) return;
    sdk::FetchStatus status = remote->LastFetchStatus();
    if (status != sdk::FetchStatus::Success) {
        e.log().Info(std::string("FetchComplete was unsuccessful\nLastFetchStatus: ") +
                     sdk::FetchStatusName(status));
        return;
    }
    engine::Ref<RemoteConfig> self(this);
    // The callback ignores its flag, so OnActivated runs whichever way the activation answers.
    remote->ActivateAsync([self](bool) {
        if (RemoteConfig* rc = self.get()) rc->OnActivated();
    });
}

namespace {

// The operator may move the interstitial frequency cap: a delivered key overrides the ad network
// settings; a value that is not a number of seconds, 0 or more, is reported and changes nothing.
void ApplyInterstitialCap(engine::Engine& e, const sdk::RemoteConfigService& remote) {
    sdk::AdService* ads = e.service<sdk::AdService>();
    if (!ads) return;
    // Both start from the current settings, so a key that is absent or rejected is written back
    // unchanged. With only "interstitial_min_gap_s" delivered as "45", the gap becomes 45 and the
    // first delay keeps its value.
    double gap = ads->settings().interstitialMinGapSeconds;
    double first = ads->settings().interstitialFirstAfterSeconds;
    for (auto [key, out] :
         {std::pair<const char*, double*>{"interstitial_min_gap_s", &gap},
          std::pair<const char*, double*>{"interstitial_first_after_s", &first}}) {
        if (!remote.HasValue(key)) continue;
        std::string text = remote.GetString(key);
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // The whole text has to parse: "30s" stops at the "s" and is refused, as are "-1", "inf"
        // and "86401", while "0" and "86400" pass.
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 ||
            v > 86400) {
            e.log().Warning(std::string("RemoteConfig: \"") + key +
                            "\" is not a number of seconds (\"" + text.substr(0, 40) +
                            "\"); the ad network's value stays");
            continue;
        }
        *out = v;
    }
    ads->SetInterstitialCap(gap, first);
}

}  // namespace

void RemoteConfig::OnActivated() {
    engine::Engine& e = engine();
    sdk::RemoteConfigService* remote = e.service<sdk::RemoteConfigService>();
    if (!remote) return;
    std::ostringstream time;
    time << remote->LastFetchTime();
    e.log().Info("Remote data loaded and ready for use. Last fetch time " + time.str() + ".");
    dataFetched = true;

    updateVersion = remote->GetString("appversion");
    showUpdatePopup = remote->GetBool("updatepopupshow");
    // Each table entry pairs a remote key with a pointer to the member it fills, so reading and
    // logging share one table and one order.
    for (int i : kReadOrder) {
        const PlacementSwitchName& p = kPlacementSwitches[i];
        switches.*p.member = remote->GetBool(p.key);
    }

    e.log().Info(updateVersion);
    e.log().Info(TrueFalse(showUpdatePopup));
    for (int i : kReadOrder) e.log().Info(TrueFalse(switches.*kPlacementSwitches[i].member));

    if (AdsManager* ads = AdsManager::instance.get()) {
        // The copy has to precede the Show calls, because Show refuses withdrawn placements and
        // the manager keeps its own switches. A true switch means the placement is stopped, hence
        // the negations.
        ads->switches = switches;
        if (!switches.stopmainmenuleftbanner) ads->Show(BannerSlot::TopLeft);
        if (!ads->switches.stopmainmenurightbanner) ads->Show(BannerSlot::TopRight);
    } else {
        e.log().Warning(
            "RemoteConfig: no advertising manager to hand the switches to; no banner is opened");
    }

    ApplyInterstitialCap(e, *remote);
    consentmemory::OnFormVersionKnown(e);

    // Any difference counts, not just a higher number: with the game at "1.2", both "1.3" and
    // "1.1" raise the prompt, provided the popup switch is on.
    if (updateVersion != e.version() && showUpdatePopup) {
        // Static, so it outlives this component's scene and lets GameUpdateChecker raise the panel
        // again in later ones.
        AppUpdateRequire = true;
        ShowUpdatePanel();
        sdk::LogEvent(e, "UpdatePopUpShow");
    }
}

void RemoteConfig::ShowUpdatePanel() {
    // Without a panel assigned nothing opens, though AppUpdateRequire stays set.
    if (updatePanel) updatePanel->SetActive(true);
}

void RemoteConfig::UpdateGame() {
    sdk::LogEvent(engine(), "UpdateNow");
    engine().OpenURL(storePageUrl);
}

// Only logs the choice; AppUpdateRequire is untouched, so the next scene with a GameUpdateChecker
// asks again.
void RemoteConfig::NotNow() {
    sdk::LogEvent(engine(), "Notnow");
}
