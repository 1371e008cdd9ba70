#include "game/gameplay/level_route.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/object.h"

namespace levelroute {

namespace {

using engine::Vec3;

Vec3 Flat(Vec3 v) {
    v.y = 0;
    return v;
}

// How far along the line, on the ground, the point nearest to `p` lies.
float Along(const std::vector<Vec3>& line, const Vec3& p, Vec3* direction = nullptr) {
    float best = 1e30f, along = 0, walked = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        Vec3 a = Flat(line[i]), b = Flat(line[i + 1]), seg = b - a;
        float length = seg.Length();
        if (length < 1e-3f) continue;
        float t = std::fmax(0.0f, std::fmin(1.0f, (Flat(p) - a).Dot(seg) / (length * length)));
        float d = (Flat(p) - (a + seg * t)).Length();
        // At a corner of the line the segment leaving it counts: a car put there faces onward.
        if (d <= best + 1e-4f) {
            best = d;
            along = walked + t * length;
            if (direction) *direction = seg * (1 / length);
        }
        walked += length;
    }
    return along;
}

}  // namespace

bool ResetPoint(const engine::GameObject& level, const Vec3& at, Vec3& point, engine::Quat& facing) {
    const engine::GameObject* start = level.FindChild("StartPoint");
    const engine::GameObject* finish = level.FindChild("Finish");
    const engine::GameObject* route = level.FindChild("Route");
    const engine::GameObject* guide = route ? route : level.FindChild("Guide");
    if (!start || !guide) return false;
    std::vector<Vec3> line{start->transform.position()};
    for (auto& p : guide->children()) line.push_back(p->transform.position());
    if (finish) line.push_back(finish->transform.position());
    if (line.size() < 2) return false;

    // The places a car may be put back: the start, the gantries, a checkpoint level's points.
    std::vector<Vec3> places{start->transform.position()};
    for (auto& c : level.children())
        if (c->name.rfind("Sign", 0) == 0) places.push_back(c->transform.position());
    if (route)
        for (auto& p : route->children()) places.push_back(p->transform.position());

    const float car = Along(line, at);
    float bestAlong = -1;
    for (const Vec3& place : places) {
        float s = Along(line, place);
        if (s <= car + 0.5f && s > bestAlong) {
            bestAlong = s;
            point = place;
        }
    }
    if (bestAlong < 0) point = places.front();
    Vec3 ahead{0, 0, 1};
    Along(line, point, &ahead);
    facing = engine::Quat::Euler(0, std::atan2(ahead.x, ahead.z) / engine::kDegToRad, 0);
    return true;
}

}  // namespace levelroute
