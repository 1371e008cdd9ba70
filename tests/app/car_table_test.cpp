#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/engine.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_effects.h"
#include "world/vehicle/car_handling.h"
#include "world/vehicle/car_model.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec3;
using nlohmann::json;

// The garage's cars in price order.
const char* const kCars[] = {"torvane", "hilux", "grandy", "civic", "civic2022", "civic2008", "lc300"};

// One car of the real prefabs, set up as the gameplay scene sets up the player's cars, on a flat
// ground long enough to reach top speed.
class CarOnTrack {
public:
    CarOnTrack(const std::string& car, const fs::path& dir, json extra = json::array()) {
        app::RegisterAllTypes();
        json gameplay;
        std::ifstream(std::string(CITYDRIVE_SOURCE_DIR) + "/scenes/gameplay.json") >> gameplay;
        json instance = Find(gameplay["objects"], "prefabs/car_" + car + ".json");
        instance["active"] = true;
        instance["tag"] = "Player";
        instance["transform"] = {{"position", {0, 0.2, -3900}}, {"rotation", {0, 0, 0}}};
        json scene = {{"name", "track"},
                      {"objects",
                       {{{"name", "Ground"},
                         {"transform", {{"position", {0, -0.5, 0}}}},
                         {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {600, 1, 8000}}}}}}}},
                        instance}}};
        for (auto& o : extra) scene["objects"].push_back(o);
        fs::create_directories(dir);
        std::error_code ec;
        fs::create_directory_symlink(fs::path(CITYDRIVE_SOURCE_DIR) / "scenes" / "prefabs", dir / "prefabs", ec);
        std::ofstream(dir / "track.json") << scene.dump();
        engine::EngineConfig cfg;
        cfg.sceneDir = dir.string();
        cfg.buildList = {"track"};
        engine = std::make_unique<engine::Engine>(cfg);
        world = physics::PhysicsWorld::Attach(*engine);
        loaded = engine->LoadSceneNow("track");
        if (!loaded) return;
        controller = engine->FindFirst<vehicle::CarController>();
        Run(1.5f);
    }
    ~CarOnTrack() {
        world.reset();
        engine.reset();
    }

    static json Find(const json& list, const std::string& prefab) {
        for (const auto& o : list) {
            if (o.value("prefab", "") == prefab) return o;
            if (o.contains("children")) {
                json found = Find(o["children"], prefab);
                if (!found.is_null()) return found;
            }
        }
        return nullptr;
    }

    void Drive(float throttle, float steer, float brake) {
        engine->input().throttle = throttle;
        engine->input().steer = steer;
        engine->input().brake = brake;
    }
    // Drives with these controls for `seconds`.
    void Drive(float throttle, float steer, float brake, float seconds) {
        Drive(throttle, steer, brake);
        Run(seconds);
    }
    // A component of the car itself, or null.
    template <class C>
    C* Part() const {
        return controller ? controller->gameObject().GetComponent<C>() : nullptr;
    }
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) engine->RunFrame(1 / 60.0f);
    }
    float speed() const { return controller->speedKmh(); }
    Vec3 position() const { return controller->transform().position(); }

    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<physics::PhysicsWorld> world;
    vehicle::CarController* controller = nullptr;
    bool loaded = false;
};

struct Figures {
    float zeroTo100 = -1;  // s
    float topSpeed = 0;    // km/h
    float braking = -1;    // m from 100 km/h
    float turning = 0;     // m, diameter swept by the outer front wheel at full lock
    int gears = 0;
};

Figures Measure(const std::string& car, const fs::path& dir) {
    Figures f;
    {
        CarOnTrack t(car, dir / "straight");
        if (!t.loaded || !t.controller) return f;
        f.gears = t.controller->gears;
        t.Drive(1, 0, 0);
        float time = 0;
        while (t.speed() < 100 && time < 30) {
            t.Run(1 / 60.0f);
            time += 1 / 60.0f;
        }
        if (t.speed() >= 100) f.zeroTo100 = time;
        // On to the top speed: until a further five seconds add less than 0.5 km/h.
        float before = -1;
        for (int i = 0; i < 24 && t.speed() - before > 0.5f; ++i) {
            before = t.speed();
            t.Run(5);
        }
        f.topSpeed = t.speed();
    }
    {
        CarOnTrack t(car, dir / "brake");
        t.Drive(1, 0, 0);
        for (int i = 0; i < 60 * 30 && t.speed() < 100; ++i) t.Run(1 / 60.0f);
        Vec3 from = t.position();
        t.Drive(0, 0, 1);
        for (int i = 0; i < 60 * 20 && t.speed() > 0.3f; ++i) t.Run(1 / 60.0f);
        f.braking = Distance(from, t.position());
    }
    {
        CarOnTrack t(car, dir / "turn");
        t.Drive(0.3f, 1, 0, 4);
        // Right-hand circles at walking pace: the left front wheel runs outermost.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (int i = 0; i < 60 * 12; ++i) {
            t.Drive(t.speed() < 12 ? 0.3f : 0, 1, 0, 1 / 60.0f);
            Vec3 w = t.controller->WheelPosition(0);
            lo[0] = std::min(lo[0], w.x), hi[0] = std::max(hi[0], w.x);
            lo[1] = std::min(lo[1], w.z), hi[1] = std::max(hi[1], w.z);
        }
        f.turning = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    }
    return f;
}

// Every car of the garage, measured on the same flat track: the figures stay believable, differ
// between models, and follow the price (dearer cars pull harder).
TEST(CarTable, EveryModelHasItsOwnBelievableFigures) {
    test_support::TempDir dir("car-table");
    const fs::path root = dir.path();
    std::map<std::string, Figures> table;
    std::printf("| car | gears | 0-100 km/h | top speed | 100-0 braking | turning circle |\n");
    std::printf("| --- | --- | --- | --- | --- | --- |\n");
    for (const char* car : kCars) {
        Figures f = Measure(car, root / car);
        table[car] = f;
        std::printf("| %s | %d | %.1f s | %.0f km/h | %.1f m | %.1f m |\n", car, f.gears, f.zeroTo100,
                    f.topSpeed, f.braking, f.turning);
    }
    float previous0to100 = 1e9f;
    for (const char* car : kCars) {
        SCOPED_TRACE(car);
        const Figures& f = table[car];
        EXPECT_GE(f.zeroTo100, 3);
        EXPECT_LE(f.zeroTo100, 12);
        EXPECT_LT(f.zeroTo100, previous0to100) << "a dearer car accelerates harder";
        previous0to100 = f.zeroTo100;
        EXPECT_GE(f.topSpeed, 135);
        EXPECT_LE(f.topSpeed, 235);
        EXPECT_GE(f.braking, 30);
        EXPECT_LE(f.braking, 50);
        EXPECT_GE(f.turning, 8);
        EXPECT_LE(f.turning, 14);
    }
    // No two models share their figures.
    for (size_t i = 0; i < std::size(kCars); ++i)
        for (size_t j = i + 1; j < std::size(kCars); ++j) {
            const Figures &a = table[kCars[i]], &b = table[kCars[j]];
            bool differ = std::fabs(a.zeroTo100 - b.zeroTo100) > 0.2f ||
                          std::fabs(a.topSpeed - b.topSpeed) > 3 || std::fabs(a.braking - b.braking) > 1;
            EXPECT_TRUE(differ) << kCars[i] << " and " << kCars[j] << " drive alike";
        }
}

}  // namespace

namespace {

// A kicker under the left wheels only, taken flat out: the tall cars go over onto their side or
// roof. Lying there for two seconds offers the flip back, which stands the car on its wheels.
TEST(CarTable, AKickerTakenBadlyRollsATallCarAndItIsPutBackOnItsWheels) {
    test_support::TempDir dir("car-roll");
    json extra = {
        {{"name", "Kicker"},
         {"transform", {{"position", {-0.9, 0.35, -3860}}, {"rotation", {-14, 0, 0}}}},
         {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {1.4, 0.3, 4}}}}}}}},
        {{"name", "FlipButton"}, {"active", false}},
        {{"name", "Flip"},
         {"components",
          {{{"type", "FlipRecovery"}, {"fields", {{"button", "/FlipButton"}, {"seconds", 2}}}}}}}};
    for (const char* car : {"hilux", "lc300"}) {
        SCOPED_TRACE(car);
        CarOnTrack t(car, fs::path(dir.path()) / car, extra);
        ASSERT_TRUE(t.loaded);
        auto* flip = t.engine->FindFirst<vehicle::FlipRecovery>();
        ASSERT_NE(flip, nullptr);
        t.Drive(1, 0, 0);
        float lowestUp = 1;
        for (int i = 0; i < 60 * 12; ++i) {
            t.Run(1 / 60.0f);
            lowestUp = std::min(lowestUp, t.controller->transform().up().y);
            if (t.position().z > -3860) t.Drive(0, 0, 0);
        }
        EXPECT_LT(t.controller->transform().up().y, 0.35f) << "still on its wheels (leaned to " << lowestUp << ")";
        EXPECT_GE(t.controller->overturnedSeconds(), 2);
        EXPECT_TRUE(flip->offered());
        EXPECT_TRUE(t.engine->Find("/FlipButton")->activeSelf());
        flip->Recover();
        t.Run(2);
        EXPECT_GT(t.controller->transform().up().y, 0.95f);
        int grounded = 0;
        for (int w = 0; w < vehicle::CarController::kWheels; ++w) grounded += t.controller->WheelGrounded(w);
        EXPECT_EQ(grounded, 4);
        EXPECT_FALSE(flip->offered());
        EXPECT_FALSE(t.engine->Find("/FlipButton")->activeSelf());
    }
}

}  // namespace

namespace {

// Full lock at speed on the flat: the tyres give way and the car slides, but stays on its wheels.
TEST(CarTable, FullLockAtSpeedOnTheFlatKeepsEveryCarOnItsWheels) {
    test_support::TempDir dir("car-lock");
    for (const char* car : kCars) {
        SCOPED_TRACE(car);
        CarOnTrack t(car, fs::path(dir.path()) / car);
        ASSERT_TRUE(t.loaded);
        t.Drive(1, 0, 0);
        for (int i = 0; i < 60 * 30 && t.speed() < 90; ++i) t.Run(1 / 60.0f);
        float lowestUp = 1;
        for (float steer : {1.0f, -1.0f, 1.0f}) {
            t.Drive(0.5f, steer, 0);
            for (int i = 0; i < 90; ++i) {
                t.Run(1 / 60.0f);
                lowestUp = std::min(lowestUp, t.controller->transform().up().y);
            }
        }
        std::printf("%s leans to up.y %.3f\n", car, lowestUp);
        EXPECT_GT(lowestUp, 0.8f);
    }
}

}  // namespace

namespace {

// Cruising lays nothing; braking hard and sliding lay tyre marks and raise dust, which settles.
TEST(CarEffects, SlidingLaysMarksAndDust) {
    test_support::TempDir dir("car-effects");
    CarOnTrack t("civic", fs::path(dir.path()) / "civic");
    ASSERT_TRUE(t.loaded);
    auto* fx = t.Part<vehicle::CarEffects>();
    ASSERT_NE(fx, nullptr);
    t.Drive(0.6f, 0, 0, 8);
    EXPECT_EQ(fx->markCount(), 0);
    EXPECT_EQ(fx->dustCount(), 0);
    t.Drive(0, 0, 1, 1.5f);
    int braked = fx->markCount();
    EXPECT_GT(braked, 4);
    EXPECT_GT(fx->dustCount(), 0);
    // A hard turn at speed slides too.
    t.Drive(1, 0, 0, 6);
    t.Drive(0.3f, 1, 0, 1.5f);
    EXPECT_GT(fx->markCount(), braked);
    // The marks' mesh, joined from each mark's quad as it was laid, holds every mark once.
    engine::GameObject* marks =
        t.controller->gameObject().engine().Find("/" + t.controller->gameObject().name + "Effects/TyreMarks");
    ASSERT_NE(marks, nullptr);
    auto* mr = marks->GetComponent<engine::MeshRenderer>();
    ASSERT_TRUE(mr && mr->generated);
    EXPECT_EQ(mr->generated->data().triangleCount(), 2u * static_cast<size_t>(fx->markCount()));
    t.Drive(0, 0, 1, 4);
    EXPECT_EQ(fx->dustCount(), 0) << "the dust settles once the car stands";
}

// Once a slide is under way, a frame that lays new marks and moves the dust allocates nothing:
// the marks' and the dust's meshes are changed where they are, not made again.
TEST(CarEffects, ASteadySlideAllocatesNothing) {
    test_support::TempDir dir("car-effects-heap");
    CarOnTrack t("civic", fs::path(dir.path()) / "civic");
    ASSERT_TRUE(t.loaded);
    auto* fx = t.Part<vehicle::CarEffects>();
    ASSERT_NE(fx, nullptr);
    if (t.engine->lastFrameCost().allocations < 0) GTEST_SKIP() << "allocations are not counted in this build";
    t.Drive(1, 0, 0, 5);
    t.Drive(0.4f, 1, 0, 1.5f);  // into a slide: the first marks and puffs make their room
    const int marksBefore = fx->markCount();
    long allocations = 0;
    int dustyFrames = 0;
    for (int i = 0; i < 60; ++i) {
        t.Run(1 / 60.0f);
        allocations += t.engine->lastFrameCost().allocations;
        if (fx->dustCount() > 0) ++dustyFrames;
    }
    EXPECT_GT(fx->markCount(), marksBefore) << "the car was meant to go on sliding";
    EXPECT_GT(dustyFrames, 30);
    EXPECT_EQ(allocations, 0);
}

}  // namespace

namespace {

// The body dives under braking and leans out of a turn; the brake and reversing lights follow.
TEST(CarModel, BodyLeansWithTheWeightAndTheLightsFollowTheDriver) {
    test_support::TempDir dir("car-lean");
    CarOnTrack t("grandy", fs::path(dir.path()) / "grandy");
    ASSERT_TRUE(t.loaded);
    auto* model = t.Part<vehicle::CarModel>();
    ASSERT_NE(model, nullptr);
    t.Drive(1, 0, 0, 1);
    EXPECT_LT(model->pitch(), -0.2f) << "squats as it pulls away";
    EXPECT_FALSE(model->brakeLit());
    t.Run(5);
    t.Drive(0, 0, 1, 0.5f);
    EXPECT_GT(model->pitch(), 0.5f) << "dives under braking";
    EXPECT_TRUE(model->brakeLit());
    t.Run(4);
    t.Drive(-1, 0, 0, 1);
    EXPECT_TRUE(model->reverseLit());
    EXPECT_FALSE(model->brakeLit());
    t.Drive(0.6f, 0, 0, 6);
    t.Drive(0.4f, 0.6f, 0, 2);
    // Turning right pushes the body out to the left: the left side goes down.
    EXPECT_GT(model->roll(), 0.5f);
    EXPECT_FALSE(model->reverseLit());
}

}  // namespace

namespace {

// What traffic draws from afar keeps the car's size and outline with a fraction of its triangles.
TEST(CarModel, ThePlainWholeCarKeepsTheShapeWithFewerTriangles) {
    test_support::TempDir dir("car-plain");
    for (const char* car : {"civic", "hilux"}) {
        SCOPED_TRACE(car);
        CarOnTrack t(car, fs::path(dir.path()) / car);
        ASSERT_TRUE(t.loaded);
        auto* model = t.Part<vehicle::CarModel>();
        ASSERT_NE(model, nullptr);
        auto full = model->WholeMesh(), plain = model->WholeMesh(true);
        ASSERT_FALSE(full->data().indices.empty());
        EXPECT_LT(plain->data().triangleCount() * 2, full->data().triangleCount());
        for (auto [a, b] : {std::pair{full->boundsMin(), plain->boundsMin()},
                            std::pair{full->boundsMax(), plain->boundsMax()}}) {
            EXPECT_NEAR(a.x, b.x, 0.05f);
            EXPECT_NEAR(a.y, b.y, 0.05f);
            EXPECT_NEAR(a.z, b.z, 0.05f);
        }
    }
}

}  // namespace

namespace {

struct Sample {
    float time, speed, rpm;
    int gear;
    bool shifting, limiting;
};

// Every car floored from a standstill to its top speed: it climbs through its own gears one by
// one, the revs fall at every upshift and climb again, never pass the red line, and the limiter
// holds them there in top gear; the pull fades with speed instead of staying the same.
TEST(CarTable, EveryCarClimbsThroughItsGearsWithTheRevsDroppingAtEachShift) {
    test_support::TempDir dir("car-gears");
    std::vector<int> counts;
    for (const char* car : kCars) {
        SCOPED_TRACE(car);
        CarOnTrack t(car, fs::path(dir.path()) / car);
        ASSERT_TRUE(t.loaded);
        auto* handling = t.Part<vehicle::CarHandling>();
        ASSERT_NE(handling, nullptr);
        const int gears = handling->gears;
        const float idle = handling->idleRpm, red = handling->redlineRpm, top = handling->maxSpeed;
        EXPECT_GE(gears, 3);
        EXPECT_LE(gears, 6);
        counts.push_back(gears);
        EXPECT_NEAR(t.controller->rpm, idle, 30) << "standing, the engine idles";
        t.Drive(1, 0, 0);
        std::vector<Sample> run;
        for (int i = 0; i < 60 * 70; ++i) {
            t.Run(1 / 60.0f);
            const auto& box = t.controller->gearbox();
            run.push_back({i / 60.0f, t.speed(), t.controller->rpm, t.controller->gear, box.shifting(), box.limiting()});
        }
        // One gear at a time, up to the last.
        std::vector<int> order{run.front().gear};
        for (const auto& s : run)
            if (s.gear != order.back()) order.push_back(s.gear);
        std::vector<int> expected;
        for (int g = 1; g <= gears; ++g) expected.push_back(g);
        EXPECT_EQ(order, expected);
        // At each upshift the revs fall by a good part, then climb in the new gear.
        for (size_t i = 1; i < run.size(); ++i) {
            if (run[i].gear != run[i - 1].gear + 1) continue;
            float before = run[i - 1].rpm;
            float lowest = before;
            for (size_t j = i; j < std::min(run.size(), i + 30); ++j) lowest = std::min(lowest, run[j].rpm);
            EXPECT_LT(lowest, before * 0.85f) << "shift to " << run[i].gear << " at " << run[i].time << " s";
            EXPECT_GT(before, idle + (red - idle) * 0.8f) << "floored, it shifts late";
            size_t later = std::min(run.size() - 1, i + 60);
            if (run[later].gear == run[i].gear) {
                EXPECT_GT(run[later].rpm, lowest * 1.01f);
            }
        }
        float highest = 0;
        for (const auto& s : run) highest = std::max(highest, s.rpm);
        EXPECT_LE(highest, red + 60);
        // At the top: top gear, the revs at the red line, the limiter cutting in and out.
        const Sample& last = run.back();
        EXPECT_EQ(last.gear, gears);
        EXPECT_GT(last.rpm, red * 0.95f);
        EXPECT_GT(last.speed, top * 0.93f);
        int limited = 0;
        for (size_t i = run.size() - 300; i < run.size(); ++i) limited += run[i].limiting ? 1 : 0;
        EXPECT_GT(limited, 0);
        // Pull fading with speed: the first third of the top speed comes far quicker than the
        // last stretch below it.
        auto timeTo = [&](float v) {
            for (const auto& s : run)
                if (s.speed >= v) return s.time;
            return 1e9f;
        };
        float low = timeTo(top * 0.33f), high = timeTo(top * 0.9f) - timeTo(top * 0.67f);
        EXPECT_GT(high, low * 1.5f) << "0-33%: " << low << " s, 67-90%: " << high << " s";
    }
    EXPECT_NE(*std::min_element(counts.begin(), counts.end()), *std::max_element(counts.begin(), counts.end()))
        << "every car with the same gearbox";
}

// Floored against a wall the engine works against the slipping clutch: the revs rise well above
// idle while the car stands, and come back down when the throttle is let go.
TEST(CarTable, FlooredAgainstAWallTheEngineRevsUp) {
    test_support::TempDir dir("car-wall");
    json wall = {{{"name", "Wall"},
                  {"transform", {{"position", {0, 1.5, -3896.6}}}},
                  {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {6, 3, 1}}}}}}}}};
    for (const char* car : {"torvane", "lc300"}) {
        SCOPED_TRACE(car);
        CarOnTrack t(car, fs::path(dir.path()) / car, wall);
        ASSERT_TRUE(t.loaded);
        auto* handling = t.Part<vehicle::CarHandling>();
        ASSERT_NE(handling, nullptr);
        const float idle = handling->idleRpm, red = handling->redlineRpm;
        t.Drive(1, 0, 0, 3);
        EXPECT_LT(std::fabs(t.speed()), 3) << "the wall holds the car";
        EXPECT_LT(t.position().z, -3898);
        EXPECT_EQ(t.controller->gear, 1);
        EXPECT_GT(t.controller->rpm, idle + (red - idle) * 0.3f);
        EXPECT_GT(t.controller->engineLoad(), 0.9f);
        t.Drive(0, 0, 0, 2);
        EXPECT_NEAR(t.controller->rpm, idle, 100);
    }
}

}  // namespace

namespace {

// Where a vertical line at z crosses the outline (points as (z, y)): its highest y, or -1.
float TopAt(const std::vector<Vec3>& profile, float z) {
    float top = -1;
    for (size_t i = 0; i < profile.size(); ++i) {
        const Vec3 &p = profile[i], &q = profile[(i + 1) % profile.size()];
        if ((p.x - z) * (q.x - z) > 0 || p.x == q.x) continue;
        top = std::max(top, p.y + (q.y - p.y) * (z - p.x) / (q.x - p.x));
    }
    return top;
}

// The roof rails of the people carrier and the SUV stand on the roof: nothing of them reaches
// out over the windscreen or the rear glass where the roof falls away, and feet come down to it.
TEST(CarModel, RoofRailsStandOnTheRoof) {
    test_support::TempDir dir("car-rails");
    for (const char* car : {"grandy", "lc300"}) {
        SCOPED_TRACE(car);
        CarOnTrack t(car, fs::path(dir.path()) / car);
        ASSERT_TRUE(t.loaded);
        auto* model = t.Part<vehicle::CarModel>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->roofRails);
        float roof = 0;
        for (const auto& p : model->cabinProfile) roof = std::max(roof, p.y);
        int above = 0, feet[2] = {0, 0};
        for (const auto& v : model->CabinMesh()->data().vertices) {
            if (v.py > roof + 0.01f) {
                ++above;
                EXPECT_GT(TopAt(model->cabinProfile, v.pz), v.py - 0.12f) << "a rail floats at z " << v.pz;
            }
            if (v.py > roof - 0.03f && v.py < roof && std::fabs(v.px) > model->cabinTopWidth * 0.25f &&
                std::fabs(v.px) < model->cabinTopWidth * 0.5f)
                ++feet[v.px > 0];
        }
        EXPECT_GT(above, 0) << "no rails";
        EXPECT_GT(feet[0], 0);
        EXPECT_GT(feet[1], 0);
    }
}

// Glass stays apart from dark paint: towards the top of each pane it takes the sky's light blue,
// far brighter than a black body, and a bright strip runs under the side windows.
TEST(CarModel, GlassCatchesTheSkyOverDarkPaint) {
    test_support::TempDir dir("car-glass");
    CarOnTrack t("lc300", fs::path(dir.path()) / "lc300");
    ASSERT_TRUE(t.loaded);
    auto* model = t.Part<vehicle::CarModel>();
    ASSERT_NE(model, nullptr);
    float brightestGlass = 0, darkestGlass = 1;
    int strip = 0;
    for (const auto& v : model->CabinMesh()->data().vertices) {
        if (v.paint != 0) continue;
        float light = (v.r + v.g + v.b) / 3;
        if (v.glow > 0.05f) {
            brightestGlass = std::max(brightestGlass, light);
            darkestGlass = std::min(darkestGlass, light);
        } else if (light > 0.75f) {
            ++strip;
        }
    }
    EXPECT_GT(brightestGlass, 0.4f);
    EXPECT_LT(darkestGlass, 0.25f) << "the glass is dark low down";
    EXPECT_GT(strip, 0);
}

}  // namespace

namespace {

// A prefab naming a style the game does not have: the log names the car and the style, and the
// plain part is built in its place.
TEST(CarModel, AnUnknownStyleIsNamedAndThePlainOneBuilt) {
    engine::Engine e;
    std::vector<std::string> warnings;
    e.log().AddSink([&](engine::LogLevel level, const std::string& text) {
        if (level == engine::LogLevel::Warning) warnings.push_back(text);
    });
    auto build = [&](const std::string& headLights) {
        engine::GameObject* car = e.CreateObject("Car");
        car->SetActive(false);
        auto* model = car->AddComponent<vehicle::CarModel>();
        model->bodyProfile = {{-2, 0.3f, 0}, {2, 0.3f, 0}, {2, 0.9f, 0}, {-2, 0.9f, 0}};
        model->headLights = headLights;
        model->chassis = car->AddComponent<engine::MeshRenderer>();
        car->SetActive(true);
        return model->chassis->generated;
    };
    auto plain = build("lozenge");
    EXPECT_TRUE(warnings.empty());
    auto odd = build("bubble");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("/Car"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("\"bubble\""), std::string::npos) << warnings[0];
    ASSERT_TRUE(plain && odd);
    EXPECT_EQ(odd->data().triangleCount(), plain->data().triangleCount());
}

}  // namespace
