#pragma once

#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/physics/physics_world.h"

namespace physics {
class Rigidbody;
}

namespace traffic {

// Keeps about `count` simple traffic cars driving along the lanes of `roads` within `radius` of
// wherever the spawner is (it travels attached to the player). `roads` holds one child object
// per lane; a lane's own children are its waypoints, in driving order, forming a closed loop.
// Cars are created at run time as root objects named "TrafficCar<n>", tagged "Traffic", each
// with a kinematic Rigidbody, a BoxCollider (so the player's car collides with them) and a
// "Body" child with a MeshRenderer box. Cars left farther than `radius` behind are moved to lane
// points ahead of the spawner. They keep their distance to the car ahead in their lane and stop
// for a dynamic body or character in front. Placement choices use engine.RandomRange, so a
// seeded run repeats. They move at the physics steps; while the spawner is off they are hidden.
class TrafficSpawner : public engine::Component, public physics::StepListener {
public:
    TrafficSpawner();
    ~TrafficSpawner() override;

    int count = 12;
    float radius = 120;
    engine::Ref<engine::GameObject> roads;
    float speed = 12;     // cruising speed, m/s (each car varies it by up to ±20 %)
    float followGap = 9;  // the closest a car follows the one ahead, centre to centre, metres

    // Cars placed on a lane and shown.
    int activeCount() const;
    // Of those, how many are within `distance` (horizontal) of the spawner.
    int CountWithin(float distance) const;
    int carCount() const { return static_cast<int>(cars_.size()); }
    engine::GameObject* car(int i) const;
    // How many lanes `roads` gave (after Start).
    int laneCount() const { return static_cast<int>(lanes_.size()); }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void FixedUpdate(float dt) override;
    void OnWorldDestroyed() override;

private:
    struct Lane {
        std::vector<engine::Vec3> points;
        std::vector<float> cumulative;  // distance from the first point to point i
        float length = 0;
    };
    struct Sample {
        int lane;
        float s;
        engine::Vec3 position;
    };
    struct Car {
        engine::Ref<engine::GameObject> object;
        int lane = -1;
        float s = 0;
        float v = 0;
        float cruise = 0;
        float obstacle = 1e9f;  // free distance ahead seen by the last look, metres
        bool placed = false;
    };

    void Listen();
    void BuildLanes();
    void EnsureCars();
    engine::GameObject* MakeCar(int index);
    bool Place(Car& car, bool ahead);
    void Drive(Car& car, size_t index, float dt);
    void Look(Car& car);
    void PlaceTransform(Car& car);
    void HideAll();
    engine::Vec3 PointAt(const Lane& lane, float s) const;
    engine::Vec3 Here() const;

    std::vector<Lane> lanes_;
    std::vector<Sample> samples_;
    std::vector<Car> cars_;
    std::vector<int> candidates_;
    engine::GameObject* lanesFrom_ = nullptr;
    physics::PhysicsWorld* listening_ = nullptr;
    engine::Vec3 lastHere_, heading_{0, 0, 1};
    bool haveHere_ = false;
    bool built_ = false;
    long steps_ = 0;
};

}  // namespace traffic
