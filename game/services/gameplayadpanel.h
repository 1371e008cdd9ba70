#pragma once

#include "core/object.h"

// The gameplay scenes' advertisement break: the bottom-left rectangle while an interstitial is
// ready, the panel hides itself after 6 seconds, and hiding it brings the interstitial.
class gameplayadpanel : public engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void off();
};
