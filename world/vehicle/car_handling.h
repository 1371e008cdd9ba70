#pragma once

#include <functional>

#include "core/components.h"

namespace physics {
class Rigidbody;
}

namespace vehicle {
class CarController;
}

namespace vehicle {

// How a car model drives, kept with its look in the prefab: at Awake it sets the CarController and
// the Rigidbody of its object (mass, centre of mass, engine, brakes, tyres, steering, springs and
// where the wheels are), so every scene's copy of the car drives alike.
class CarHandling : public engine::Component {
public:
    float mass = 1200;
    float centerOfMassHeight = 0.45f;
    float motorForce = 6000;  // N at the wheels, all four together
    float maxSpeed = 180;     // km/h
    float brakeForce = 14000;
    float wheelFriction = 1.6f;
    float maxSteerAngle = 35;
    float rollInfluence = 0.1f;
    float suspensionStiffness = 30;
    float suspensionDamping = 3.3f;
    float wheelRadius = 0.33f;
    float track = 0.8f;  // half the distance between the left and right wheel centres
    float frontAxle = 1.3f, rearAxle = -1.3f;
    float wheelHeight = 0.38f;  // wheel centres above the car's origin at full extension
    int gears = 5;              // forward gears, 3 to 6
    float idleRpm = 850;
    float redlineRpm = 6500;

    void Awake() override;
};

}  // namespace vehicle

namespace vehicle {

// Offers "Reset" for the driven car: once it has lain overturned for `seconds`, or once the
// driver has tried for `stuckSeconds` to move it and it has made less than `stuckMetres` of
// progress (hung on a kerb, wedged, on its wheels or not). Shows `button` (whose press calls
// Recover) and takes the recovery key. Overturned, the car is put back on its wheels where it
// lies; stranded, at the level's last route point passed, facing along the route, at rest.
class FlipRecovery : public engine::Component {
public:
    engine::Ref<engine::GameObject> button;
    float seconds = 2;
    float stuckSeconds = 5;
    float stuckMetres = 2;

    // The level in play answers where a stranded car at `at` goes back to; without an answer
    // (free roam) it is put back upright where it is.
    std::function<bool(const engine::Vec3& at, engine::Vec3& point, engine::Quat& facing)> routePoint;

    // Whether the driven car can be put back now.
    bool offered() const { return offered_; }
    bool stranded() const { return stuck_ >= stuckSeconds; }
    void Recover();
    void Update() override;

private:
    class CarController* Driven() const;
    void PutBack(CarController& car);
    bool offered_ = false;
    engine::Ref<CarController> tracked_;
    engine::Ref<physics::Rigidbody> trackedBody_;  // the tracked car's, found once
    engine::Vec3 anchor_;
    float stuck_ = 0;
};

}  // namespace vehicle
