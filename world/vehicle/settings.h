#pragma once

namespace vehicle {

// The on-screen control schemes of the driving controls.
enum class MobileController { TouchScreen = 0, Gyro = 1, SteeringWheel = 2, Joystick = 3 };

// Process-wide driving settings; the driving controls read the scheme every frame.
class VehicleSettings {
public:
    static VehicleSettings& Instance();
    MobileController mobileController = MobileController::TouchScreen;
    // How far a tilt steers: 1 is the package's own feel.
    float steeringSensitivity = 1;
    // Tilt was chosen but no motion sensor answered (none, refused, or not allowed on this
    // page): this run drives with the touch buttons instead. The saved choice stays as it is.
    bool tiltUnavailable = false;
    // A new run of the program starts from the package defaults.
    void Reset() { *this = VehicleSettings(); }
};

}  // namespace vehicle
