#include "world/vehicle/car_controller.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "servers/physics/rigidbody.h"
#include "servers/physics/vehicle_body.h"

namespace vehicle {

using engine::Quat;
using engine::Vec3;

namespace {

// What the vehicle body was built from; a change rebuilds it.
struct Geometry {
    Vec3 wheels[CarController::kWheels];
    Vec3 centerOfMass;
    float radius, rest, stiffness, compression, damping, friction, roll, mass;
    bool operator==(const Geometry& o) const {
        for (int i = 0; i < CarController::kWheels; ++i)
            if (!(wheels[i] == o.wheels[i])) return false;
        return centerOfMass == o.centerOfMass && radius == o.radius && rest == o.rest &&
               stiffness == o.stiffness && compression == o.compression && damping == o.damping &&
               friction == o.friction && roll == o.roll && mass == o.mass;
    }
};

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace

struct CarController::Vehicle {
    std::unique_ptr<physics::VehicleBody> body;
    Geometry geometry{};
};

CarController::CarController() = default;

CarController::~CarController() {
    if (listening_) listening_->RemoveListener(this);
}

Vec3 CarController::WheelSpec(int i) const {
    switch (i) {
        case 0:
            return frontLeftWheel;
        case 1:
            return frontRightWheel;
        case 2:
            return rearLeftWheel;
        default:
            return rearRightWheel;
    }
}

void CarController::Listen() {
    physics::PhysicsWorld* w = physics::PhysicsWorld::Of(engine());
    if (w == listening_) return;
    if (listening_) listening_->RemoveListener(this);
    listening_ = w;
    if (w) w->AddListener(this);
}

void CarController::Awake() {
    Listen();
    // The visuals' own turn relative to the car (a cylinder laid on its side, say) is kept.
    Quat inverseCar = transform().rotation().Inverse();
    const engine::Ref<engine::GameObject>* visuals[kWheels] = {
        &frontLeftWheelVisual, &frontRightWheelVisual, &rearLeftWheelVisual, &rearRightWheelVisual};
    for (int i = 0; i < kWheels; ++i) {
        if (engine::GameObject* v = visuals[i]->get()) {
            visualRest_[i] = (inverseCar * v->transform.rotation()).Normalized();
            visualRestKnown_[i] = true;
        }
    }
}

void CarController::OnEnable() {
    Listen();
}

void CarController::Update() {
    Listen();
    PlaceVisuals();
}

void CarController::OnDestroy() {
    if (listening_) listening_->RemoveListener(this);
    listening_ = nullptr;
    vehicle_.reset();
}

void CarController::OnWorldDestroyed() {
    listening_ = nullptr;
    vehicle_.reset();
}

void CarController::PrePhysics(float dt) {
    if (!gameObject().activeInHierarchy() || gameObject().destroyPending()) return;
    if (!body_) body_ = gameObject().GetComponent<physics::Rigidbody>();
    physics::Rigidbody* rb = body_.get();
    if (!rb || !rb->inWorld() || !listening_) {
        vehicle_.reset();
        return;
    }
    Geometry g{{frontLeftWheel, frontRightWheel, rearLeftWheel, rearRightWheel},
               rb->centerOfMass,
               wheelRadius,
               suspensionRestLength,
               suspensionStiffness,
               suspensionCompression,
               suspensionDamping,
               wheelFriction,
               rollInfluence,
               rb->mass};
    if (!vehicle_ || !vehicle_->body->RidesOn(*rb) || !(vehicle_->geometry == g)) {
        physics::WheelSetup wheels[kWheels];
        for (int i = 0; i < kWheels; ++i) {
            physics::WheelSetup& w = wheels[i];
            // The body's frame is its centre of mass; the suspension hangs from above the wheel
            // centre by its rest length.
            w.hardpoint = WheelSpec(i) + Vec3{0, suspensionRestLength, 0} - rb->centerOfMass;
            w.restLength = suspensionRestLength;
            w.radius = wheelRadius;
            w.steered = i < 2;
            w.stiffness = suspensionStiffness;
            w.compression = suspensionCompression;
            w.damping = suspensionDamping;
            w.maxTravel = std::max(suspensionRestLength, 0.05f);
            w.maxForce = std::max(rb->mass, 1.0f) * 9.81f * 4.0f;
            w.friction = wheelFriction;
            w.rollInfluence = rollInfluence;
        }
        auto body = physics::VehicleBody::Create(*listening_, *rb, wheels, kWheels);
        if (!body) {
            vehicle_.reset();
            return;
        }
        vehicle_ = std::make_unique<Vehicle>();
        vehicle_->body = std::move(body);
        vehicle_->geometry = g;
    }
    physics::VehicleBody& v = *vehicle_->body;
    if (rb->kinematic() || !v.simulated()) {
        // Not driven: the wheels only follow the body.
        speed = 0;
        gearbox_.Idle(dt);
        rpm = gearbox_.rpm(), gear = gearbox_.gear(), load_ = 0;
        v.PlaceWheels(false);
        return;
    }

    // Lying on its side or roof, hardly moving: the driver may ask to be put back on the wheels.
    {
        Vec3 up = transform().up();
        overturned_ = up.y < 0.35f && v.linearSpeed() < 3 ? overturned_ + dt : 0;
    }
    float mass = v.mass();
    float forward = v.forwardSpeedKmh();
    float throttle = 0, steer = 0, brakeInput = 0;
    bool handbrake = false;
    bool driven = enabled();
    if (driven) {
        control = CurrentControl();
        throttle = engine::Clamp(control.throttle, -1, 1);
        steer = engine::Clamp(control.steer, -1, 1);
        brakeInput = engine::Clamp(control.brake, 0, 1);
        handbrake = control.handbrake;
    }

    float force = 0, brake = 0;
    braking_ = reversing_ = false;
    load_ = 0;
    gearbox_.Configure({gears, idleRpm, redlineRpm, maxSpeed, gearbox_.setup().shiftSeconds});
    if (!driven) {
        // Switched off: hold the car (a firm brake that also stops a car still rolling).
        brake = mass * 15.0f;
        gearbox_.Idle(dt);
    } else {
        if (throttle > 0) {
            if (forward < -2) {
                brake = throttle * brakeForce;
                gearbox_.Step(dt, forward, 0, true);
            } else {
                force = throttle * motorForce * gearbox_.Step(dt, forward, throttle, false);
                load_ = throttle;
            }
        } else if (throttle < 0) {
            if (forward > 2) {
                brake = -throttle * brakeForce;
                gearbox_.Step(dt, forward, 0, false);
            } else {
                gearbox_.Step(dt, forward, -throttle, true);
                force =
                    throttle * motorForce * 0.6f *
                    engine::Clamp((1 + forward / std::max(maxReverseSpeed, 1.0f)) / 0.15f, 0, 1);
                load_ = -throttle;
            }
        } else {
            gearbox_.Step(dt, forward, 0, forward < -2);
        }
        // Off the throttle through a shift, and in bursts at the limiter: heard as the note dipping.
        if (gearbox_.shifting() || gearbox_.limiting()) load_ *= 0.3f;
        brake = std::max(brake, brakeInput * brakeForce);
        // The brake pedal wins over the throttle: a wheel that is driven keeps rolling however
        // hard it is braked, so the drive fades as the pedal goes down.
        force *= 1 - brakeInput;
        braking_ = brake > 0;
        reversing_ = throttle < 0 && forward <= 2;
        // Rolling resistance and engine braking when coasting.
        if (force == 0 && brake == 0) brake = mass * 0.6f;
        if (throttle != 0 || steer != 0 || brakeInput != 0 || handbrake) v.WakeUp();
    }
    rpm = gearbox_.rpm(), gear = gearbox_.gear();

    // Less lock at speed, turned at a limited rate.
    float speedShare = engine::Clamp(std::fabs(forward) / std::max(maxSpeed, 1.0f), 0, 1);
    float lock = maxSteerAngle * (1 - 0.7f * speedShare);
    steerAngle_ = MoveTowards(steerAngle_, steer * lock, steerSpeed * maxSteerAngle * dt);

    // The handbrake holds the rear wheels at least this hard, and they take no drive while held
    // (a driven wheel's brake would not hold it).
    const float rearHold = std::max(handbrakeForce, 0.0f) / 2;
    for (int i = 0; i < kWheels; ++i) {
        float wheelForce = force / kWheels, wheelBrake = brake / kWheels;
        if (handbrake && i >= 2) {
            wheelForce = 0;
            wheelBrake = std::max(wheelBrake, rearHold);
        }
        v.ApplyDrive(i, wheelForce, wheelBrake, i < 2 ? steerAngle_ * engine::kDegToRad : 0);
    }
    v.Step(dt);

    // Keep within the top speed (downhill, say).
    v.LimitSpeed(std::max(maxSpeed, maxReverseSpeed) / 3.6f);
    speed = v.forwardSpeedKmh();
}

CarControl CarController::CurrentControl() const {
    return playerInput ? engine().input().Drive() : control;
}

void CarController::Recover() {
    Vec3 f = transform().forward();
    float yaw = std::atan2(f.x, f.z) / engine::kDegToRad;
    if (!std::isfinite(yaw)) yaw = 0;
    SetDownAt(transform().position() + Vec3{0, 1.2f, 0}, Quat::Euler(0, yaw, 0));
}

void CarController::PlaceAt(const Vec3& point, const Quat& facing) {
    // A hand's breadth up, so the wheels settle onto the ground rather than start inside it.
    SetDownAt(point + Vec3{0, 0.15f, 0}, facing.Normalized());
}

void CarController::SetDownAt(const Vec3& position, const Quat& rotation) {
    transform().SetPosition(position);
    transform().SetRotation(rotation);
    if (!body_) body_ = gameObject().GetComponent<physics::Rigidbody>();
    if (auto* rb = body_.get()) {
        rb->SetVelocity({});
        rb->SetAngularVelocity({});
        rb->WakeUp();
    }
    overturned_ = 0;
    steerAngle_ = 0;
    if (vehicle_) vehicle_->body->ResetSuspension();
}

void CarController::PostPhysics(float) {
    // The wheels ride with the body as the step left it.
    if (!vehicle_ || !gameObject().activeInHierarchy()) return;
    vehicle_->body->PlaceWheels(true);
}

Vec3 CarController::WheelPosition(int i) const {
    if (i < 0 || i >= kWheels) return {};
    if (vehicle_) return vehicle_->body->wheelPosition(i);
    return transform().TransformPoint(WheelSpec(i));
}

Vec3 CarController::WheelContact(int i) const {
    if (!vehicle_ || i < 0 || i >= kWheels) return WheelPosition(i) - Vec3{0, wheelRadius, 0};
    return vehicle_->body->wheelContactPoint(i);
}

float CarController::WheelSlide(int i) const {
    if (!vehicle_ || i < 0 || i >= kWheels || !WheelGrounded(i)) return 0;
    return engine::Clamp01(1 - vehicle_->body->wheelGrip(i));
}

bool CarController::WheelGrounded(int i) const {
    if (!vehicle_ || i < 0 || i >= kWheels) return false;
    return vehicle_->body->wheelContact(i);
}

void CarController::PlaceVisuals() {
    const engine::Ref<engine::GameObject>* visuals[kWheels] = {
        &frontLeftWheelVisual, &frontRightWheelVisual, &rearLeftWheelVisual, &rearRightWheelVisual};
    Quat car = transform().rotation();
    // The wheels hang from one part of the car, as a rule: its placement is worked out once.
    const engine::Transform* holder = nullptr;
    engine::Transform::Placement held;
    for (int i = 0; i < kWheels; ++i) {
        engine::GameObject* visual = visuals[i]->get();
        if (!visual) continue;
        if (!visualRestKnown_[i]) {
            visualRest_[i] = (car.Inverse() * visual->transform.rotation()).Normalized();
            visualRestKnown_[i] = true;
        }
        float spin = 0, steerDeg = i < 2 ? steerAngle_ : 0;
        if (vehicle_) spin = vehicle_->body->wheelSpin(i) / engine::kDegToRad;
        spin = std::fmod(spin, 360.0f);
        Quat turn = Quat::AxisAngle({0, 1, 0}, steerDeg) * Quat::AxisAngle({1, 0, 0}, spin);
        const Quat rotation = (car * turn * visualRest_[i]).Normalized();
        const engine::Transform* parent = visual->transform.parent();
        if (!parent) {
            visual->transform.SetPositionAndRotation(WheelPosition(i), rotation);
            continue;
        }
        if (parent != holder) {
            holder = parent;
            held = parent->placement();
        }
        visual->transform.SetPositionAndRotationIn(held, WheelPosition(i), rotation);
    }
}

}  // namespace vehicle
