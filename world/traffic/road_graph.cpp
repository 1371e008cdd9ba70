#include "world/traffic/road_graph.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace traffic {

using engine::Vec3;

namespace {

// Points closer than this are one place of the network.
constexpr float kSame = 0.3f;
// A turn costs as much as this much more road, so of two ways alike in length the one with fewer
// turns wins, and the route does not zig-zag through the grid.
constexpr float kTurnCost = 25;
constexpr float kTurnAngle = 30;
// Sharper than this is a U-turn, which the lanes do not offer.
constexpr float kUTurnAngle = 150;
// Lanes beside each other on one road, and how far along a change into the next one takes.
constexpr float kLaneBesideMin = 2.5f, kLaneBesideMax = 4.5f;
constexpr float kChangeMin = 8, kChangeMax = 16;
constexpr float kStep = 12;
// A change of lane costs a little more than the road it covers, so a way keeps its lane.
constexpr float kChangeCost = 10;

Vec3 Flat(Vec3 v) {
    v.y = 0;
    return v;
}

float Cross2(const Vec3& a, const Vec3& b) { return a.x * b.z - a.z * b.x; }

// Degrees, clockwise positive, from heading `a` to heading `b` (both on the ground).
float TurnBetween(const Vec3& a, const Vec3& b) {
    float from = std::atan2(a.x, a.z), to = std::atan2(b.x, b.z);
    return std::remainder((to - from) / engine::kDegToRad, 360.0f);
}

}  // namespace

int RoadGraph::NodeAt(const Vec3& p) {
    for (size_t i = 0; i < nodes_.size(); ++i)
        if ((nodes_[i] - p).Length() < kSame) return static_cast<int>(i);
    nodes_.push_back(p);
    return static_cast<int>(nodes_.size()) - 1;
}

void RoadGraph::Build(const std::vector<std::vector<Vec3>>& lanes, const std::vector<Junction>& junctions) {
    nodes_.clear();
    edges_.clear();
    outgoing_.clear();
    heading_.clear();
    laneEdges_ = 0;
    struct Segment {
        Vec3 a, b;
        size_t lane;
    };
    std::vector<Segment> segments;
    for (size_t l = 0; l < lanes.size(); ++l) {
        const auto& pts = lanes[l];
        if (pts.size() < 2) continue;
        for (size_t i = 0; i < pts.size(); ++i) {
            Vec3 a = Flat(pts[i]), b = Flat(pts[(i + 1) % pts.size()]);
            if ((b - a).Length() > kSame) segments.push_back({a, b, l});
        }
    }
    std::vector<float> cuts;
    for (const Segment& s : segments) {
        Vec3 d = s.b - s.a;
        float len = d.Length();
        cuts.assign({0.0f, 1.0f});
        auto onThis = [&](const Vec3& p) {
            float t = (p - s.a).Dot(d) / (len * len);
            if (t <= 0 || t >= 1) return;
            Vec3 q = s.a + d * t;
            if ((q - p).Length() < kSame) cuts.push_back(t);
        };
        // Where the stretch passes nearest a junction's centre, inside its box: a place to turn.
        for (const Junction& j : junctions) {
            float t = (Flat(j.centre) - s.a).Dot(d) / (len * len);
            if (t <= 0 || t >= 1) continue;
            Vec3 q = s.a + d * t;
            if (std::fabs(q.x - j.centre.x) <= j.size.x * 0.5f && std::fabs(q.z - j.centre.z) <= j.size.z * 0.5f)
                cuts.push_back(t);
        }
        for (const Segment& o : segments) {
            if (o.lane == s.lane) continue;
            // Another lane's corner on this stretch: where lanes run together or one ends on the other.
            onThis(o.a);
            onThis(o.b);
            Vec3 e = o.b - o.a;
            float denom = Cross2(d, e);
            if (std::fabs(denom) < 1e-6f * len * e.Length()) continue;
            Vec3 w = o.a - s.a;
            float t = Cross2(w, e) / denom, u = Cross2(w, d) / denom;
            if (t > 0 && t < 1 && u >= -1e-4f && u <= 1 + 1e-4f) cuts.push_back(t);
        }
        // Places every few metres, so a change into the lane beside can start anywhere along.
        for (float at = kStep; at < len - kStep * 0.5f; at += kStep) cuts.push_back(at / len);
        std::sort(cuts.begin(), cuts.end());
        int last = NodeAt(s.a);
        for (size_t i = 1; i < cuts.size(); ++i) {
            if ((cuts[i] - cuts[i - 1]) * len < kSame && i + 1 < cuts.size()) continue;
            int next = NodeAt(s.a + d * cuts[i]);
            if (next == last) continue;
            edges_.push_back({last, next, (nodes_[next] - nodes_[last]).Length()});
            last = next;
        }
    }
    // Each node's way out and way in along its lanes (one of each is enough to tell the direction).
    std::vector<Vec3> out(nodes_.size()), in(nodes_.size());
    for (const Edge& e : edges_) {
        Vec3 d = (nodes_[e.to] - nodes_[e.from]).Normalized();
        out[e.from] = d;
        in[e.to] = d;
    }
    const size_t laneEdges = edges_.size();
    laneEdges_ = laneEdges;
    auto add = [&](size_t u, size_t v, float extra) {
        for (size_t i = 0; i < laneEdges; ++i)
            if (edges_[i].from == static_cast<int>(u) && edges_[i].to == static_cast<int>(v)) return;
        edges_.push_back({static_cast<int>(u), static_cast<int>(v), (nodes_[v] - nodes_[u]).Length() + extra});
    };
    for (size_t u = 0; u < nodes_.size(); ++u) {
        for (size_t v = 0; v < nodes_.size(); ++v) {
            if (u == v) continue;
            Vec3 gap = nodes_[v] - nodes_[u];
            // Into the lane beside, going the same way, some way along.
            if (out[u].Length() > 0 && in[v].Length() > 0 && out[u].Dot(in[v]) > 0.99f) {
                float along = gap.Dot(out[u]), across = std::fabs(Cross2(out[u], gap));
                if (along >= kChangeMin && along <= kChangeMax && across >= kLaneBesideMin && across <= kLaneBesideMax)
                    add(u, v, kChangeCost);
            }
        }
        // Turns inside a junction, from a lane arriving into one leaving, never back: into the
        // nearest place ahead for each way out (left, right, straight on), so a junction adds a
        // few edges a place rather than one to every other.
        if (in[u].Length() == 0) continue;
        for (const Junction& j : junctions) {
            auto inside = [&](const Vec3& p) {
                return std::fabs(p.x - j.centre.x) <= j.size.x * 0.5f + kSame &&
                       std::fabs(p.z - j.centre.z) <= j.size.z * 0.5f + kSame;
            };
            if (!inside(nodes_[u])) continue;
            size_t best[3] = {u, u, u};
            float bestGap[3] = {1e30f, 1e30f, 1e30f};
            for (size_t v = 0; v < nodes_.size(); ++v) {
                Vec3 gap = nodes_[v] - nodes_[u];
                if (v == u || out[v].Length() == 0 || gap.Length() < kSame || !inside(nodes_[v])) continue;
                float turn = TurnBetween(in[u], out[v]);
                if (gap.Dot(in[u]) < 0 || std::fabs(turn) > kUTurnAngle) continue;
                int way = turn < -kTurnAngle ? 0 : turn > kTurnAngle ? 2 : 1;
                if (gap.Length() < bestGap[way]) {
                    bestGap[way] = gap.Length();
                    best[way] = v;
                }
            }
            for (size_t v : best)
                if (v != u) add(u, v, 0);
            break;
        }
    }
    outgoing_.assign(nodes_.size(), {});
    heading_.resize(edges_.size());
    for (size_t i = 0; i < edges_.size(); ++i) {
        outgoing_[edges_[i].from].push_back(static_cast<int>(i));
        Vec3 d = nodes_[edges_[i].to] - nodes_[edges_[i].from];
        heading_[i] = std::atan2(d.x, d.z) / engine::kDegToRad;
    }
    // Each edge's ways on and what the turn into each costs, worked out once for every search.
    next_.assign(edges_.size(), {});
    for (size_t a = 0; a < edges_.size(); ++a) {
        for (int b : outgoing_[edges_[a].to]) {
            float turn = std::fabs(std::remainder(heading_[b] - heading_[a], 360.0f));
            if (turn > kUTurnAngle) continue;
            next_[a].push_back({b, turn > kTurnAngle ? kTurnCost : 0.0f});
        }
    }
}

Vec3 RoadGraph::PointOf(const Place& place) const {
    const Edge& e = edges_[place.edge];
    return nodes_[e.from] + (nodes_[e.to] - nodes_[e.from]) * place.t;
}

void RoadGraph::Nearest(const Vec3& point, const Vec3& forward, std::vector<Place>& out, size_t count) const {
    out.clear();
    // Places are on the lanes themselves, not on the turns and changes between them.
    Vec3 p = Flat(point), f = Flat(forward);
    bool directed = f.Length() > 1e-3f;
    if (directed) f = f.Normalized();
    for (size_t i = 0; i < laneEdges_; ++i) {
        const Edge& e = edges_[i];
        Vec3 a = nodes_[e.from], d = nodes_[e.to] - a;
        if (directed && d.Dot(f) < 0.2f * e.length) continue;
        float t = engine::Clamp01((p - a).Dot(d) / (e.length * e.length));
        Place place{static_cast<int>(i), t, (a + d * t - p).Length()};
        if (count == 1 && !out.empty()) {
            // The one nearest, kept as the heap below keeps it: a later place wins a tie.
            if (!(out[0].distance < place.distance)) out[0] = place;
            continue;
        }
        out.push_back(place);
        std::push_heap(out.begin(), out.end(), [](const Place& x, const Place& y) { return x.distance < y.distance; });
        if (out.size() > count) {
            std::pop_heap(out.begin(), out.end(), [](const Place& x, const Place& y) { return x.distance < y.distance; });
            out.pop_back();
        }
    }
    std::sort(out.begin(), out.end(), [](const Place& x, const Place& y) { return x.distance < y.distance; });
}

float RoadGraph::DistanceToLane(const Vec3& p, const Vec3& along) const {
    std::vector<Place>& near = goals_;
    Nearest(p, along, near, 1);
    return near.empty() ? 1e30f : near[0].distance;
}

bool RoadGraph::Route(const Vec3& from, const Vec3& forward, const Vec3& to, std::vector<Vec3>& out) const {
    out.clear();
    if (edges_.empty()) return false;
    Nearest(from, forward, starts_, 1);
    if (starts_.empty()) Nearest(from, {}, starts_, 1);
    Nearest(to, {}, goals_, 4);
    if (starts_.empty() || goals_.empty()) return false;
    // The goal may lie between lanes going either way (on a road's centre line): any lane as
    // near as the nearest, but not the farther ones, which may pass it by.
    float reach = goals_[0].distance + 1;
    while (goals_.size() > 1 && goals_.back().distance > reach) goals_.pop_back();
    const Place start = starts_[0];
    const Edge& s = edges_[start.edge];

    // Cost at the start of each edge; via: the edge before, -2 for the start's own edge.
    cost_.assign(edges_.size(), 1e30f);
    via_.assign(edges_.size(), -1);
    heap_.clear();
    auto greater = std::greater<std::pair<float, int>>();
    auto relax = [&](const Turn& turn, float c, int viaValue) {
        if (c + turn.extra >= cost_[turn.to]) return;
        cost_[turn.to] = c + turn.extra;
        via_[turn.to] = viaValue;
        heap_.push_back({cost_[turn.to], turn.to});
        std::push_heap(heap_.begin(), heap_.end(), greater);
    };
    for (const Turn& t : next_[start.edge]) relax(t, (1 - start.t) * s.length, -2);
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), greater);
        auto [c, e] = heap_.back();
        heap_.pop_back();
        if (c > cost_[e]) continue;
        // Once the cheapest open cost reaches the dearest goal edge's, nothing can lower any goal
        // edge's cost (nor those of the edges on the way to it): the rest of the network is left.
        float dearestGoal = 0;
        for (const Place& g : goals_) dearestGoal = std::max(dearestGoal, cost_[g.edge]);
        if (c >= dearestGoal) break;
        for (const Turn& t : next_[e]) relax(t, c + edges_[e].length, e);
    }
    float best = 1e30f;
    int bestGoal = -1;
    bool direct = false;
    for (size_t i = 0; i < goals_.size(); ++i) {
        const Place& g = goals_[i];
        float c = cost_[g.edge] + g.t * edges_[g.edge].length;
        bool here = g.edge == start.edge && g.t >= start.t;
        if (here) c = (g.t - start.t) * s.length;
        if (c < best) {
            best = c;
            bestGoal = static_cast<int>(i);
            direct = here;
        }
    }
    if (bestGoal < 0 || best >= 1e29f) return false;
    const Place goal = goals_[bestGoal];
    out.push_back(PointOf(goal));
    if (!direct) {
        for (int e = goal.edge; e >= 0; e = via_[e]) {
            out.push_back(nodes_[edges_[e].from]);
            if (via_[e] == -2) break;
        }
    }
    out.push_back(PointOf(start));
    std::reverse(out.begin(), out.end());
    return true;
}

TurnAhead NextTurn(const std::vector<Vec3>& route, float minAngle) {
    TurnAhead t;
    float along = 0;
    bool found = false;
    Vec3 heading;
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        Vec3 d = Flat(route[i + 1] - route[i]);
        float len = d.Length();
        if (len < 1e-3f) continue;
        if (!found && heading.Length() > 0) {
            float turn = TurnBetween(heading, d);
            if (std::fabs(turn) > minAngle) {
                found = true;
                t.angle = turn;
                t.toTurn = along;
                t.at = route[i];
            }
        }
        heading = d;
        along += len;
    }
    t.toEnd = along;
    if (!found) {
        t.toTurn = along;
        t.at = route.empty() ? Vec3{} : route.back();
    }
    return t;
}

const char* TurnWords(const TurnAhead& turn) {
    if (turn.angle == 0) return "finish";
    bool keep = std::fabs(turn.angle) < 60;
    if (turn.angle > 0) return keep ? "keep right" : "turn right";
    return keep ? "keep left" : "turn left";
}

}  // namespace traffic
