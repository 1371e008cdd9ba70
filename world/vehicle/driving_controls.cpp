/*
 * Turns the chosen control scheme into one visible panel, with the touch buttons standing in while
 * tilt has no sensor.
 */
#include "world/vehicle/driving_controls.h"

#include "core/engine.h"
#include "world/vehicle/settings.h"

namespace vehicle {

void DrivingControls::Apply() {
    VehicleSettings& settings = VehicleSettings::Instance();
    // A sensor that answers at last (permission given late) brings tilt back.
    if (settings.tiltUnavailable && engine().input().tiltSensor) settings.tiltUnavailable = false;
    int scheme = static_cast<int>(settings.mobileController);
    // Only the local index falls from 1 to 0, so the saved choice survives and tilt returns once
    // the flag clears.
    if (settings.mobileController == MobileController::Gyro && settings.tiltUnavailable)
        scheme = static_cast<int>(MobileController::TouchScreen);
    // The order must match the MobileController values, since each index is compared with the
    // scheme.
    engine::GameObject* panels[4] = {touchPanel.get(), tiltPanel.get(), wheelPanel.get(),
                                     joystickPanel.get()};
    for (int i = 0; i < 4; ++i)
        if (panels[i] && panels[i]->activeSelf() != (i == scheme))
            panels[i]->SetActive(i == scheme);
}

}  // namespace vehicle
