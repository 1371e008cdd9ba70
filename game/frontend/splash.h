#pragma once

#include "core/object.h"

// The start scene's splash: gives way to the main menu after 5 seconds, unless the consent and
// advertising start-up loads it first (then this component goes with the start scene).
class splash : public engine::Component {
public:
    void Start() override;
    void load();
};
