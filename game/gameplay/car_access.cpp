/*
 * Looks up a car object's controller or rigid body afresh on each call, keeping no state and
 * tolerating a null car; InMotion builds on Driving and Speed.
 */
#include "game/gameplay/car_access.h"

#include "core/engine.h"
#include "core/object.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"

namespace car {

void SetDriving(engine::GameObject* car, bool on) {
    if (!car) return;
    if (auto* controller = car->GetComponent<vehicle::CarController>()) controller->SetEnabled(on);
}

void SetKinematic(engine::GameObject* car, bool kinematic) {
    if (!car) return;
    if (auto* body = car->GetComponent<physics::Rigidbody>()) body->SetKinematic(kinematic);
}

bool Driving(const engine::GameObject* car) {
    auto* controller = car ? car->GetComponent<vehicle::CarController>() : nullptr;
    return controller && controller->enabled();
}

float Speed(const engine::GameObject* car) {
    auto* body = car ? car->GetComponent<physics::Rigidbody>() : nullptr;
    // A kinematic body reads as 0 whatever velocity it holds, so a parked car is below every
    // threshold.
    if (!body || body->kinematic()) return 0;
    // Vertical velocity counts too; 10 m/s gives 36 km/h.
    return body->velocity().Length() * 3.6f;
}

bool InMotion(const engine::Engine& e, const engine::GameObject* car) {
    if (!car || !car->activeInHierarchy() || !Driving(car)) return false;
    if (e.timeScale <= 0 || e.covered()) return false;
    // Strictly faster: exactly 6 km/h is not in motion.
    return Speed(car) > kWalkingPaceKmh;
}

}  // namespace car
