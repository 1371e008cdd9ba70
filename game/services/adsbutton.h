#pragma once

#include "core/object.h"
#include "game/services/AdsManager.h"

// The advertising manager lives in the start scene, so a later scene's buttons cannot name it by
// path; they bind to this component, whose operations run the live manager's of the same names.
class adsbutton : public engine::Component {
public:
    template <void (AdsManager::*Operation)()>
    void Forward() {
        if (AdsManager* ads = AdsManager::instance.get()) (ads->*Operation)();
    }
};
