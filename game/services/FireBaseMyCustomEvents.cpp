/*
 * Passes event names, optionally with one integer parameter, to the analytics service and writes
 * messages to the engine log. The first component to wake becomes the shared `instance`.
 */
#include "game/services/FireBaseMyCustomEvents.h"

#include <exception>

#include "core/engine.h"
#include "servers/sdk/analytics.h"

engine::Ref<FireBaseMyCustomEvents> FireBaseMyCustomEvents::instance;

void FireBaseMyCustomEvents::Awake() {
    if (!instance) instance = this;
}

void FireBaseMyCustomEvents::ModeCall(const std::string& modeName) {
    EventCall(modeName);
}

void FireBaseMyCustomEvents::EventCall(const std::string& eventToCall) {
    try {
        // A standard exception ends here as an Info line, so it does not reach ModeCall's caller.
        sdk::LogEvent(engine(), eventToCall);
    } catch (const std::exception& e) {
        DebugLog(e.what());
    }
}

void FireBaseMyCustomEvents::AnalyticsLevelProgress(const std::string& eventName,
                                                    const std::string& parameter, int value) {
    DebugLog("Logging a progress event.");
    if (sdk::Analytics* analytics = engine().service<sdk::Analytics>())
        analytics->LogEvent(eventName, parameter, value);
}

void FireBaseMyCustomEvents::DebugLog(const std::string& s) {
    engine().log().Info(s);
}
