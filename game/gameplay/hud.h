#pragma once

#include <string>
#include <vector>

#include "core/components.h"
#include "world/traffic/road_graph.h"
#include "world/vehicle/car_controller.h"

// The driving screen of both gameplay scenes: the car's speed, the way to the current goal (the
// level's next checkpoint, the parking bay, the stunt finish), a map of the roads around the
// player, and a beacon over the goal. A goal is an object tagged "Checkpoint" or "Finish"; the
// first one shown, in scene order, is the current one. Where the scene has roads, the way is the
// shortest one along the traffic lanes: drawn on the map, laid on the road ahead as chevrons, and
// told as the next turn ("200 m ▸ turn left", the arrow pointing into it) and the distance left
// ("1.2 km to go"). Leaving it, or the goal moving, puts a new one up at once; besides, it is
// looked at again every second, and searched for again when the car no longer drives the lane
// it was searched from, or the way no longer runs along it. Without roads (the stunt tracks) the arrow points straight at the goal. Free roam has no
// goal until the player picks a place on the map.
class hud : public engine::Component {
public:
    engine::Ref<engine::Text> speed;
    engine::Ref<engine::Text> target;
    // The next turn of the way, as words.
    engine::Ref<engine::Text> turn;
    engine::Ref<engine::Figure> arrow;
    engine::Ref<engine::Minimap> minimap;
    engine::Ref<engine::Beacon> beacon;
    // The walking character, followed on the map while no car is driven.
    engine::Ref<engine::GameObject> walker;
    // The traffic lanes (children of waypoints, closed loops), drawn as the map's roads.
    engine::Ref<engine::GameObject> roads;
    // The junctions (TrafficSignal children): inside their boxes the way may turn between lanes.
    engine::Ref<engine::GameObject> junctions;
    // Box meshes under this root (a stunt track) are drawn on the map too, while shown.
    engine::Ref<engine::GameObject> areas;

    void Start() override;
    void LateUpdate() override;

    // The current goal, or none.
    engine::GameObject* Objective() const;
    // The object the screen follows: the walker while on foot, else the driven car, else none.
    engine::GameObject* Player() const;

    // A place the player picked on the map, taken as the goal while no level gives one; cleared
    // on arriving there.
    void PickDestination(const engine::Vec3& world);
    bool hasDestination() const { return hasDestination_; }
    // The way being shown, from the player's place to the goal (empty: none).
    const std::vector<engine::Vec3>& route() const { return route_; }
    const traffic::TurnAhead& nextTurn() const { return turn_; }
    const traffic::RoadGraph& roadGraph() const { return graph_; }
    // The chevrons laid on the road ahead (shown ones first).
    int chevronsShown() const { return chevronsShown_; }
    engine::GameObject* chevron(int i) const;
    // The marker over the car to walk to (shown while on foot).
    engine::GameObject* carMarker() const { return carMarker_.get(); }

    static constexpr float kRefresh = 1.0f;      // seconds between looks at the way shown
    static constexpr float kChevronReach = 60;   // metres of road ahead that carry chevrons
    static constexpr float kChevronSpacing = 6;  // metres between them

private:
    bool Goal(engine::GameObject* player, engine::Vec3& at) const;
    engine::GameObject* NearestCar(const engine::Vec3& at) const;
    void FindRoute(const engine::Vec3& from, const engine::Vec3& forward, const engine::Vec3& goal);
    // Drops the part of the way the player has passed; false when the player is off it.
    // `distance`: how far the player is from it.
    bool Follow(const engine::Vec3& at, float& distance);
    // The lane stretch (an index of roadLines_) a search from `at` facing `forward` starts on:
    // the nearest one running that way, as the network picks its start; -1 when none does.
    int LaneUnder(const engine::Vec3& at, const engine::Vec3& forward, float& distance) const;
    // Whether a search now would show the way already shown: the car drives the lane stretch the
    // way was searched from, and the way still runs along it.
    bool SameWayAhead(const engine::Vec3& at, const engine::Vec3& forward, float fromWay) const;
    void PlaceChevrons();
    const engine::Quat& Facing(const engine::Vec3& a, const engine::Vec3& b, const engine::Vec3& dir);

    traffic::RoadGraph graph_;
    std::vector<engine::Vec3> route_;
    traffic::TurnAhead turn_;
    float sinceSearch_ = 1e9f;
    bool searchNow_ = true;
    // The lane stretch the last search on the network started from (-1: the last way was not
    // one of the network's, or none was found).
    int searchLane_ = -1;
    engine::Ref<engine::GameObject> lastFrom_;
    engine::Vec3 routeGoal_;
    engine::Vec3 destination_;
    bool hasDestination_ = false;
    std::vector<engine::Ref<engine::GameObject>> chevrons_;
    engine::Ref<engine::GameObject> carMarker_;
    float markerTurn_ = 0;
    int chevronsShown_ = 0;

    std::vector<engine::Minimap::Line> roadLines_;
    // The next turn as last written into its text.
    long turnRounded_ = -1;
    const char* turnWords_ = nullptr;
    std::string turnText_;
    std::vector<float> roadAlong_;  // each road line's length on the ground, at least 1 m
    struct LaneStretch {
        float ax, az, dx, dz, length, length2;  // on the ground
    };
    std::vector<LaneStretch> laneStretches_;  // each road line as a lane stretch
    // The road lines that show on the map around `roadsCentre_`, kept while the player is less
    // than `roadsSlack_` from it: no line's end can have come into or gone out of reach before.
    std::vector<engine::Minimap::Line> shownRoads_;
    engine::Vec3 roadsCentre_;
    float roadsSlack_ = -1, roadsReach_ = -1;
    // The chevrons' turn for the last few stretches of the way.
    struct Faced {
        float ax, az, bx, bz;
        engine::Quat facing;
    };
    Faced faced_[8];
    int facedNext_ = 0, facedCount_ = 0;
    std::vector<engine::Ref<engine::GameObject>> goals_;
    std::vector<engine::Ref<engine::MeshRenderer>> areaBoxes_;
    std::vector<engine::Ref<vehicle::CarController>> cars_;
};

// What the screen shows for a speed and a distance: "NN km/h" and "NNN m", rounded.
std::string SpeedText(float kmh);
std::string DistanceText(float metres);
// The distance still to drive: "850 m to go", "1.2 km to go".
std::string ToGoText(float metres);
// The next turn, written over `out`: "200 m ▸ turn left" (to the nearest 10 m), "40 m ▸ finish".
void WriteTurnText(const traffic::TurnAhead& turn, std::string& out);

// On the map: a tap or click there picks that place as the free-roam destination.
class MapPicker : public engine::Component, public engine::PointerHoldHandler {
public:
    engine::Ref<hud> screen;
    void OnPointerDown(const engine::PointerData& data) override;
    void OnPointerUp(const engine::PointerData&) override {}
};
// The world place under a point of the map, given as fractions of its width (right) and height (down).
engine::Vec3 MapPlace(const engine::Minimap& map, float across, float down);
// Degrees clockwise from +z of a direction on the ground.
float HeadingOf(const engine::Vec3& direction);
