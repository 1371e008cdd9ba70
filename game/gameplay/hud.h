#pragma once

#include <vector>

#include "core/components.h"
#include "world/vehicle/car_controller.h"

// The driving screen of both gameplay scenes: the car's speed, the distance and direction to
// the current goal (the level's next checkpoint, the parking bay, the stunt finish), a map of
// the roads around the player, and a beacon over the goal. A goal is an object tagged
// "Checkpoint" or "Finish"; the first one shown, in scene order, is the current one. Free roam
// shows none, so the distance and the arrow hide.
class hud : public engine::Component {
public:
    engine::Ref<engine::Text> speed;
    engine::Ref<engine::Text> target;
    engine::Ref<engine::Figure> arrow;
    engine::Ref<engine::Minimap> minimap;
    engine::Ref<engine::Beacon> beacon;
    // The walking character, followed on the map while no car is driven.
    engine::Ref<engine::GameObject> walker;
    // The traffic lanes (children of waypoints, closed loops), drawn as the map's roads.
    engine::Ref<engine::GameObject> roads;
    // Box meshes under this root (a stunt track) are drawn on the map too, while shown.
    engine::Ref<engine::GameObject> areas;

    void Start() override;
    void LateUpdate() override;

    // The current goal, or none.
    engine::GameObject* Objective() const;
    // The object the screen follows: the walker while on foot, else the driven car, else none.
    engine::GameObject* Player() const;

private:
    std::vector<engine::Minimap::Line> roadLines_;
    std::vector<engine::Ref<engine::GameObject>> goals_;
    std::vector<engine::Ref<engine::MeshRenderer>> areaBoxes_;
    std::vector<engine::Ref<vehicle::CarController>> cars_;
};

// What the screen shows for a speed and a distance: "NN km/h" and "NNN m", rounded.
std::string SpeedText(float kmh);
std::string DistanceText(float metres);
// Degrees clockwise from +z of a direction on the ground.
float HeadingOf(const engine::Vec3& direction);
