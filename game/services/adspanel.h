#pragma once

#include "core/object.h"

// The main menu's advertisement break: while shown, the bottom-left rectangle banner; 6 seconds
// later the panel hides itself, and hiding it (by whatever means) brings the interstitial.
class adspanel : public engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void off();
};
