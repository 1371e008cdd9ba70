// A level never costs the player the run through the game's own panels: the pause holds the car
// exactly as it was, one modal panel stands at a time, cars wait for the player, and a car left
// at speed rolls on.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scenario.h"
#include "core/registry.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/stunt.h"
#include "game/gamestate/run_state.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// Runs an operation of a type's live controller, as its button would.
void Call(engine::Engine& e, const std::string& type, const std::string& op) {
    const engine::ComponentType* t = e.registry().Find(type);
    ASSERT_TRUE(t && t->instance) << type;
    engine::Component* c = t->instance();
    ASSERT_TRUE(c) << type;
    const engine::OpInfo* info = t->Op(op);
    ASSERT_TRUE(info) << type << "." << op;
    info->call(*c, engine::OpArg{});
}

// Presses a shown button at a path, as a pointer would.
void Press(engine::Engine& e, const std::string& path) {
    GameObject* o = e.Find(path);
    auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
    ASSERT_TRUE(b && o->activeInHierarchy()) << path;
    EXPECT_TRUE(b->Press()) << path;
}

void Frames(engine::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.RunFrame();
}

// Everything that carries the car on: place, turn, motion, spin, wheels and steering.
struct CarState {
    Vec3 position, velocity, spin;
    engine::Quat rotation;
    float speed = 0, steer = 0;
    Vec3 wheels[vehicle::CarController::kWheels];
    bool grounded[vehicle::CarController::kWheels] = {};

    static CarState Of(GameObject& car) {
        CarState s;
        auto* body = car.GetComponent<physics::Rigidbody>();
        auto* controller = car.GetComponent<vehicle::CarController>();
        s.position = car.transform.position();
        s.rotation = car.transform.rotation();
        s.velocity = body->velocity();
        s.spin = body->angularVelocity();
        s.speed = controller->speedKmh();
        s.steer = controller->steerAngle();
        for (int i = 0; i < vehicle::CarController::kWheels; ++i) {
            s.wheels[i] = controller->WheelPosition(i);
            s.grounded[i] = controller->WheelGrounded(i);
        }
        return s;
    }
};

std::string Show(const Vec3& v) {
    std::ostringstream s;
    s.precision(9);
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

void ExpectSame(const CarState& before, const CarState& after) {
    // To the last bit: the pause holds the world, it does not rebuild it.
    EXPECT_TRUE(before.position == after.position) << Show(before.position) << " vs " << Show(after.position);
    EXPECT_TRUE(before.velocity == after.velocity) << Show(before.velocity) << " vs " << Show(after.velocity);
    EXPECT_TRUE(before.spin == after.spin) << Show(before.spin) << " vs " << Show(after.spin);
    EXPECT_EQ(before.rotation.x, after.rotation.x);
    EXPECT_EQ(before.rotation.y, after.rotation.y);
    EXPECT_EQ(before.rotation.z, after.rotation.z);
    EXPECT_EQ(before.rotation.w, after.rotation.w);
    EXPECT_EQ(before.speed, after.speed);
    EXPECT_EQ(before.steer, after.steer);
    for (int i = 0; i < vehicle::CarController::kWheels; ++i) {
        EXPECT_TRUE(before.wheels[i] == after.wheels[i]) << "wheel " << i;
        EXPECT_EQ(before.grounded[i], after.grounded[i]) << "wheel " << i;
    }
}

struct Level {
    app::Game game;
    GameObject* car = nullptr;
    explicit Level(const app::GameOptions& o) : game(o) {}
};

app::GameOptions Options() {
    app::GameOptions o;
    o.memoryStore = true;
    return o;
}

// Free roam with the player in car 0, or stunt level 0.
bool Start(Level& level, bool stunt) {
    gamestate::run.modecount = 0;
    gamestate::run.stuntlvno = 0;
    if (!level.game.Boot(stunt ? "stuntgameplay" : "gameplay")) {
        ADD_FAILURE() << level.game.error();
        return false;
    }
    engine::Engine& e = level.game.engine();
    Frames(e, 2);
    if (stunt) {
        level.car = stuntgamemanager::instance ? stuntgamemanager::instance->player.get() : nullptr;
    } else {
        Call(e, "gamemanager", "enter");
        level.car = gamemanager::instance ? gamemanager::instance->player.get() : nullptr;
    }
    return level.car != nullptr;
}

// Drive, pause, wait, resume: the car goes on exactly as it was going, the jump it was making
// still in it. Before, the pause made the body kinematic and back, and the car stood still.
TEST(Pause, ResumeGivesBackTheCarAsItWas) {
    struct Case {
        const char* name;
        bool stunt;
        const char* pauseButton;
        const char* resumeButton;
    };
    const Case cases[] = {
        {"free roam", false, "/Canvas/Hud/Pause", "/Canvas/PausePanel/Resume"},
        {"stunt", true, "/Canvas/Pause", "/Canvas/PausePanel/Resume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level(Options());
        ASSERT_TRUE(Start(level, c.stunt));
        engine::Engine& e = level.game.engine();
        e.input().throttle = 1;
        // A little steering on the open road; straight down the stunt track.
        e.input().steer = c.stunt ? 0.0f : 0.2f;
        Frames(e, 180);
        CarState before = CarState::Of(*level.car);
        ASSERT_GT(before.speed, 15) << "the car is under way";
        Press(e, c.pauseButton);
        // The player keeps the throttle down behind the pause panel.
        Frames(e, 180);
        EXPECT_EQ(e.timeScale, 0);
        Press(e, c.resumeButton);
        CarState after = CarState::Of(*level.car);
        ExpectSame(before, after);
        std::cout << "  " << c.name << ": before pause " << before.speed << " km/h at " << Show(before.position)
                  << " velocity " << Show(before.velocity) << "; after 3 s paused and resume " << after.speed
                  << " km/h at " << Show(after.position) << " velocity " << Show(after.velocity) << "\n";
        Frames(e, 1);
        EXPECT_GT(level.car->GetComponent<vehicle::CarController>()->speedKmh(), before.speed - 2);
    }
}

// No car moves before the player is in it: a throttle held from the first frame leaves the saved
// car where the level put it (before, its controller was on for the level's first second).
TEST(Pause, NoCarMovesBeforeThePlayerIsIn) {
    gamestate::run.modecount = 0;
    Level level(Options());
    ASSERT_TRUE(level.game.Boot("gameplay"));
    engine::Engine& e = level.game.engine();
    e.input().throttle = 1;
    Frames(e, 2);
    GameObject* car = gamemanager::instance->player.get();
    ASSERT_TRUE(car);
    Vec3 at = car->transform.position();
    Frames(e, 90);
    Vec3 moved = car->transform.position() - at;
    EXPECT_LT(std::hypot(moved.x, moved.z), 0.05f) << Show(moved);
}

// Getting out at speed: the car rolls on, braked, as a real one does, and stands once stopped.
TEST(Pause, GettingOutAtSpeedRollsOnBraked) {
    Level level(Options());
    ASSERT_TRUE(Start(level, false));
    engine::Engine& e = level.game.engine();
    e.input().throttle = 1;
    Frames(e, 360);
    auto* controller = level.car->GetComponent<vehicle::CarController>();
    auto* body = level.car->GetComponent<physics::Rigidbody>();
    float speed = controller->speedKmh();
    ASSERT_GT(speed, 30);
    Vec3 at = level.car->transform.position();
    Press(e, "/Canvas/DrivingControls/GetOut");
    e.input().throttle = 0;
    Frames(e, 1);
    EXPECT_FALSE(body->kinematic());
    EXPECT_GT(body->velocity().Length() * 3.6f, speed * 0.8f) << "it does not stop dead";
    Frames(e, 300);
    EXPECT_TRUE(body->kinematic()) << "it stands once it has stopped";
    float rolled = (level.car->transform.position() - at).Length();
    EXPECT_GT(rolled, 2.0f);
    EXPECT_LT(rolled, 40.0f) << "braked, not coasting";
}

// One modal panel at a time, in a clear order: an outcome panel wins over an advertisement
// break, which wins over the pause; the pause key and button do nothing over either, or over a
// full-screen advertisement, and the car stays silent behind an outcome.
TEST(Panels, NeverStack) {
    // Each pair starts from one of these; with advertisements, the interstitial that comes with
    // the level's load is closed first.
    auto level = [](bool stunt, bool ads) {
        return std::string(ads ? "ads cap 0 0\n" : "ads fill off\n") + "wait 4\n" +
               (stunt ? "call mainmenu.stuntlevelno 0\ncall mainmenu.stuntmode\n"
                      : "set mainmenu.modecount 2\ncall mainmenu.LoadScene 2\n") +
               (ads ? "frames 1\nexpect fullscreen interstitial\nads close\n" : "") + "wait 2\n" +
               (stunt ? "expect scene stuntgameplay\n" : "expect scene gameplay\n");
    };
    const std::string gameplay = level(false, false), stunt = level(true, false);
    const std::string gameplayAds = level(false, true), stuntAds = level(true, true);
    struct Pair {
        const char* name;
        std::string text;
    };
    const std::vector<Pair> pairs = {
        {"pause x win", gameplay +
                            "call gamemanager.enter\n"
                            "move /Cars/torvane to /CheckpointMode/Level0/Finish\n"
                            "wait 1\n"
                            "expect visible gamemanager.win_panel true\n"
                            "call gamemanager.puse\n"
                            "expect visible gamemanager.pause_panel false\n"
                            "expect volume 0\n"
                            "call gamemanager.resume\n"
                            "expect volume 0\n"
                            "expect visible gamemanager.win_panel true\n"},
        {"pause x fail", stunt +
                             "move stuntgamemanager.player to /Levels/Level0/Fall\n"
                             "frames 3\n"
                             "expect visible stuntgamemanager.fail_panel true\n"
                             "call stuntgamemanager.pauses\n"
                             "call stuntgamemanager.puse\n"
                             "expect visible stuntgamemanager.pause_panel false\n"
                             "expect visible stuntgamemanager.ad_panel false\n"
                             "expect volume 0\n"
                             "call stuntgamemanager.resume\n"
                             "expect volume 0\n"},
        {"pause x ad break", gameplayAds +
                                 "wait 3\n"
                                 "expect value AdsManager.interstitialAd0.filled true\n"
                                 "call gamemanager.enter\n"
                                 "expect visible gamemanager.ad_panel true\n"
                                 "call gamemanager.puse\n"
                                 "expect visible gamemanager.pause_panel false\n"
                                 "expect timescale 1\n"},
        {"stunt pause x its own break", stuntAds +
                                            "wait 3\n"
                                            "drive 1 0 0\n"
                                            "wait 1\n"
                                            "call stuntgamemanager.pauses\n"
                                            "expect visible stuntgamemanager.ad_panel true\n"
                                            "expect timescale 0\n"
                                            "mark stuntgamemanager.player\n"
                                            "call stuntgamemanager.pauses\n"
                                            "call stuntgamemanager.puse\n"
                                            "expect visible stuntgamemanager.pause_panel false\n"
                                            "wait 6.1\n"
                                            "expect fullscreen interstitial\n"
                                            "call stuntgamemanager.puse\n"
                                            "ads close\n"
                                            "frames 2\n"
                                            "expect visible stuntgamemanager.pause_panel true\n"
                                            "expect unchanged stuntgamemanager.player\n"},
        {"outcome x full-screen ad", stuntAds +
                                         "wait 3\n"
                                         "expect value AdsManager.interstitialAd0.filled true\n"
                                         "move stuntgamemanager.player to /Levels/Level0/Fall\n"
                                         "frames 3\n"
                                         "expect visible stuntgamemanager.fail_panel true\n"
                                         "expect visible stuntgamemanager.ad_panel true\n"
                                         "wait 6.1\n"
                                         "expect fullscreen interstitial\n"
                                         "call stuntgamemanager.pauses\n"
                                         "ads close\n"
                                         "frames 2\n"
                                         "expect visible stuntgamemanager.pause_panel false\n"
                                         "expect visible stuntgamemanager.fail_panel true\n"
                                         "expect volume 0\n"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        app::Scenario s;
        std::vector<std::string> errors;
        ASSERT_TRUE(app::ParseScenario(std::string(p.name) + ".scn", p.text, s, errors))
            << (errors.empty() ? "" : errors[0]);
        std::ostringstream out;
        app::RunResult r = app::RunScenario(s, Options(), out, false);
        EXPECT_EQ(r.ExitCode(), 0) << out.str();
    }
}

}  // namespace
