#pragma once

#include <memory>

#include "core/math.h"
#include "core/object.h"
#include "servers/physics/physics_world.h"
#include "world/vehicle/car_control.h"
#include "world/vehicle/gearbox.h"

namespace physics {
class Rigidbody;
}

namespace vehicle {

// A drivable car: a raycast vehicle body (physics::VehicleBody) on the Rigidbody of the same
// object (its box colliders are the body). Convention: the car's root origin sits at ground
// level between the wheels, +z forward, +x right; the wheel fields are the wheel centres at full
// suspension extension, relative to the root.
//
// While enabled it drives from its control record (throttle, steer, brake, handbrake; negative
// throttle brakes, then reverses), which the player's input fills when `playerInput` is set and
// another driver fills otherwise; while disabled it ignores the record and brakes, holding the
// car still. A kinematic Rigidbody does not drive. The vehicle runs at the physics steps; the
// record's recover request is answered by FlipRecovery, which reads it from CurrentControl().
class CarController : public engine::Component, public physics::StepListener {
public:
    CarController();
    ~CarController() override;

    engine::Vec3 frontLeftWheel{-0.78f, 0.36f, 1.35f};
    engine::Vec3 frontRightWheel{0.78f, 0.36f, 1.35f};
    engine::Vec3 rearLeftWheel{-0.78f, 0.36f, -1.3f};
    engine::Vec3 rearRightWheel{0.78f, 0.36f, -1.3f};
    float wheelRadius = 0.36f;
    float suspensionRestLength = 0.3f;
    // Per unit of the car's mass, as the vehicle body takes them.
    float suspensionStiffness = 30;
    float suspensionCompression = 2.2f;
    float suspensionDamping = 3.3f;
    // Tyre grip (friction coefficient of the wheels).
    float wheelFriction = 1.6f;
    // How much of the sideways tyre force rolls the body (0 none, 1 all): low keeps cars upright.
    float rollInfluence = 0.08f;
    float motorForce = 7000;   // N, all four wheels together
    float brakeForce = 14000;  // N
    float handbrakeForce = 9000;  // N, the two rear wheels together
    float maxSteerAngle = 35;  // degrees at low speed; less at high speed
    float steerSpeed = 4;      // full locks per second the wheels turn at most
    float maxSpeed = 180;      // km/h
    float maxReverseSpeed = 40;
    // The gearbox and engine: forward gears (3 to 6), idle and red line.
    int gears = 5;
    float idleRpm = 850;
    float redlineRpm = 6500;
    // Optional wheel visuals, turned and placed every frame.
    engine::Ref<engine::GameObject> frontLeftWheelVisual, frontRightWheelVisual,
        rearLeftWheelVisual, rearRightWheelVisual;
    // Filled from engine.input() at every physics step while set; otherwise left to its driver.
    bool playerInput = true;
    // The record the car drove by at its last physics step.
    CarControl control;
    // What its driver asks of it now: the player's input while `playerInput` is set (read at
    // this moment, between steps too), the record its driver left otherwise.
    CarControl CurrentControl() const;
    // Signed speed along the car's forward axis, km/h; updated every physics step.
    float speed = 0;
    // The engine's revs and the gear it is in (1.. forwards, -1 reverse); updated every physics
    // step, read by the engine's sound and by scenarios.
    float rpm = 850;
    int gear = 1;

    float speedKmh() const { return speed; }
    const Gearbox& gearbox() const { return gearbox_; }
    // How hard the engine works at the last step (0 coasting .. 1 floored), for its sound.
    float engineLoad() const { return load_; }
    // World centre of wheel i (0 front left, 1 front right, 2 rear left, 3 rear right).
    engine::Vec3 WheelPosition(int i) const;
    bool WheelGrounded(int i) const;
    // Where wheel i touches the ground, and how much it slides there (0 full grip .. 1 sliding).
    engine::Vec3 WheelContact(int i) const;
    float WheelSlide(int i) const;
    static constexpr int kWheels = 4;
    // The current steering angle of the front wheels, degrees (positive: to the right).
    float steerAngle() const { return steerAngle_; }
    // What the driver is doing at the last step: braking (the brake, or throttle against the
    // motion) and reversing (throttle backwards with the car stopped or going back).
    bool braking() const { return braking_; }
    // How long the car has lain on its side or roof, nearly still, seconds (0 while upright).
    float overturnedSeconds() const { return overturned_; }
    // Puts the car back on its wheels where it lies, facing the way it did, stopped.
    void Recover();
    // Puts the car at `point` (its ground level), turned to `facing`, at rest.
    void PlaceAt(const engine::Vec3& point, const engine::Quat& facing);
    bool reversing() const { return reversing_; }

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

    void PrePhysics(float dt) override;
    void PostPhysics(float dt) override;
    void OnWorldDestroyed() override;

    // Its rigidbody, once it has found it (null before its first step).
    physics::Rigidbody* body() const { return body_.get(); }

private:
    struct Vehicle;
    void Listen();
    // Stands the car at `position`, turned to `rotation`, at rest with its wheels settled anew.
    void SetDownAt(const engine::Vec3& position, const engine::Quat& rotation);
    void PlaceVisuals();
    engine::Vec3 WheelSpec(int i) const;

    std::unique_ptr<Vehicle> vehicle_;
    engine::Ref<physics::Rigidbody> body_;
    physics::PhysicsWorld* listening_ = nullptr;
    float steerAngle_ = 0;
    bool braking_ = false, reversing_ = false;
    float overturned_ = 0;
    Gearbox gearbox_;
    float load_ = 0;
    engine::Quat visualRest_[kWheels];
    bool visualRestKnown_[kWheels] = {false, false, false, false};
};

}  // namespace vehicle
