#pragma once

#include <cstdint>
#include <vector>

#include "core/math.h"
#include "core/object.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_control.h"

namespace traffic {

class TrafficSignal;

// Keeps `count` traffic cars driving along the lanes of `roads` within `radius` of wherever the
// spawner is (it travels attached to the player). `roads` holds one child object per lane; a
// lane's own children are its waypoints, in driving order, forming a closed loop. The junctions
// are the TrafficSignal components under `signals`: a car stops at the line before a junction
// whose light for its direction is red (and at amber when it can stop in comfort), and does not
// enter one while the way out is queued up.
//
// Cars are created at run time as root objects named "TrafficCar<n>", tagged "Traffic", each
// with a kinematic Rigidbody, a BoxCollider (so the player's car collides with them) and a
// "Body" child with a MeshRenderer box. The body leaves the physics world while nothing that
// moves on its own (a driven car, a walker) is within `tuning.bodyRange`, and comes back before
// anything can reach the car; the car drives and shows the same either way. Each has one
// control record (throttle, steer, brake), which the traffic driver fills at every physics step
// and which alone moves the car (DriveByControl): along its lane, and sideways (steer) when it
// goes around something. Where its lane turns into a stretch another lane drives, it gives way
// to a car coming along that stretch within `tuning.mergeGap` of the join. A car keeps its gap to any traffic
// car ahead on its path, whatever lane that one drives, and never closes to less than a bumper's
// width. Blocked by the player's car or the walker for `patience` seconds, it backs off a few
// metres, and when the way stays blocked and the lane to its left is clear, it goes around.
//
// Cars left farther than `radius` behind are moved to lane points ahead of the spawner when one
// is free, and otherwise drive on where they are, so the count on the road stays at `count`
// wherever the map has room. A search for a free place that finds none waits half a second
// before the next, so cars that do not fit cost what placed ones do. Placement choices use
// engine.RandomRange, so a seeded run repeats. They move at the physics steps; while the
// spawner is off they are hidden.
class TrafficSpawner : public engine::Component, public physics::StepListener {
public:
    TrafficSpawner();
    ~TrafficSpawner() override;

    int count = 12;
    float radius = 120;
    engine::Ref<engine::GameObject> roads;
    engine::Ref<engine::GameObject> signals;
    float speed = 12;     // cruising speed, m/s (each car varies it by up to ±20 %)
    // Scene cars whose CarModel the traffic cars wear, taken in turn (none: plain boxes).
    std::vector<engine::Ref<engine::GameObject>> models;
    float followGap = 9;  // the closest a car follows the one ahead, centre to centre, metres
    float patience = 3;   // seconds stood blocked by the player or the walker before backing off

    static constexpr float kCarLength = 4.4f;
    static constexpr float kCarWidth = 1.9f;

    // The numbers a designer tunes, each a scene field of the same name (register.cpp); the
    // values here are the defaults. Out-of-range values from a scene fall back to these.
    struct Tuning {
        float sampleStep = 6;         // candidate spawn points along the lanes, metres
        float minSpawnDistance = 20;  // never placed closer to the spawner than this
        float clearance = 14;         // from any other traffic car when placed
        float carLength = kCarLength, carWidth = kCarWidth, carHeight = 1.5f;  // the box, metres
        float accel = 3, brake = 9;   // m/s², full throttle and full brake
        float comfortBrake = 3.5f;    // m/s², the braking a driver plans with
        float reverseSpeed = 2;       // m/s when backing off
        float backOff = 6;            // metres backed off at most
        float minBumper = 2;          // the closest bumper to bumper, metres (longer models too)
        float laneHalf = 2.1f;        // sideways reach of a lane: a car half across is on it
        float around = 3.5f;          // sideways offset to go around, one lane
        float sideRate = 1.2f;        // m/s sideways at full steer
        float cornerSpeed = 6;        // m/s through a right-angle turn
        int lookEvery = 4;            // steps between a car's looks ahead
        float cell = 16;              // grid cell for finding nearby cars, metres
        int searchPause = 25;         // steps after a search for a place that found none
        float mergeGap = 14;          // metres: a car joining a lane yields to one this near the join
        float bodyRange = 30;         // metres: nearer than this to a moving body, a car keeps its own
        // Out of sight, farther than `detailRange` metres from the spawner (the lowest quality
        // level's far plane; the camera behind the car looks ahead), or standing still, a car
        // with nothing moving near it drives every `sliceSteps` steps, that many steps' time at once.
        float detailRange = 80;
        int sliceSteps = 4;
    };
    Tuning tuning;

    // Cars placed on a lane and shown.
    int activeCount() const;
    // Of those, how many are within `distance` (horizontal) of the spawner.
    int CountWithin(float distance) const;
    int carCount() const { return static_cast<int>(cars_.size()); }
    engine::GameObject* car(int i) const;
    // The control record car i was last driven by (null for no such car).
    const vehicle::CarControl* control(int i) const;
    // How many lanes `roads` gave and how many signals `signals` gave (after Start).
    int laneCount() const { return static_cast<int>(lanes_.size()); }
    int signalCount() const { return static_cast<int>(signals_.size()); }
    // Searches for a free place made so far (placed or not).
    long placementSearches() const { return searches_; }
    // Whether car i is driven in slices (out of sight or standing; tuning.detailRange).
    bool sliced(int i) const { return i >= 0 && i < carCount() && cars_[static_cast<size_t>(i)].far; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void FixedUpdate(float dt) override;
    void OnWorldDestroyed() override;

private:
    // A junction on a lane: the stretch [entry, exit) inside its box, the stop line before it.
    struct Stop {
        float line = 0, entry = 0, exit = 0;
        int signal = -1;
        bool alongX = false;
    };
    // Where a lane turns into a stretch another lane drives: at `at` along this lane, which is
    // `laneAt` along lane `lane`.
    struct Merge {
        float at = 0;
        int lane = -1;
        float laneAt = 0;
    };
    // A stretch of lane `lane` that comes within the table's reach of a piece of another lane,
    // `gap` metres from it at the nearest.
    struct Link {
        int lane = -1;
        float from = 0, to = 0, gap = 0;
        bool sameWay = false;  // both run straight the same way here
        float at = 0;          // then, where `from` lies along the first lane
        uint64_t pieces = 0;   // the pieces of lane `lane` it touches (ChunkBits)
    };
    struct Lane {
        std::vector<Merge> merges;  // where a car on this lane gives way
        std::vector<Link> links;    // by pieces of the lane: piece k's are [chunkStart[k], chunkStart[k + 1])
        std::vector<int> chunkStart;
        std::vector<engine::Vec3> points;
        std::vector<float> cumulative;  // distance from the first point to point i
        std::vector<engine::Vec3> unit;  // segment i's direction on the ground
        std::vector<float> flatLength;   // and its length there
        std::vector<char> sharp;         // whether the lane turns sharply at point i
        std::vector<Stop> stops;
        float length = 0;
    };
    struct Sample {
        int lane;
        float s;
        engine::Vec3 position;
        bool inJunction;
    };
    enum class Mode { Drive, Back, Wait, Around };
    struct Car {
        engine::Ref<engine::GameObject> object;
        vehicle::CarControl control;
        int lane = -1;
        float s = 0;
        float v = 0;
        float lat = 0;  // sideways offset from the lane, metres to the left
        float cruise = 0;
        float obstacle = 1e9f;  // free distance to the player or walker ahead, metres
        float blocked = 0;      // seconds stood blocked by them
        float reversed = 0;     // metres backed off in this back-off
        float aroundEnd = 0;    // lane distance where going around ends
        float moverDistance = 1e9f;  // to the nearest body or walker that moves on its own
        Mode mode = Mode::Drive;
        bool placed = false;
        bool far = false;   // out of sight or standing, driven in slices
        float owed = 0;     // seconds since it last drove, while far
        engine::Ref<physics::Rigidbody> body;
        engine::Vec3 position, forward{0, 0, 1};
        engine::Vec3 placedForward;  // the heading its Transform's rotation was last set from
        engine::Quat placedRotation;
    };

    void Listen();
    void CheckTuning();
    void FindMerges();
    bool GiveWay(const Car& car, const Merge& merge) const;
    void BuildLanes();
    void BuildSignals();
    void EnsureCars();
    engine::GameObject* MakeCar(int index);
    bool Place(Car& car, bool ahead);
    void Drive(Car& car, size_t index, float dt);
    void Look(Car& car);
    void DriveByControl(Car& car, const vehicle::CarControl& control, float dt);
    void PlaceTransform(Car& car);
    void HideAll();
    engine::Vec3 PointAt(const Lane& lane, float s) const;
    engine::Vec3 DirectionAt(const Lane& lane, float s) const;
    // Along-lane distance from `from` to where `p` lies within `half` metres sideways of the lane
    // between `from` and `to` (to > from), measured from an offset `lat` to the left; -1 if not.
    float Project(const Lane& lane, float from, float to, const engine::Vec3& p, float lat,
                  float half) const;
    // A stretch of lane cut into its segments once, for projecting many points onto it.
    struct Stretch {
        struct Piece {
            size_t segment;
            float segStart, w, spanEnd, pos;
        };
        Piece pieces[64];
        int count = 0;
        float from = 0;
    };
    void Cut(const Lane& lane, float from, float to, Stretch& out) const;
    // Project onto a stretch already cut.
    float Project(const Lane& lane, const Stretch& stretch, const engine::Vec3& p, float lat, float half) const;
    // Nearest traffic car on `car`'s path ahead (centre distance) or behind, within `reach`.
    float Ahead(const Car& car, float reach, float* leaderSpeed) const;
    float Behind(const Car& car, float reach) const;
    bool SideClear(const Car& car, float lat) const;
    bool SideFree(const Car& car, float lat) const;
    void BuildGrid();
    float LinkReach() const;
    void BuildLinks(float reach);
    void BuildBuckets();
    // Calls f once for each placed car that may lie within `side` metres sideways of the lane's
    // stretch from..to (the traffic's questions then measure each exactly).
    template <class F>
    void ForOnStretch(int lane, float from, float to, float side, F&& f) const;
    // The same, f(car, true) for those within `side` and f(car, false) for those only within
    // `wide` (each once; one of the second kind may later come again as the first). f returns
    // true when the cars after this one along a lane going the same way need not be seen.
    // With `within`, the walk ends once every car nearer than *within along the stretch has
    // been seen.
    template <class F>
    void ForOnStretch(int lane, float from, float to, float side, float wide, F&& f,
                      const float* within = nullptr) const;
    template <class F>
    void ForNear(const engine::Vec3& p, float reach, F&& f) const;
    engine::Vec3 Here() const;
    float MoverDistance(const engine::Vec3& p) const;

    std::vector<Lane> lanes_;
    std::vector<Sample> samples_;
    std::vector<Car> cars_;
    std::vector<int> candidates_;
    // Spawn points in runs of kSampleRun (by index), each run's ground circle.
    static constexpr size_t kSampleRun = 16;
    struct SampleRun {
        engine::Vec3 centre;
        float radius;
    };
    std::vector<SampleRun> sampleRuns_;
    std::vector<int> ring_;  // a search's spawn points within its outer ring
    std::vector<float> sampleDistance_;  // a search's distance to each of them
    std::vector<signed char> sampleClear_;  // and whether it is clear (-1: not looked at yet)
    std::vector<engine::Ref<TrafficSignal>> signals_;
    std::vector<char> aspects_;      // per signal, along z then along x (Aspect), as read
    std::vector<long> aspectStep_;   // at this step
    std::vector<physics::WorldBox> movers_;  // what moves on its own, this step
    // Placed cars by grid cell: a head index per cell and a next index per car.
    std::vector<int> cellHead_, cellNext_;
    bool gridFresh_ = false;
    // Placed cars by lane, sorted by distance along it (as the step began), and the largest
    // sideways offset among each lane's cars, a little more.
    std::vector<std::vector<std::pair<float, int>>> onLane_;
    std::vector<float> laneLat_;
    std::vector<uint64_t> laneHeld_;  // per lane, the pieces that hold a car (ChunkBits)
    float laneLatMost_ = 0;  // the largest of those
    mutable std::vector<long> seen_, wideSeen_;  // the visit that last reached each car
    mutable std::vector<long> enough_;           // and the last that found it was far enough
    mutable long visit_ = 0;
    float gridMinX_ = 0, gridMinZ_ = 0;
    int gridW_ = 0, gridH_ = 0;
    engine::GameObject* lanesFrom_ = nullptr;
    physics::PhysicsWorld* listening_ = nullptr;
    engine::Vec3 lastHere_, heading_{0, 0, 1};
    bool haveHere_ = false;
    bool built_ = false;
    long steps_ = 0;
    long nextSearch_ = 0;  // the step before which no further search for a free place is made
    long searches_ = 0;
    size_t nextToPlace_ = 0;
};

}  // namespace traffic
