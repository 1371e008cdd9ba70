/*
 * Copies a car's prefab tuning onto its controller and body once, then watches the driven car
 * frame by frame to decide when it may be put back. Update measures progress from an anchor point
 * and times fruitless throttle; that time and the controller's own overturned time decide the
 * offer and whether the button shows. The recovery key and the public Recover both end in PutBack,
 * which moves the anchor and clears the timer so the count starts afresh.
 */
#include "world/vehicle/car_model.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"

// A car's handling numbers handed to its controller and body, and putting an overturned or
// stranded car back on its wheels.
namespace vehicle {

using engine::Vec3;

void CarHandling::Awake() {
    if (auto* car = gameObject().GetComponent<CarController>()) {
        car->wheelRadius = wheelRadius;
        car->frontLeftWheel = {-track, wheelHeight, frontAxle};
        car->frontRightWheel = {track, wheelHeight, frontAxle};
        car->rearLeftWheel = {-track, wheelHeight, rearAxle};
        car->rearRightWheel = {track, wheelHeight, rearAxle};
        car->motorForce = motorForce;
        car->maxSpeed = maxSpeed;
        car->brakeForce = brakeForce;
        car->wheelFriction = wheelFriction;
        car->maxSteerAngle = maxSteerAngle;
        car->rollInfluence = rollInfluence;
        car->suspensionStiffness = suspensionStiffness;
        car->suspensionDamping = suspensionDamping;
        car->gears = gears;
        car->idleRpm = idleRpm;
        car->redlineRpm = redlineRpm;
    }
    if (auto* body = gameObject().GetComponent<physics::Rigidbody>()) {
        body->mass = mass;
        // Midway between the axles along the car: axles at 1.3 and -1.3 give z 0, while 1.4 and
        // -1.2 give 0.1.
        body->centerOfMass = {0, centerOfMassHeight, (frontAxle + rearAxle) * 0.5f};
    }
}

CarController* FlipRecovery::Driven() const {
    return engine().FindFirst<CarController>([](CarController* car) { return car->enabled(); });
}

void FlipRecovery::Update() {
    CarController* car = Driven();
    // Another driven car must not inherit the last one's stuck time, anchor or cached body.
    if (car != tracked_.get()) {
        tracked_ = car;
        trackedBody_.reset();
        stuck_ = 0;
        if (car) anchor_ = car->transform().position();
    }
    physics::Rigidbody* body = trackedBody_.get();
    if (car && !body) trackedBody_ = body = car->gameObject().GetComponent<physics::Rigidbody>();
    if (car && body && !body->kinematic() && engine().deltaTime() > 0) {
        Vec3 at = car->transform().position();
        // Distance is taken from the anchor, not from the last frame, so rocking to and fro within
        // stuckMetres keeps counting. Releasing the throttle pauses the timer without clearing it.
        if ((at - anchor_).Length() >= stuckMetres) {
            anchor_ = at;
            stuck_ = 0;
        } else if (std::fabs(car->control.throttle) > 0.1f) {
            // Stranded is trying to move and getting nowhere; a car waiting at rest is not.
            stuck_ += engine().deltaTime();
        }
    }
    offered_ = car && (car->overturnedSeconds() >= seconds || stranded());
    if (offered_ && car->CurrentControl().recover) PutBack(*car);
    if (engine::GameObject* b = button.get())
        if (b->activeSelf() != offered_) b->SetActive(offered_);
}

void FlipRecovery::PutBack(CarController& car) {
    Vec3 point;
    engine::Quat facing;
    // A car both overturned and stranded tries the route point first.
    if (stranded() && routePoint && routePoint(car.transform().position(), point, facing))
        car.PlaceAt(point, facing);
    else
        car.Recover();
    offered_ = false;
    stuck_ = 0;
    anchor_ = car.transform().position();
}

void FlipRecovery::Recover() {
    CarController* car = Driven();
    if (!car || (car->overturnedSeconds() < seconds && !stranded())) return;
    PutBack(*car);
    if (engine::GameObject* b = button.get()) b->SetActive(false);
}

}  // namespace vehicle
