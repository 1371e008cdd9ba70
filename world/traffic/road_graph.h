#pragma once

#include <string>
#include <vector>

#include "core/math.h"

namespace traffic {

// The traffic lanes as a network a driver can follow: each lane a closed loop of points driven in
// order, cut wherever another lane crosses or touches it, so a way may go from one lane into the
// other there. Inside a junction's box a driver may also turn from any lane into any other that
// leaves it (not back the way it came), and along a road change into the lane beside, going the
// same way: the traffic's own loops need not turn everywhere a car can. Heights are ignored;
// everything is measured on the ground.
class RoadGraph {
public:
    struct Junction {
        engine::Vec3 centre, size;  // the box on the ground (x and z of size)
    };
    // Each lane a closed loop of at least two points, in driving order.
    void Build(const std::vector<std::vector<engine::Vec3>>& lanes,
               const std::vector<Junction>& junctions = {});

    // The shortest way along the lanes from `from`, driving towards `forward` (zero: any way), to
    // the place on a lane nearest `to`: the points from the start's place on its lane to the goal's
    // place, each a corner or a cut of the network. False (and `out` empty) when no way leads there.
    bool Route(const engine::Vec3& from, const engine::Vec3& forward, const engine::Vec3& to,
               std::vector<engine::Vec3>& out) const;

    // Ground distance from `p` to the nearest lane; with `along`, to the nearest one driven that way.
    float DistanceToLane(const engine::Vec3& p, const engine::Vec3& along = {}) const;

    bool empty() const { return edges_.empty(); }
    int nodeCount() const { return static_cast<int>(nodes_.size()); }

private:
    struct Edge {
        int from, to;
        float length;
    };
    struct Place {
        int edge = -1;
        float t = 0;  // 0..1 along the edge
        float distance = 1e30f;
    };
    int NodeAt(const engine::Vec3& p);
    // The nearest edges to `p` (up to `count`), those against `forward` left out when it is given.
    void Nearest(const engine::Vec3& p, const engine::Vec3& forward, std::vector<Place>& out,
                 size_t count) const;
    engine::Vec3 PointOf(const Place& place) const;

    std::vector<engine::Vec3> nodes_;
    std::vector<Edge> edges_;  // along the lanes first, then the turns and lane changes
    size_t laneEdges_ = 0;
    std::vector<std::vector<int>> outgoing_;  // edge indices by their start node
    std::vector<float> heading_;              // each edge's heading, degrees clockwise from +z
    struct Turn {
        int to;       // the edge driven on into
        float extra;  // what the turn costs on top of the road
    };
    std::vector<std::vector<Turn>> next_;  // by edge: the edges it leads on to, U-turns left out
    // Kept between searches so a route found every few frames allocates nothing.
    mutable std::vector<float> cost_;
    mutable std::vector<int> via_;
    mutable std::vector<std::pair<float, int>> heap_;
    mutable std::vector<Place> starts_, goals_;
};

// The way ahead along a route, as the driving screen tells it.
struct TurnAhead {
    // 0: none before the end; else degrees, clockwise (a right turn) positive.
    float angle = 0;
    float toTurn = 0;    // metres along the route to the turn (to the end when there is none)
    float toEnd = 0;     // metres along the route to its end
    engine::Vec3 at;     // where the turn is (the end when there is none)
};
// The first bend of more than `minAngle` degrees along `route` (its points as RoadGraph gives).
TurnAhead NextTurn(const std::vector<engine::Vec3>& route, float minAngle = 30);

// "turn left", "turn right", "keep left", "keep right" or "finish" for a turn.
const char* TurnWords(const TurnAhead& turn);

}  // namespace traffic
