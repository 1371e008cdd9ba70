#pragma once

#include "core/object.h"

namespace character {

// Drives the CharacterController on the same object from engine.input(): walkForward and
// walkStrafe walk, lookYaw (degrees this frame) turns; lookPitch (degrees, positive looks up)
// tilts the optional `view` object (the first-person camera).
class FirstPersonInput : public engine::Component {
public:
    enum Scheme { Touch = 0, KeyboardMouse = 1 };

    // With automatic switching on, `scheme` follows the device last used (a held pointer means
    // touch; walking or looking without one means keyboard and mouse). The game turns it off so
    // the scheme stays as set.
    bool autoSchemeSwitching = true;
    int scheme = Touch;
    engine::Ref<engine::GameObject> view;
    float maxPitch = 80;

    void Update() override;

private:
    float pitch_ = 0;
};

}  // namespace character
