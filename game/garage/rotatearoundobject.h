#pragma once

#include "core/components.h"

// Circles its object around the vertical axis through a target, turning it as it goes.
class rotatearoundobject : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    // Degrees per second of game time.
    float speed = 30;
    void Update() override;
};
