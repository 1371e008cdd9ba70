#pragma once

#include "core/object.h"

namespace vehicle {

// On a camera object: in LateUpdate it follows behind and above its target, looking at it.
// Without a target it does nothing. It jumps straight into place when it is shown.
class FollowCamera : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    float distance = 6.5f;    // behind the target, metres
    float height = 2.4f;      // above the target
    float lookHeight = 1.0f;  // the point looked at, above the target's origin
    // How quickly it catches up, per second (0: rigidly attached).
    float smoothing = 6;

    // Puts the camera at its place behind the target now.
    void Snap();

    void OnEnable() override { snap_ = true; }
    void LateUpdate() override;

private:
    bool snap_ = true;
};

}  // namespace vehicle
