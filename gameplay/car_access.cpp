/*
 * Looks up a component on the car object and switches it; a null car is ignored, so gamemanager
 * can pass empty slots and players unchecked.
 */
#include "gameplay/car_access.h"

#include "platform/engine/object.h"
#include "platform/physics/rigidbody.h"
#include "platform/vehicle/car_controller.h"

namespace car {

void SetDriving(engine::GameObject* car, bool on) {
    if (!car) return;
    if (auto* controller = car->GetComponent<vehicle::CarController>()) controller->SetEnabled(on);
}

void SetKinematic(engine::GameObject* car, bool kinematic) {
    if (!car) return;
    if (auto* body = car->GetComponent<physics::Rigidbody>()) body->SetKinematic(kinematic);
}

}  // namespace car
