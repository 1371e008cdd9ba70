/*
 * Runs the consent step as a chain of callbacks: a delayed start asks for a consent update, its
 * answer leads to a kept answer or to the form, and both ways end in OnConsentFormDone, the one
 * place here that starts the advertising manager. A service missing at the first request, or an
 * error reported by the SDK, loads the main menu instead.
 */
#include "game/services/UmpManager.h"

#include "core/engine.h"
#include "game/services/AdsManager.h"
#include "game/services/consent_memory.h"

void UmpManager::Start() {
    Invoke(&UmpManager::RequestConsentInfo, 0.25f);
}

void UmpManager::RequestConsentInfo() {
    sdk::ConsentService* consent = engine().service<sdk::ConsentService>();
    if (!consent) {
        // Without a consent step no advertisement may be asked for; the game goes on without them.
        engine().log().Error("UmpManager: no consent service; advertisements stay off in this run");
        engine().LoadScene("mainmenu");
        return;
    }
    sdk::ConsentRequestParameters parameters;
    parameters.tagForUnderAgeOfConsent = false;
    // The answer may come after this component is gone, so the callback holds a Ref and does
    // nothing when get() returns null.
    engine::Ref<UmpManager> self(this);
    consent->RequestConsentInfoUpdate(parameters, [self](std::optional<sdk::ConsentError> error) {
        if (UmpManager* m = self.get()) m->OnConsentInfoUpdated(error);
    });
}

void UmpManager::OnConsentInfoUpdated(const std::optional<sdk::ConsentError>& error) {
    if (error) {
        engine().LoadScene("mainmenu");
        engine().log().Error("UmpManager: consent information update failed (" +
                             std::to_string(error->code) + "): " + error->message);
        return;
    }
    sdk::ConsentService* consent = engine().service<sdk::ConsentService>();
    if (!consent) return;
    // An answer kept from an earlier run stands: no form, and the start-up goes on with it.
    bool given = false;
    if (consentmemory::Remembered(engine(), given)) {
        consent->RestoreAnswer(given);
        OnConsentFormDone(std::nullopt);
        return;
    }
    engine::Ref<UmpManager> self(this);
    consent->LoadAndShowConsentFormIfRequired([self](std::optional<sdk::ConsentError> formError) {
        if (UmpManager* m = self.get()) m->OnConsentFormDone(formError);
    });
}

void UmpManager::OnConsentFormDone(const std::optional<sdk::ConsentError>& error) {
    if (error) {
        engine().log().Error("UmpManager: consent form failed (" + std::to_string(error->code) +
                             "): " + error->message);
        engine().LoadScene("mainmenu");
        return;
    }
    sdk::ConsentService* consent = engine().service<sdk::ConsentService>();
    if (consent && consent->status() == sdk::ConsentStatus::Obtained) {
        bool kept = false;
        // A restored answer is still remembered at this point and is not written again; a rewrite
        // would stamp today's date on it and start its 13 months anew at each launch.
        if (!consentmemory::Remembered(engine(), kept)) consentmemory::Remember(engine(), consent->CanRequestAds());
    }
    // Obtained says that an answer exists, CanRequestAds whether it lets advertisements be
    // requested, so a refusal is kept above yet starts nothing.
    if (consent && consent->CanRequestAds() && AdsManager::instance)
        AdsManager::instance->InitializeAdmob();
}
