#pragma once

#include "core/components.h"

// Turns its object about its own vertical axis (a turntable).
class rotate : public engine::Component {
public:
    // Degrees per second of game time.
    float speed = 0;
    void Update() override;
};
