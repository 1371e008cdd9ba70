#pragma once

#include <memory>

#include "core/math.h"

namespace physics {

class PhysicsWorld;
class Rigidbody;

// One wheel of a vehicle body, in the body's frame: +y up, +z forward, +x right, measured from
// its centre of mass. The suspension hangs straight down from `hardpoint` and is `restLength`
// long at rest; the wheel turns about the x axis.
struct WheelSetup {
    engine::Vec3 hardpoint;
    float restLength = 0.3f;
    float radius = 0.36f;
    bool steered = false;
    // Spring and dampers per unit of the body's mass.
    float stiffness = 30;
    float compression = 2.2f;
    float damping = 3.3f;
    float maxTravel = 0.3f;    // metres the suspension may compress
    float maxForce = 40000;    // newtons the suspension may push at most
    float friction = 1.6f;     // tyre grip (friction coefficient)
    // How much of the sideways tyre force rolls the body (0 none, 1 all).
    float rollInfluence = 0.1f;
};

// What a wheel does, as the last step left it.
struct WheelState {
    bool contact = false;          // touching a solid (triggers never hold a wheel up)
    engine::Vec3 contactPoint;     // where it touches, world space
    float suspensionLength = 0;    // the spring's length now, metres
    float grip = 1;                // 1 full grip .. 0 sliding
    engine::Vec3 position;         // the wheel's centre, world space
    float steer = 0;               // the steering angle last applied, radians
    float spin = 0;                // radians the wheel has rolled about its axle
};

// A raycast vehicle riding on a dynamic Rigidbody: every wheel is a ray down from its hardpoint
// that finds the ground (looking through triggers and the body itself), a spring and damper on
// it, and a tyre that drives, brakes and steers. It runs when the driver calls Step, from a
// StepListener's PrePhysics.
class VehicleBody {
public:
    static constexpr int kMaxWheels = 8;

    // Null when the body is not in a physics world, or `count` is not 1..kMaxWheels.
    static std::unique_ptr<VehicleBody> Create(PhysicsWorld& world, Rigidbody& body,
                                               const WheelSetup* wheels, int count);
    ~VehicleBody();
    VehicleBody(const VehicleBody&) = delete;
    VehicleBody& operator=(const VehicleBody&) = delete;

    // Still riding on the body as it is in the world now (false once it left and came back).
    bool RidesOn(const Rigidbody& body) const;
    int wheelCount() const;

    // The body itself: whether the solver moves it (false for a kinematic or massless one), its
    // mass, its speed (m/s), and whether it is awake.
    bool simulated() const;
    float mass() const;
    float linearSpeed() const;
    bool awake() const;
    void WakeUp();
    // Slows the body to `metresPerSecond` if it goes faster.
    void LimitSpeed(float metresPerSecond);

    // Drive, brake (both newtons at the tyre) and steering angle (radians, positive to the
    // right) of one wheel, until changed.
    void ApplyDrive(int wheel, float force, float brake, float steer);
    // Casts the wheels, works the springs and tyres for dt seconds and applies their forces to
    // the body (nothing while the body sleeps). Speed along the body's forward axis after it.
    void Step(float dt);
    float forwardSpeedKmh() const;
    // Places the wheels on the body where it is now; `keepContact` false also lifts them off
    // the ground (a body that is not driven).
    void PlaceWheels(bool keepContact);
    // Springs back at rest, wheels off the ground (after a teleport).
    void ResetSuspension();

    WheelState wheel(int i) const;
    // Single parts of wheel(i), for those asking for one every frame.
    bool wheelContact(int i) const;
    engine::Vec3 wheelContactPoint(int i) const;
    float wheelGrip(int i) const;
    engine::Vec3 wheelPosition(int i) const;
    float wheelSpin(int i) const;
    // The wheel's turn in the world (the body's, then steer and spin).
    engine::Quat wheelRotation(int i) const;

    struct Impl;

private:
    explicit VehicleBody(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace physics
