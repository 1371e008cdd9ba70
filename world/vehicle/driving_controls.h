#pragma once

#include "core/object.h"

namespace vehicle {

// On the on-screen driving controls: every frame it shows the panel of the current control
// scheme (VehicleSettings::Instance().mobileController) and hides the other three.
class DrivingControls : public engine::Component {
public:
    engine::Ref<engine::GameObject> touchPanel;     // scheme 0, touch buttons
    engine::Ref<engine::GameObject> tiltPanel;      // scheme 1, gyroscope
    engine::Ref<engine::GameObject> wheelPanel;     // scheme 2, steering wheel
    engine::Ref<engine::GameObject> joystickPanel;  // scheme 3, joystick

    void Apply();
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }
};

}  // namespace vehicle
