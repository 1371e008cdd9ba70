#pragma once

#include "core/components.h"

// Turns its object about its own three axes, after everything else has moved.
class rotatee : public engine::Component {
public:
    // Degrees per second of game time about x, y and z.
    engine::Vec3 axis;
    void LateUpdate() override;
};
