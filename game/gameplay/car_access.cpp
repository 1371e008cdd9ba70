#include "game/gameplay/car_access.h"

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

}  // namespace car
