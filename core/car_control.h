#pragma once

namespace engine {

// What whoever drives a car asks of it at one physics step. Every driver fills this one record:
// the player's hands through the engine's InputState (keys, pad, touch, tilt and scenario
// commands, each a share of its own), the traffic driver for its cars, and a replay through the
// scenario commands a recording is made of. The car reads nothing else.
struct CarControl {
    float throttle = 0;      // -1..1; negative brakes, then reverses
    float steer = 0;         // -1..1, positive to the right
    float brake = 0;         // 0..1
    bool handbrake = false;  // holds the rear wheels
    bool recover = false;    // held: asks for an overturned or stranded car to be put back
    bool operator==(const CarControl&) const = default;
};

}  // namespace engine
