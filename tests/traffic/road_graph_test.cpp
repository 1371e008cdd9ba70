#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world/traffic/road_graph.h"

namespace {

using engine::Vec3;
using traffic::RoadGraph;

// Two one-way loops that cross twice: S1 runs north up x=0, east along z=100, south down x=100
// and west along z=0; S2, shifted half a block south-east, crosses S1's south-bound side at
// (100, 50) and its west-bound side at (50, 0).
RoadGraph TwoLoops() {
    std::vector<std::vector<Vec3>> lanes = {
        {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}},
        {{50, 0, -50}, {50, 0, 50}, {150, 0, 50}, {150, 0, -50}},
    };
    RoadGraph g;
    g.Build(lanes);
    return g;
}

float Length(const std::vector<Vec3>& route) {
    float l = 0;
    for (size_t i = 0; i + 1 < route.size(); ++i) l += (route[i + 1] - route[i]).Length();
    return l;
}

// Every stretch of a route lies on a lane: its middle is on one.
void ExpectOnLanes(const RoadGraph& g, const std::vector<Vec3>& route) {
    for (size_t i = 0; i + 1 < route.size(); ++i)
        EXPECT_LT(g.DistanceToLane((route[i] + route[i + 1]) * 0.5f), 0.01f) << "stretch " << i;
}

TEST(RoadGraph, FindsTheShortestWayInTheLanesDirection) {
    RoadGraph g = TwoLoops();
    struct Case {
        const char* what;
        Vec3 from, forward, to;
        float length;
        float firstTurn;  // metres to the first turn, or the length when it has none
        const char* words;
    } cases[] = {
        {"straight on along one lane", {0, 0, 10}, {0, 0, 1}, {0, 0, 90}, 80, 80, "finish"},
        // the goal lies behind on a one-way lane: once round the loop, never against it
        {"behind on a one-way lane", {0, 0, 50}, {0, 0, 1}, {0, 0, 20}, 370, 50, "turn right"},
        // south down x=100, right along z=0, right again up S2 at the crossing (50, 0)
        {"across into the other loop", {100, 0, 60}, {0, 0, -1}, {50, 0, 40}, 150, 60, "turn right"},
        // a goal beside the lane counts from its nearest place on it
        {"a goal off the lane", {0, 0, 10}, {0, 0, 1}, {6, 0, 60}, 50, 50, "finish"},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> route;
        ASSERT_TRUE(g.Route(c.from, c.forward, c.to, route)) << c.what;
        EXPECT_NEAR(Length(route), c.length, 0.05f) << c.what;
        ExpectOnLanes(g, route);
        traffic::TurnAhead t = traffic::NextTurn(route);
        EXPECT_NEAR(t.toTurn, c.firstTurn, 0.05f) << c.what;
        EXPECT_NEAR(t.toEnd, c.length, 0.05f) << c.what;
        EXPECT_STREQ(traffic::TurnWords(t), c.words) << c.what;
    }
}

TEST(RoadGraph, NoLanesNoWay) {
    RoadGraph g;
    g.Build({});
    std::vector<Vec3> route{{1, 2, 3}};
    EXPECT_FALSE(g.Route({0, 0, 0}, {0, 0, 1}, {10, 0, 10}, route));
    EXPECT_TRUE(route.empty());
}

TEST(RoadGraph, TurnsAreToldBySide) {
    struct Case {
        std::vector<Vec3> route;
        const char* words;
    } cases[] = {
        {{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}, "turn right"},
        {{{0, 0, 0}, {0, 0, 10}, {-10, 0, 10}}, "turn left"},
        {{{0, 0, 0}, {0, 0, 10}, {10, 0, 20}}, "keep right"},
        {{{0, 0, 0}, {0, 0, 10}, {0.5f, 0, 20}}, "finish"},
    };
    for (const Case& c : cases) EXPECT_STREQ(traffic::TurnWords(traffic::NextTurn(c.route)), c.words);
}

}  // namespace
