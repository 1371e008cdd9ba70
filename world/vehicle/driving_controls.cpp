#include "world/vehicle/driving_controls.h"

#include "world/vehicle/settings.h"

namespace vehicle {

void DrivingControls::Apply() {
    int scheme = static_cast<int>(VehicleSettings::Instance().mobileController);
    engine::GameObject* panels[4] = {touchPanel.get(), tiltPanel.get(), wheelPanel.get(),
                                     joystickPanel.get()};
    for (int i = 0; i < 4; ++i)
        if (panels[i] && panels[i]->activeSelf() != (i == scheme))
            panels[i]->SetActive(i == scheme);
}

}  // namespace vehicle
