#pragma once

namespace engine {
class Engine;
class GameObject;
}

// The gameplay controllers switch a car's driving and its body's kinematic flag through here.
namespace car {

// Enables or disables the car's controller; a car object without one is left alone.
void SetDriving(engine::GameObject* car, bool on);
// Sets the kinematic flag of the car's rigid body; a car object without one is left alone.
void SetKinematic(engine::GameObject* car, bool kinematic);
// Whether the car's controller is on (someone drives it).
bool Driving(const engine::GameObject* car);
// The car's speed over the ground, km/h (0 without a body).
float Speed(const engine::GameObject* car);

// Below this a car counts as stopped.
constexpr float kStoppedKmh = 1.0f;
// A brisk walk: faster than this the player is on the move.
constexpr float kWalkingPaceKmh = 6.0f;
// The car is driven, in play (time runs, nothing covers the game) and faster than walking pace.
bool InMotion(const engine::Engine& e, const engine::GameObject* car);

}  // namespace car
