/*
 * Asks for the dependency check and then logs the app-open event without waiting for the result.
 * When the check succeeds, the callback calls DefaultAppReady; otherwise it logs the status by
 * name.
 */
#include "game/services/firebase.h"

#include "core/engine.h"
#include "servers/sdk/analytics.h"

void firebase::Start() {
    sdk::Analytics* analytics = engine().service<sdk::Analytics>();
    if (!analytics) {
        engine().log().Error("firebase: no analytics service; the app-open event is not logged");
        return;
    }
    engine::Ref<firebase> self(this);
    analytics->CheckDependenciesAsync(
        [self](sdk::DependencyStatus status) {
            // The component may be gone by the time the check ends, so its Ref is tested before
            // the engine is reached through it.
            firebase* f = self.get();
            if (!f) return;
            sdk::Analytics* service = f->engine().service<sdk::Analytics>();
            if (status == sdk::DependencyStatus::Available) {
                if (service) service->DefaultAppReady();
                return;
            }
            f->engine().log().Error(std::string("Could not resolve all Firebase dependencies: ") +
                                    sdk::DependencyStatusName(status));
        },
        sdk::CompletionThread::Main);
    analytics->LogEvent(sdk::Analytics::kEventAppOpen);
}
