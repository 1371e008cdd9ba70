#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/components.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/parked_cars.h"
#include "game/gamestate/run_state.h"
#include "servers/physics/colliders.h"
#include "world/vehicle/car_controller.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// Half a lane's width, so the lanes side by side cover the whole road, and the heights a car
// body fills.
constexpr float kClear = 1.7f;
constexpr float kLow = 0.25f, kHigh = 2.5f;

struct Segment {
    Vec3 a, b;
};

float Across(const Segment& s, const Vec3& p) {
    Vec3 d = s.b - s.a, q = p - s.a;
    d.y = q.y = 0;
    float len2 = d.Dot(d);
    float t = len2 > 0 ? engine::Clamp01(q.Dot(d) / len2) : 0;
    Vec3 on = s.a + d * t;
    return std::hypot(p.x - on.x, p.z - on.z);
}

// What moves, is picked up or is the player's belongs on the road: cars, traffic, the walker,
// coins and finish volumes (triggers), the guidance drawn over the road, passing dust.
bool Moves(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent()) {
        if (p->GetComponent<vehicle::CarController>() || p->CompareTag("Traffic") || p->name == "Walker" ||
            p->name == "RouteChevrons" || p->name == "CarMarker" || p->name == "Dust")
            return true;
        for (auto& c : p->components())
            if (auto* col = dynamic_cast<engine::Collider*>(c.get()); col && col->isTrigger) return true;
    }
    return false;
}

// The gameplay scene's roads carry nothing solid or drawn between a car's wheels and its roof:
// no static collider and no mesh stands in a lane, with the car driven off in a level so what
// driving sets up (the tyre marks' mesh, before any mark is laid) is there too.
TEST(CleanCity, NothingStandsOnALane) {
    gamestate::run.modecount = 2;
    gamestate::run.lvno = 5;
    app::GameOptions options;
    options.memoryStore = true;
    app::Game game(options);
    ASSERT_TRUE(game.Boot("gameplay")) << game.error();
    engine::Engine& e = game.engine();
    for (int i = 0; i < 75; ++i) e.RunFrame();
    ASSERT_TRUE(gamemanager::instance);
    gamemanager::instance->GetIn();
    // Pulling away gently: no wheel slides yet, so no tyre mark has been laid.
    e.input().throttle = 0.2f;
    for (int i = 0; i < 30; ++i) e.RunFrame();

    std::vector<Segment> lanes;
    GameObject* roads = e.Find("/Roads");
    ASSERT_TRUE(roads);
    for (auto& lane : roads->children()) {
        const auto& pts = lane->children();
        for (size_t i = 0; i < pts.size(); ++i)
            lanes.push_back({pts[i]->transform.position(), pts[(i + 1) % pts.size()]->transform.position()});
    }
    ASSERT_GT(lanes.size(), 20u);
    auto onLane = [&](const Vec3& p) {
        for (const Segment& s : lanes)
            if (Across(s, p) < kClear) return true;
        return false;
    };

    int found = 0;
    e.ForEachComponent(
        [&](engine::Component* c) {
            GameObject& o = c->gameObject();
            if (!o.activeInHierarchy() || !c->enabled() || Moves(o) || found > 10) return;
            if (auto* box = dynamic_cast<physics::BoxCollider*>(c)) {
                if (physics::AttachedRigidbody(*box) || o.name == "Ground") return;
                // The lane's points at car height, tested in the box's own frame.
                Vec3 half = box->size * 0.5f;
                for (const Segment& s : lanes)
                    for (float t = 0; t <= 1; t += 0.005f)
                        for (float y : {0.5f, 1.5f}) {
                            Vec3 p = s.a + (s.b - s.a) * t;
                            p.y = y;
                            Vec3 l = o.transform.InverseTransformPoint(p) - box->center;
                            Vec3 scale = o.transform.lossyScale();
                            if (std::fabs(l.x) * std::fabs(scale.x) < half.x * std::fabs(scale.x) + kClear &&
                                std::fabs(l.y) < half.y && std::fabs(l.z) * std::fabs(scale.z) < half.z * std::fabs(scale.z) + kClear) {
                                ADD_FAILURE() << "collider " << o.Path() << " stands on a lane at (" << p.x << ", " << p.z << ")";
                                ++found;
                                return;
                            }
                        }
                return;
            }
            auto* mesh = dynamic_cast<engine::MeshRenderer*>(c);
            if (!mesh) return;
            // A built mesh by its corners; a primitive (no mesh built) as its unit box.
            std::vector<Vec3> corners;
            if (mesh->generated) {
                for (const auto& v : mesh->generated->data().vertices) corners.push_back({v.px, v.py, v.pz});
            } else {
                for (float x : {-0.5f, 0.5f})
                    for (float y : {-0.5f, 0.5f})
                        for (float z : {-0.5f, 0.5f}) corners.push_back({x, y, z});
            }
            for (const Vec3& local : corners) {
                Vec3 p = o.transform.TransformPoint(local);
                if (p.y < kLow || p.y > kHigh || !onLane(p)) continue;
                ADD_FAILURE() << "mesh " << o.Path() << " stands on a lane at (" << p.x << ", " << p.y << ", " << p.z << ")";
                ++found;
                return;
            }
        },
        true);
    EXPECT_EQ(found, 0);
}

}  // namespace

namespace {

// Every parking level has cars parked and cones set out in its car park, and none of them is in
// the way at the start: the player's car, the walker and the cones all stand where they were put.
TEST(CleanCity, ParkingLevelsHaveParkedCarsAndConesClearOfTheStart) {
    for (int level = 0; level <= 10; ++level) {
        gamestate::run.modecount = 1;
        gamestate::run.lvno = level;
        app::GameOptions options;
        options.memoryStore = true;
        app::Game game(options);
        ASSERT_TRUE(game.Boot("gameplay")) << game.error();
        engine::Engine& e = game.engine();
        e.RunFrame();
        GameObject* lot = e.Find("/ParkingMode/Level" + std::to_string(level));
        ASSERT_TRUE(lot && lot->activeInHierarchy()) << "level " << level;
        auto* dressing = lot->GetComponent<ParkedCars>();
        ASSERT_TRUE(dressing) << "level " << level;
        EXPECT_GE(dressing->parkedCount(), 4) << "level " << level;
        EXPECT_GE(dressing->coneCount(), 2) << "level " << level;
        GameObject* car = gamemanager::instance ? gamemanager::instance->player.get() : nullptr;
        GameObject* walker = e.Find("/Walker");
        ASSERT_TRUE(car && walker);
        std::vector<std::pair<GameObject*, Vec3>> watched = {{car, car->transform.position()},
                                                             {walker, walker->transform.position()}};
        for (auto& cone : dressing->cones->children()) watched.push_back({cone.get(), cone->transform.position()});
        for (int i = 0; i < 90; ++i) e.RunFrame();
        for (auto& [o, was] : watched) {
            Vec3 now = o->transform.position();
            EXPECT_LT(std::hypot(now.x - was.x, now.z - was.z), 0.05f)
                << "level " << level << ": " << o->Path() << " was pushed from (" << was.x << ", " << was.z << ")";
        }
    }
}

}  // namespace
