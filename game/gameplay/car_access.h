#pragma once

namespace engine {
class GameObject;
}

// The gameplay controllers switch a car's driving and its body's kinematic flag through here.
namespace car {

// Enables or disables the car's controller; a car object without one is left alone.
void SetDriving(engine::GameObject* car, bool on);
// Sets the kinematic flag of the car's rigid body; a car object without one is left alone.
void SetKinematic(engine::GameObject* car, bool kinematic);

}  // namespace car
