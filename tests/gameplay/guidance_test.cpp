#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game.h"
#include "game/gamestate/run_state.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/hud.h"
#include "world/traffic/traffic_spawner.h"
#include "world/vehicle/car_controller.h"

namespace {

using engine::GameObject;
using engine::Vec3;

constexpr int kCheckpointLevels = 11;
constexpr int kSlowestCar = 0;  // torvane: the cheapest and slowest

Vec3 Flat(Vec3 v) {
    v.y = 0;
    return v;
}

std::string At(const Vec3& p) {
    return "(" + std::to_string(std::lround(p.x)) + ", " + std::to_string(std::lround(p.z)) + ")";
}

// A checkpoint level with the player in the car at its start.
struct Level {
    app::Game game;
    engine::Engine* e = nullptr;
    gamemanager* manager = nullptr;
    hud* screen = nullptr;
    GameObject* car = nullptr;
    GameObject* finish = nullptr;

    Level(int level, int carIndex) : game(Options()) {
        gamestate::run.modecount = 2;
        gamestate::run.lvno = level;
        if (!game.Boot("gameplay", [&](engine::Engine& en) { en.store().SetInt("selectedcar", carIndex); })) {
            ADD_FAILURE() << game.error();
            return;
        }
        e = &game.engine();
        e->RunFrame();
        manager = gamemanager::instance.get();
        screen = e->FindFirst<hud>();
        finish = e->Find("/CheckpointMode/Level" + std::to_string(level) + "/Finish");
        if (!manager || !screen || !finish) return;
        // The scene switches every car's driving off a second in; the player gets in after it.
        for (int i = 0; i < 75; ++i) e->RunFrame();
        manager->GetIn();
        e->RunFrame();
        car = manager->player.get();
    }
    static app::GameOptions Options() {
        app::GameOptions o;
        o.memoryStore = true;
        return o;
    }
    bool ok() const { return car && screen && finish; }
};

// Every checkpoint level's way, as the screen shows it from the start: it ends at the level's
// finish and runs along the lanes only, each stretch in the lane's own direction.
TEST(Guidance, EachCheckpointLevelsWayEndsAtItsFinishAlongTheLanes) {
    for (int level = 0; level < kCheckpointLevels; ++level) {
        Level l(level, kSlowestCar);
        ASSERT_TRUE(l.ok()) << "level " << level;
        const std::vector<Vec3>& route = l.screen->route();
        ASSERT_GE(route.size(), 2u) << "level " << level << ": no way shown";
        Vec3 finish = l.finish->transform.position();
        EXPECT_LT((Flat(route.back()) - Flat(finish)).Length(), 4.0f)
            << "level " << level << " ends at " << At(route.back()) << ", finish at " << At(finish);
        EXPECT_LT((Flat(route.front()) - Flat(l.car->transform.position())).Length(), 3.0f)
            << "level " << level << ": the car starts in a lane";
        // Each point on a lane; each stretch along one in its direction, or a short hop between
        // two (a change into the lane beside, a turn inside a junction).
        const traffic::RoadGraph& g = l.screen->roadGraph();
        for (size_t i = 0; i < route.size(); ++i)
            EXPECT_LT(g.DistanceToLane(route[i]), 0.05f) << "level " << level << ": " << At(route[i]) << " is off the lanes";
        for (size_t i = 0; i + 1 < route.size(); ++i) {
            Vec3 d = Flat(route[i + 1] - route[i]);
            if (d.Length() < 0.5f) continue;
            Vec3 middle = (route[i] + route[i + 1]) * 0.5f;
            bool along = g.DistanceToLane(middle, d) < 0.05f;
            bool between = d.Length() < 20;
            EXPECT_TRUE(along || between) << "level " << level << ": the stretch " << At(route[i]) << " to "
                                          << At(route[i + 1]) << " leaves the lanes";
        }
        EXPECT_FALSE(l.screen->turn->text.empty());
    }
}

// What the driving screen tells a driver who knows nothing of the level: the chevrons laid on the
// road ahead and the next turn's words ("120 m ▸ turn left").
struct Told {
    std::vector<Vec3> chevrons;
    float toTurn = 1e9f;
    bool turnAhead = false;
};

Told Read(hud& screen) {
    Told t;
    for (int i = 0; i < screen.chevronsShown(); ++i)
        if (GameObject* c = screen.chevron(i); c && c->activeInHierarchy()) t.chevrons.push_back(c->transform.position());
    const std::string& words = screen.turn->text;
    t.toTurn = std::strtof(words.c_str(), nullptr);
    t.turnAhead = words.find("turn") != std::string::npos || words.find("keep") != std::string::npos;
    return t;
}

// Traffic the driver sees in its own path ahead, as a player would brake for it: metres to it.
float TrafficAhead(engine::Engine& e, GameObject& car) {
    Vec3 p = Flat(car.transform.position()), f = Flat(car.transform.forward()).Normalized();
    float nearest = 1e9f;
    for (auto& r : e.roots()) {
        if (!r->CompareTag("Traffic") || !r->activeInHierarchy()) continue;
        Vec3 d = Flat(r->transform.position()) - p;
        float along = d.Dot(f), across = std::fabs(d.x * f.z - d.z * f.x);
        if (along > 0 && across < 2.2f) nearest = std::min(nearest, along);
    }
    return nearest;
}

// A driver that follows only the screen: it steers for the chevrons a little way ahead, slows
// for a turn the screen announces, and brakes for traffic in its path. With the slowest car it
// reaches every checkpoint level's finish before the countdown runs out. The traffic is off:
// this driver neither overtakes nor minds a car beside it in a turn, so where the traffic
// happens to be decided whether it lost the time (five centimetres more or less in the
// traffic's following gap did).
TEST(Guidance, ADriverFollowingOnlyTheScreenFinishesEveryCheckpointLevelInTime) {
    for (int level = 0; level < kCheckpointLevels; ++level) {
        Level l(level, kSlowestCar);
        ASSERT_TRUE(l.ok()) << "level " << level;
        auto* controller = l.car->GetComponent<vehicle::CarController>();
        engine::Engine& e = *l.e;
        if (auto* traffic = e.FindFirst<traffic::TrafficSpawner>()) traffic->SetEnabled(false);
        bool won = false, failed = false;
        for (int frame = 0; frame < 60 * 120 && !won && !failed; ++frame) {
            Told t = Read(*l.screen);
            engine::InputState& in = e.input();
            Vec3 p = Flat(l.car->transform.position());
            Vec3 fwd = Flat(l.car->transform.forward()).Normalized();
            float v = controller->speedKmh();
            // The first chevron at least a short way ahead, farther at speed.
            float reach = std::clamp(v / 3.6f * 0.6f, 6.0f, 14.0f);
            Vec3 aim = t.chevrons.empty() ? p + fwd * 10 : Flat(t.chevrons.back());
            for (const Vec3& c : t.chevrons)
                if ((Flat(c) - p).Length() >= reach && (Flat(c) - p).Dot(fwd) > 0) {
                    aim = Flat(c);
                    break;
                }
            Vec3 to = (aim - p).Normalized();
            float angle = std::atan2(fwd.z * to.x - fwd.x * to.z, fwd.Dot(to)) / engine::kDegToRad;
            in.steer = std::clamp(angle / 25.0f, -1.0f, 1.0f);
            float want = 70;
            if (t.turnAhead) want = std::min(want, 22 + std::max(0.0f, t.toTurn - 15) * 1.2f);
            float gap = TrafficAhead(e, *l.car);
            if (gap < 25) want = std::min(want, std::max(0.0f, (gap - 8) * 2.5f));
            float err = want - v;
            in.throttle = std::clamp(err / 8.0f, 0.0f, 1.0f);
            in.brake = err < -3 ? std::clamp(-err / 12.0f, 0.0f, 1.0f) : 0.0f;
            if (std::getenv("GUIDE_TRACE") && frame % 60 == 0)
                std::printf("level %d t=%d %s v=%.0f want=%.0f gap=%.0f steer=%.2f \"%s\" chevrons=%zu\n", level, frame / 60,
                            At(p).c_str(), v, want, gap, in.steer, l.screen->turn->text.c_str(), t.chevrons.size());
            // With no turn left, both lines count down the same road: one distance, not two.
            const std::string& toGo = l.screen->target->text;
            if (l.screen->turn->text.find("finish") != std::string::npos && toGo.find(" m to go") != std::string::npos) {
                ASSERT_EQ(std::strtol(toGo.c_str(), nullptr, 10), std::strtol(l.screen->turn->text.c_str(), nullptr, 10))
                    << "level " << level << ": \"" << toGo << "\" over \"" << l.screen->turn->text << "\"";
            }
            e.RunFrame();
            won = l.manager->win_panel->activeSelf();
            failed = l.manager->fail_panel->activeSelf();
        }
        EXPECT_TRUE(won && !failed) << "level " << level << (failed ? ": the time ran out" : ": never reached the finish")
                                    << " at " << At(l.car->transform.position()) << ", finish at "
                                    << At(l.finish->transform.position()) << ", screen said \""
                                    << l.screen->turn->text << "\"";
    }
}

}  // namespace

namespace {

// Taken off the way (the car set down on another street, heading elsewhere), the screen shows a
// new way from where the car is within half a second.
TEST(Guidance, LeavingTheWayPutsUpANewOneWithinHalfASecond) {
    Level l(5, kSlowestCar);
    ASSERT_TRUE(l.ok());
    ASSERT_GE(l.screen->route().size(), 2u);
    // Onto the east-west street north of the start, driving east.
    l.car->transform.SetPosition({-40, 0.8f, 98.25f});
    l.car->transform.SetRotation(engine::Quat::Euler(0, 90, 0));
    int frames = 0;
    for (; frames < 60; ++frames) {
        l.e->RunFrame();
        const auto& route = l.screen->route();
        if (!route.empty() && (Flat(route.front()) - Flat(l.car->transform.position())).Length() < 3) break;
    }
    EXPECT_LE(frames, 30) << "the way still starts at " << At(l.screen->route().front());
    const auto& route = l.screen->route();
    ASSERT_GE(route.size(), 2u);
    EXPECT_LT((Flat(route.back()) - Flat(l.finish->transform.position())).Length(), 4.0f);
}

}  // namespace

namespace {

// Set down in the lane beside the one the way starts on, going the same way (near enough that it
// has not left the way), the car is shown a way from its own lane within about a second.
TEST(Guidance, InTheLaneBesideTheWayANewOneStartsFromThereWithinASecond) {
    bool tried = false;
    for (int level = 0; level < kCheckpointLevels && !tried; ++level) {
        Level l(level, kSlowestCar);
        ASSERT_TRUE(l.ok()) << "level " << level;
        const traffic::RoadGraph& g = l.screen->roadGraph();
        const std::vector<Vec3> route = l.screen->route();
        // A few metres ahead on the way's first stretches, a lane over to either side.
        Vec3 place, along;
        bool found = false;
        for (size_t i = 0; i + 1 < route.size() && i < 3 && !found; ++i) {
            Vec3 d = Flat(route[i + 1] - route[i]);
            if (d.Length() < 6) continue;
            along = d.Normalized();
            Vec3 side{along.z, 0, -along.x};
            for (float s : {3.0f, -3.0f, 3.5f, -3.5f, 4.0f, -4.0f}) {
                Vec3 p = Flat(route[i]) + along * 3 + side * s;
                if (g.DistanceToLane(p, along) < 0.2f) {
                    place = p;
                    found = true;
                    break;
                }
            }
        }
        if (!found) continue;
        tried = true;
        l.car->transform.SetPosition({place.x, 0.8f, place.z});
        l.car->transform.SetRotation(engine::Quat::Euler(0, HeadingOf(along), 0));
        int frames = 0;
        for (; frames < 120; ++frames) {
            l.e->RunFrame();
            const auto& now = l.screen->route();
            Vec3 car = Flat(l.car->transform.position());
            if (!now.empty() && (Flat(now.front()) - car).Length() < 1.0f) break;
        }
        EXPECT_LE(frames, 75) << "level " << level << ": the way still starts at " << At(l.screen->route().front())
                              << ", the car is at " << At(l.car->transform.position());
        const auto& now = l.screen->route();
        ASSERT_GE(now.size(), 2u);
        EXPECT_LT((Flat(now.back()) - Flat(l.finish->transform.position())).Length(), 4.0f);
    }
    EXPECT_TRUE(tried) << "no checkpoint level starts beside a lane going the same way";
}

}  // namespace
