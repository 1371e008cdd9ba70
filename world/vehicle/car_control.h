#pragma once

namespace vehicle {

// What whoever drives a car asks of it at one physics step: the player's hands (through the
// engine's input), the traffic driver or a replay fill it, and the car reads nothing else.
struct CarControl {
    float throttle = 0;  // -1..1; negative brakes, then reverses
    float steer = 0;     // -1..1, positive to the right
    float brake = 0;     // 0..1
};

}  // namespace vehicle
