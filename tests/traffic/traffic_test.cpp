#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "servers/physics/pose.h"
#include "world/traffic/register.h"
#include "world/traffic/traffic_signal.h"
#include "world/traffic/traffic_spawner.h"
#include "tests/physics/physics_fixture.h"

using engine::GameObject;
using engine::Vec3;
using physics_test::PhysicsTest;
using traffic::TrafficSpawner;

namespace {

// Moves its object along a straight line at a constant speed, as a driven car would.
class Cruise : public engine::Component {
public:
    Vec3 velocity;
    void Update() override {
        transform().SetPosition(transform().position() + velocity * engine().deltaTime());
        if (velocity.Length() > 0) transform().SetRotation(physics::LookRotation(velocity));
    }
};

class TrafficTest : public PhysicsTest {
protected:
    void Lane(GameObject* roads, const std::string& name, std::vector<Vec3> points) {
        GameObject* lane = Object(name, {}, roads);
        for (size_t i = 0; i < points.size(); ++i)
            Object("wp" + std::to_string(i), points[i], lane);
    }
    // A long avenue (a lane each way, each closing as a loop through a parallel street) and
    // three cross streets, also loops.
    GameObject* City() {
        GameObject* roads = Object("Roads");
        Lane(roads, "North", {{3.5f, 0, -300}, {3.5f, 0, 1300}, {70, 0, 1300}, {70, 0, -300}});
        Lane(roads, "South", {{-3.5f, 0, 1300}, {-3.5f, 0, -300}, {-70, 0, -300}, {-70, 0, 1300}});
        for (float z : {200.0f, 500.0f, 800.0f})
            Lane(
                roads, "Cross" + std::to_string(static_cast<int>(z)),
                {{-400, 0, z + 3.5f}, {400, 0, z + 3.5f}, {400, 0, z - 3.5f}, {-400, 0, z - 3.5f}});
        return roads;
    }
    TrafficSpawner* Spawner(GameObject* host, GameObject* roads, int count = 12) {
        GameObject* s = Object("TrafficSpawner", {}, host);
        auto* t = s->AddComponent<TrafficSpawner>();
        t->roads = roads;
        t->count = count;
        return t;
    }
};

}  // namespace

TEST_F(TrafficTest, KeepsAboutCountCarsWithinTheRadiusOverAMinute) {
    Ground(3000);
    GameObject* roads = City();
    GameObject* player = Object("Player", {0, 0, 0});
    player->AddComponent<Cruise>()->velocity = {0, 0, 15};
    TrafficSpawner* spawner = Spawner(player, roads);
    Frames(2);
    EXPECT_EQ(spawner->laneCount(), 5);
    EXPECT_EQ(spawner->carCount(), 12);
    int worst = 100;
    float closest = 1e9f;
    for (int second = 0; second < 60; ++second) {
        Run(1);
        int within = spawner->CountWithin(spawner->radius);
        worst = std::min(worst, within);
        EXPECT_LE(spawner->activeCount(), 12);
        // No two cars on top of each other.
        for (int i = 0; i < spawner->carCount(); ++i)
            for (int j = i + 1; j < spawner->carCount(); ++j) {
                GameObject* a = spawner->car(i);
                GameObject* b = spawner->car(j);
                if (!a->activeSelf() || !b->activeSelf()) continue;
                closest =
                    std::min(closest, Distance(a->transform.position(), b->transform.position()));
            }
    }
    EXPECT_GE(worst, 10) << "cars within the radius at the worst second";
    EXPECT_GT(closest, 4.0f);
    EXPECT_GT(player->transform.position().z, 850);
    // Cars are root objects of the scene with the parts the renderer and physics need.
    GameObject* c = spawner->car(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(c->tag, "Traffic");
    ASSERT_NE(c->GetComponent<physics::Rigidbody>(), nullptr);
    EXPECT_TRUE(c->GetComponent<physics::Rigidbody>()->kinematic());
    EXPECT_NE(c->GetComponent<physics::BoxCollider>(), nullptr);
    EXPECT_NE(c->GetComponentInChildren<engine::MeshRenderer>(), nullptr);
}

TEST_F(TrafficTest, CarsDriveAlongTheirLanesKeepingTheirDistance) {
    Ground(1000);
    GameObject* roads = Object("Roads");
    // One small loop, 400 m round, crowded with 10 cars.
    Lane(roads, "Ring", {{-50, 0, -150}, {50, 0, -150}, {50, 0, 50}, {-50, 0, 50}});
    GameObject* here = Object("Here", {0, 0, -50});
    TrafficSpawner* spawner = Spawner(here, roads, 10);
    spawner->radius = 300;
    Frames(2);
    EXPECT_EQ(spawner->activeCount(), 10);
    std::vector<Vec3> before;
    for (int i = 0; i < 10; ++i) before.push_back(spawner->car(i)->transform.position());
    Run(20);
    float minGap = 1e9f;
    for (int i = 0; i < 10; ++i) {
        GameObject* a = spawner->car(i);
        // On the ring: one coordinate on its edge.
        Vec3 p = a->transform.position();
        bool onEdge = std::fabs(std::fabs(p.x) - 50) < 0.5f || std::fabs(p.z + 150) < 0.5f ||
                      std::fabs(p.z - 50) < 0.5f;
        EXPECT_TRUE(onEdge) << p.x << " " << p.z;
        EXPECT_GT(Distance(p, before[static_cast<size_t>(i)]), 1.0f) << "car " << i << " moved";
        for (int j = i + 1; j < 10; ++j)
            minGap = std::min(minGap, Distance(p, spawner->car(j)->transform.position()));
    }
    EXPECT_GT(minGap, spawner->followGap * 0.6f - 0.5f);
}

// A stalled car across the lane: the traffic car stops short of it, and after standing a few
// seconds backs off instead of pressing on; where the lane to its left is free it then goes
// around and drives on, and where a wall stands there it waits. The stalled car is never pushed.
TEST_F(TrafficTest, BlockedByAStalledCarItStopsBacksOffAndGoesAroundWhereItCan) {
    for (bool wallOnTheLeft : {false, true}) {
        Build();
        Ground(2500);
        GameObject* roads = Object("Roads");
        Lane(roads, "Long", {{0, 0, -1000}, {0, 0, 1000}, {20, 0, 1000}, {20, 0, -1000}});
        GameObject* here = Object("Here", {0, 0, 0});
        TrafficSpawner* spawner = Spawner(here, roads, 1);
        spawner->radius = 300;
        Frames(3);
        GameObject* car = spawner->car(0);
        ASSERT_TRUE(car->activeSelf());
        Vec3 at = car->transform.position();
        Vec3 fwd = car->transform.forward();
        here->transform.SetPosition(at);  // the player stands by it: nothing is recycled
        GameObject* crate = Object("Stalled", at + fwd * 40 + Vec3{0, 0.8f, 0});
        Box(crate, {2, 1.6f, 4.4f});
        Body(crate, 1500);
        if (wallOnTheLeft) {
            // Left of the car's heading, along the whole stretch.
            Vec3 left{-fwd.z, 0, fwd.x};
            GameObject* wall = Object("Wall", at + fwd * 40 + left * 3.2f + Vec3{0, 1, 0});
            wall->transform.SetRotation(physics::LookRotation(fwd));
            Box(wall, {0.5f, 2, 120});
        }
        Frames(1);
        Vec3 crateAt = crate->transform.position();
        auto gap = [&] { return Distance(crate->transform.position(), car->transform.position()); };
        Run(7);
        float stoppedGap = gap();
        EXPECT_LT(stoppedGap, 15) << "it drove up to it";
        EXPECT_GT(stoppedGap, 2.2f + 2.2f) << "and stopped short of it";
        float closest = 1e9f, widest = 0;
        for (int i = 0; i < 6 * 60; ++i) {
            Frames(1);
            closest = std::min(closest, gap());
            widest = std::max(widest, gap());
        }
        EXPECT_GT(closest, 4.4f) << "never pressed into it";
        EXPECT_GT(widest, stoppedGap + 3) << "backed off";
        Run(25);
        Vec3 progress = car->transform.position() - at;
        float along = progress.Dot(fwd);
        if (wallOnTheLeft) {
            EXPECT_LT(along, 40 - 4.4f) << "waits behind it";
            EXPECT_GT(gap(), 4.4f);
        } else {
            EXPECT_GT(along, 60) << "went around and drove on";
        }
        EXPECT_LT(Distance(crate->transform.position(), crateAt), 0.2f) << "the crate was pushed";
        // Far from anything that moves on its own, the car drives without a body in the physics
        // world; with a body a few tens of metres off it is a solid again, for rays and bodies.
        Vec3 p = car->transform.position();
        physics::RaycastHit hit;
        if (!wallOnTheLeft) {
            bool meetsCar = world->Raycast(p + Vec3{0, 5, 0}, p, hit) && &hit.collider->gameObject() == car;
            EXPECT_FALSE(meetsCar) << "a car far from the stalled one keeps no body";
        }
        GameObject* visitor = Object("Visitor", p + car->transform.forward() * 30 + Vec3{0, 0.8f, 0});
        Box(visitor, {2, 1.6f, 4.4f});
        Body(visitor, 1500);
        Frames(4);  // two physics steps: the body joins the world, and the car sees it
        p = car->transform.position();
        ASSERT_TRUE(world->Raycast(p + Vec3{0, 5, 0}, p, hit));
        EXPECT_EQ(&hit.collider->gameObject(), car);
        engine->Destroy(visitor);
        EXPECT_NE(spawner->control(0), nullptr);
    }
}

// Far from the spawner (the player) and with nothing moving near, cars drive in slices: every
// few steps, that many steps at once. In slices a car still stops for a red light and keeps its
// gap to the car ahead, and once the player comes near it drives every step from where it
// stands, without a jump.
TEST_F(TrafficTest, CarsOutOfSightDriveInSlicesKeepingTheRulesAndRejoinWithoutAJump) {
    Ground(2500);
    GameObject* roads = Object("Roads");
    Lane(roads, "Long", {{0, 0, -1000}, {0, 0, 1000}, {20, 0, 1000}, {20, 0, -1000}});
    GameObject* signals = Object("Signals");
    auto* junction = Object("Junction", {10, 0, 100}, signals)->AddComponent<traffic::TrafficSignal>();
    junction->size = {34, 0, 14};
    GameObject* here = Object("Here", {10, 0, -200});
    TrafficSpawner* spawner = Spawner(here, roads, 8);
    spawner->signals = signals;
    spawner->radius = 320;
    const float dt = 0.02f;  // a frame of one physics step
    Frames(2, dt);
    const int n = spawner->carCount();
    ASSERT_EQ(spawner->activeCount(), n);
    auto pos = [&](int i) { return spawner->car(i)->transform.position(); };
    std::vector<Vec3> last(static_cast<size_t>(n));
    std::vector<char> inside(static_cast<size_t>(n), 0);
    std::vector<int> slicedSteps(static_cast<size_t>(n), 0), slicedMoves(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) last[static_cast<size_t>(i)] = pos(i);
    int redRuns = 0, slicedEntries = 0, heldOnRed = 0;
    float closest = 1e9f;
    for (int step = 0; step < 3000; ++step) {
        Frames(1, dt);
        const bool red = junction->aspect(false) == traffic::Aspect::Red;
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            Vec3 p = pos(i), nose = p + spawner->car(i)->transform.forward() * (TrafficSpawner::kCarLength * 0.5f);
            const bool sliced = spawner->sliced(i), moved = Distance(p, last[k]) > 1e-4f;
            bool in = junction->Contains(nose);
            if (in && !inside[k]) {
                if (red) ++redRuns;
                if (sliced) ++slicedEntries;
            }
            // Standing at the line in slices while the light is red.
            if (sliced && red && !moved && !in && junction->Contains(nose, 3)) ++heldOnRed;
            if (sliced) {
                ++slicedSteps[k];
                if (moved) ++slicedMoves[k];
            }
            inside[k] = in;
            last[k] = p;
            for (int j = i + 1; j < n; ++j)
                if (std::fabs(p.x - pos(j).x) < 1) closest = std::min(closest, Distance(p, pos(j)));
        }
    }
    EXPECT_EQ(redRuns, 0);
    EXPECT_GT(slicedEntries, 3) << "cars in slices drove through the junction";
    EXPECT_GT(heldOnRed, 0) << "and a car in slices stood at its line on red";
    EXPECT_GT(closest, spawner->tuning.carLength + spawner->tuning.minBumper - 0.1f) << "gaps kept";
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (slicedSteps[k] > 200) {
            EXPECT_LE(slicedMoves[k] * 3, slicedSteps[k]) << "car " << i << " moves in slices";
        }
    }

    // A car in slices moving at speed (its last slice took it half a metre or more): the player
    // comes up beside it, and from the next step on it moves every step, a step's way at a time.
    int chosen = -1;
    for (int step = 0; step < 400 && chosen < 0; ++step) {
        std::vector<Vec3> before;
        for (int i = 0; i < n; ++i) before.push_back(pos(i));
        Frames(1, dt);
        for (int i = 0; i < n && chosen < 0; ++i)
            if (spawner->sliced(i) && Distance(pos(i), before[static_cast<size_t>(i)]) > 0.5f) chosen = i;
    }
    ASSERT_GE(chosen, 0) << "no car in slices moving at speed";
    here->transform.SetPosition(pos(chosen) + Vec3{10, 0, 0});
    const float fastest = spawner->speed * 1.2f;  // cruising speeds vary by up to 20 %
    for (int step = 0; step < 10; ++step) {
        Vec3 before = pos(chosen);
        Frames(1, dt);
        EXPECT_FALSE(spawner->sliced(chosen)) << "step " << step;
        float moved = Distance(pos(chosen), before);
        EXPECT_GT(moved, 0.0f) << "step " << step << ": it drives every step";
        EXPECT_LE(moved, fastest * dt + 0.01f) << "step " << step << ": no more than a step's way";
    }
}

// More cars requested than the lanes have room for: those that fit drive, and the rest wait
// without searching for a place at every step (a search every half second at most).
TEST_F(TrafficTest, CarsThatDoNotFitDoNotSearchAtEveryStep) {
    Ground(1000);
    GameObject* roads = Object("Roads");
    Lane(roads, "Ring", {{-50, 0, -150}, {50, 0, -150}, {50, 0, 50}, {-50, 0, 50}});
    GameObject* here = Object("Here", {0, 0, -50});
    TrafficSpawner* spawner = Spawner(here, roads, 300);
    spawner->radius = 300;
    Run(1);
    int fit = spawner->activeCount();
    EXPECT_GE(fit, 15);
    EXPECT_LT(fit, 40);
    long first = spawner->placementSearches();
    EXPECT_LE(first, fit + 2);
    Run(60);
    // Room opens now and then as the cars close up behind each other.
    int placedLater = spawner->activeCount() - fit;
    EXPECT_GE(placedLater, 0);
    EXPECT_LE(spawner->placementSearches() - first, 60 * 2 + placedLater + 2);
}

TEST_F(TrafficTest, RepeatsWithTheSameSeed) {
    auto run = [&]() {
        Build();
        engine->Seed(7);
        Ground(3000);
        GameObject* roads = City();
        GameObject* player = Object("Player", {0, 0, 0});
        player->AddComponent<Cruise>()->velocity = {0, 0, 20};
        TrafficSpawner* spawner = Spawner(player, roads);
        Run(30);
        EXPECT_EQ(spawner->activeCount(), spawner->count) << "nothing to compare";
        std::vector<float> out;
        for (int i = 0; i < spawner->carCount(); ++i) {
            Vec3 p = spawner->car(i)->transform.position();
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return out;
    };
    auto a = run();
    auto b = run();
    ASSERT_FALSE(a.empty()) << "no traffic car was placed, so there is nothing to compare";
    EXPECT_EQ(a, b);
}

TEST_F(TrafficTest, HidesItsCarsWhileOffAndTakesThemAwayWhenDestroyed) {
    Ground(3000);
    GameObject* roads = City();
    GameObject* player = Object("Player", {0, 0, 0});
    TrafficSpawner* spawner = Spawner(player, roads);
    Run(1);
    EXPECT_EQ(spawner->activeCount(), 12);
    spawner->SetEnabled(false);
    Frames(1);
    for (int i = 0; i < spawner->carCount(); ++i) EXPECT_FALSE(spawner->car(i)->activeSelf());
    spawner->SetEnabled(true);
    Run(1);
    EXPECT_EQ(spawner->activeCount(), 12);
    size_t bodies = world->bodyCount();
    EXPECT_GE(bodies, 12u);
    engine->Destroy(&spawner->gameObject());
    Frames(2);
    EXPECT_EQ(world->bodyCount(), bodies - 12);
    EXPECT_EQ(engine->Find("/TrafficCar0"), nullptr);
}

TEST_F(TrafficTest, WithoutRoadsItDoesNothing) {
    GameObject* player = Object("Player");
    TrafficSpawner* spawner = Spawner(player, nullptr);
    Run(2);
    EXPECT_EQ(spawner->activeCount(), 0);
    EXPECT_EQ(spawner->laneCount(), 0);
}

TEST_F(TrafficTest, RegistersItsType) {
    engine::Registry r;
    traffic::register_types(r);
    const engine::ComponentType* t = r.Find("TrafficSpawner");
    ASSERT_NE(t, nullptr);
    for (const char* f : {"count", "radius", "roads", "speed"})
        EXPECT_NE(t->Field(f), nullptr) << f;
    auto made = r.Find("TrafficSpawner")->factory();
    auto* spawner = dynamic_cast<TrafficSpawner*>(made.get());
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->count, 12);
    EXPECT_EQ(spawner->radius, 120);
}

// The two directions of a junction never both have a light other than red, each gets green
// every cycle, and amber always comes between green and red.
TEST(TrafficSignalTest, DirectionsTakeTurnsWithAmberAndAllRedBetween) {
    engine::Registry registry;
    engine::Engine e(engine::EngineConfig{}, registry);
    auto* s = e.CreateObject("Junction")->AddComponent<traffic::TrafficSignal>();
    for (float offset : {0.0f, 7.0f, 41.5f}) {
        s->offset = offset;
        int green[2] = {0, 0};
        traffic::Aspect last[2] = {s->AspectAt(false, 0), s->AspectAt(true, 0)};
        for (int step = 0; step < 2 * 30 * 50; ++step) {
            double t = step * 0.02;
            traffic::Aspect a[2] = {s->AspectAt(false, t), s->AspectAt(true, t)};
            EXPECT_TRUE(a[0] == traffic::Aspect::Red || a[1] == traffic::Aspect::Red) << t;
            for (int k = 0; k < 2; ++k) {
                if (a[k] == traffic::Aspect::Green) ++green[k];
                if (last[k] == traffic::Aspect::Green) {
                    EXPECT_NE(a[k], traffic::Aspect::Red) << t;
                }
                last[k] = a[k];
            }
        }
        EXPECT_NEAR(green[0] * 0.02, 2 * s->green, 0.1);
        EXPECT_NEAR(green[1] * 0.02, 2 * s->green, 0.1);
    }
}
