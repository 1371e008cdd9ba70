#pragma once

#include <string>

#include "core/object.h"

// Event wrappers a scene can bind to buttons; no operation of the game calls them.
class FireBaseMyCustomEvents : public engine::Component {
public:
    static engine::Ref<FireBaseMyCustomEvents> instance;

    void Awake() override;
    void ModeCall(const std::string& modeName);
    void AnalyticsLevelProgress(const std::string& eventName, const std::string& parameter,
                                int value);
    void DebugLog(const std::string& s);

private:
    void EventCall(const std::string& eventToCall);
};
