#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/game.h"
#include "game/gameplay/best_run.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/level_components.h"
#include "game/gameplay/pose_track.h"
#include "game/gameplay/stunt.h"
#include "game/gamestate/medals.h"
#include "game/gamestate/run_state.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_model.h"
#include "world/vehicle/follow_camera.h"

namespace {

using engine::Vec3;
using medals::Medal;
using medals::Mode;

constexpr int kTorvane = 0, kLc300 = 6;

// A game on an in-memory save, booted into a stunt level with a car.
struct StuntGame {
    app::Game game{[] {
        app::GameOptions o;
        o.memoryStore = true;
        return o;
    }()};
    std::vector<std::string> warnings;

    bool Boot(int level, int car, const std::function<void(engine::Engine&)>& prepare = nullptr) {
        gamestate::run.stuntlvno = level;
        const bool ok = game.Boot("stuntgameplay", [&](engine::Engine& e) {
            e.store().SetInt("selectedcar", car);
            e.log().AddSink([this](engine::LogLevel l, const std::string& t) {
                if (l == engine::LogLevel::Warning) warnings.push_back(t);
            });
            if (prepare) prepare(e);
        });
        if (!ok) ADD_FAILURE() << game.error();
        return ok;
    }
    engine::Engine& e() { return game.engine(); }
    stuntgamemanager* manager() { return stuntgamemanager::instance.get(); }
    bestrun* run() { return bestrun::instance.get(); }
    // The level again, as its restart button loads it.
    void Restart() {
        e().LoadScene("stuntgameplay");
        e().RunFrame();
        e().RunFrame();
    }
    // Full throttle, wheel straight, from `wait` frames on, until a panel shows or time runs out.
    bool DriveToEnd(int wait = 0, float seconds = 40) {
        for (int f = 0; f < seconds * 60; ++f) {
            stuntgamemanager* m = manager();
            if (m && m->ended()) return m->win_panel->activeSelf();
            engine::InputState& in = e().input();
            in.throttle = f < wait ? 0.0f : 1.0f;
            in.steer = 0;
            in.brake = 0;
            e().RunFrame();
        }
        return false;
    }
    int Coins() { return e().store().GetInt("coine", 0); }
};

// The medal a finish earns under a level's targets: time left for checkpoint and parking levels,
// time taken for stunts, and for parking how squarely the car stands (gold within the bay's
// angle and offset, silver within twice them).
TEST(Medals, GradeByTheLevelsTargets) {
    const medals::Targets checkpoint{20, 12}, stunt{7.8f, 11}, parking{24.5f, 18, 6, 0.5f};
    struct Case {
        Mode mode;
        medals::Targets targets;
        medals::Finish finish;
        Medal expected;
    } cases[] = {
        {Mode::Checkpoint, checkpoint, {15, 25}, Medal::Gold},
        {Mode::Checkpoint, checkpoint, {20, 20}, Medal::Gold},
        {Mode::Checkpoint, checkpoint, {25, 15}, Medal::Silver},
        {Mode::Checkpoint, checkpoint, {35, 5}, Medal::Bronze},
        {Mode::Stunt, stunt, {7.7f}, Medal::Gold},
        {Mode::Stunt, stunt, {10.4f}, Medal::Silver},
        {Mode::Stunt, stunt, {12}, Medal::Bronze},
        {Mode::Parking, parking, {8, 30, 3, 0.3f}, Medal::Gold},
        {Mode::Parking, parking, {8, 30, 10, 0.3f}, Medal::Silver},
        {Mode::Parking, parking, {8, 30, 3, 1.2f}, Medal::Bronze},
        {Mode::Parking, parking, {14, 20, 3, 0.3f}, Medal::Silver},
        {Mode::Parking, parking, {30, 2, 0, 0}, Medal::Bronze},
    };
    for (const Case& c : cases)
        EXPECT_EQ(medals::Grade(c.mode, c.targets, c.finish), c.expected)
            << "mode " << static_cast<int>(c.mode) << " taken " << c.finish.taken << " left " << c.finish.left
            << " angle " << c.finish.angle << " offset " << c.finish.offset;
    EXPECT_EQ(medals::FormatTime(41.26f), "0:41.3");
    EXPECT_EQ(medals::FormatTime(75.04f), "1:15.0");
    EXPECT_EQ(SplitText(1.42f), "+1.4 s");
    EXPECT_EQ(SplitText(-0.8f), "\xE2\x88\x92" "0.8 s");
}

// Every level of the three kinds has targets in its data, gold harder than silver; and on stunt
// level 0 the targets do what they are set for: full throttle in the fastest car is gold, in the
// slowest silver.
TEST(Medals, TargetsComeFromTheLevelData) {
    for (const char* scene : {"gameplay", "stuntgameplay"}) {
        app::GameOptions o;
        o.memoryStore = true;
        app::Game game(o);
        ASSERT_TRUE(game.Boot(scene)) << game.error();
        auto all = game.engine().FindAll<medaltargets>(true);
        EXPECT_EQ(all.size(), std::string(scene) == "gameplay" ? 22u : 11u) << scene;
        for (medaltargets* t : all) {
            const std::string where = t->gameObject().Path();
            const bool stunt = std::string(scene) == "stuntgameplay";
            EXPECT_GT(t->silver, 0) << where;
            EXPECT_TRUE(stunt ? t->gold < t->silver : t->gold > t->silver) << where;
            if (where.rfind("/ParkingMode", 0) == 0) {
                EXPECT_GT(t->angle, 0) << where;
            } else {
                EXPECT_TRUE(t->gates) << where;
            }
        }
    }
    struct Case {
        int car;
        Medal expected;
    } cases[] = {{kLc300, Medal::Gold}, {kTorvane, Medal::Silver}};
    for (const Case& c : cases) {
        StuntGame g;
        ASSERT_TRUE(g.Boot(0, c.car));
        ASSERT_TRUE(g.DriveToEnd()) << "car " << c.car;
        EXPECT_EQ(g.run()->award().medal, c.expected) << "car " << c.car;
        EXPECT_EQ(g.e().store().GetInt("medal_stunt_0", 0), static_cast<int>(c.expected));
    }
}

// A medal pays once on top of the level's own reward: a better medal later pays its own amount,
// a win that earns no better one pays nothing more; the best time only ever improves.
TEST(Medals, AMedalPaysOnceAndTheBestTimeIsKept) {
    StuntGame g;
    ASSERT_TRUE(g.Boot(0, kTorvane));
    const int start = g.Coins();
    ASSERT_TRUE(g.DriveToEnd());
    EXPECT_EQ(g.run()->award().medal, Medal::Silver);
    EXPECT_EQ(g.Coins(), start + gamestate::kBuiltInTuning.silverMedalPay);
    const int firstMs = g.e().store().GetInt("besttime_stunt_0", 0);
    EXPECT_GT(firstMs, 5000);
    EXPECT_TRUE(g.run()->award().newBest);

    g.Restart();
    ASSERT_TRUE(g.DriveToEnd(30));  // half a second late: silver again, slower
    EXPECT_EQ(g.run()->award().paid, 0);
    EXPECT_FALSE(g.run()->award().newBest);
    EXPECT_EQ(g.Coins(), start + gamestate::kBuiltInTuning.silverMedalPay);
    EXPECT_EQ(g.e().store().GetInt("besttime_stunt_0", 0), firstMs);

    // The win panel tells it: the best time, the medal, what gold asks.
    auto text = [&](const char* path) { return g.e().Find(path)->GetComponent<engine::Text>()->text; };
    EXPECT_EQ(text("/Canvas/WinPanel/Best"), "BEST " + medals::FormatTime(firstMs / 1000.0f));
    EXPECT_EQ(text("/Canvas/WinPanel/Medal"), "SILVER");
    EXPECT_EQ(text("/Canvas/WinPanel/NextMedal"), "GOLD: finish in 0:06.9");

    // The same level in the fastest car: gold, paid once.
    g.e().store().SetInt("selectedcar", kLc300);
    g.Restart();
    ASSERT_TRUE(g.DriveToEnd());
    EXPECT_EQ(g.run()->award().medal, Medal::Gold);
    EXPECT_EQ(g.Coins(), start + gamestate::kBuiltInTuning.silverMedalPay + gamestate::kBuiltInTuning.goldMedalPay);
    EXPECT_LT(g.e().store().GetInt("besttime_stunt_0", 0), firstMs);
    EXPECT_EQ(text("/Canvas/WinPanel/Best").rfind("NEW BEST ", 0), 0u);
    EXPECT_EQ(text("/Canvas/WinPanel/NextMedal"), "");
}

// The best run is saved, and next time its ghost drives the very line it came from: at every
// split gate the run passed, the ghost's pose is within 5 cm of the car's; the driving screen
// shows the split against it.
TEST(Ghost, TheBestRunsGhostDrivesItsLine) {
    StuntGame g;
    ASSERT_TRUE(g.Boot(1, kLc300));
    ASSERT_TRUE(g.DriveToEnd());
    const std::vector<bestrun::GatePass> passes = g.run()->gatePasses();
    ASSERT_GE(passes.size(), 2u);
    const std::string saved = g.e().store().GetTrack("bestrun_stunt_1");
    ASSERT_FALSE(saved.empty());

    g.Restart();
    bestrun* r = g.run();
    ASSERT_TRUE(r->hasGhost());
    ASSERT_NE(r->ghostObject(), nullptr);
    for (const bestrun::GatePass& p : passes)
        EXPECT_LE(Distance(r->ghostRun().At(p.time).position, p.position), 0.05f) << "gate at " << p.time << " s";
    // Drawn where its run says, and a split on the screen at the first gate: the car starts a
    // second late, so it is behind.
    engine::Text* split = g.e().Find("/Canvas/Hud/Split")->GetComponent<engine::Text>();
    bool splitShown = false;
    for (int f = 0; f < 60 * 8 && !r->gatePasses().size(); ++f) {
        engine::InputState& in = g.e().input();
        in.throttle = f < 60 ? 0.0f : 1.0f;
        g.e().RunFrame();
        const Vec3 drawn = r->ghostObject()->transform.position();
        ASSERT_LE(Distance(drawn, r->ghostRun().At(r->clock()).position), 1e-3f);
    }
    ASSERT_FALSE(r->gatePasses().empty());
    splitShown = split->gameObject().activeSelf();
    EXPECT_TRUE(splitShown);
    EXPECT_EQ(split->text.substr(0, 1), "+");

    // Translucent, without shadow, and gone as the camera comes within a few metres of it.
    auto alphas = [&] {
        std::vector<float> a;
        for (engine::MeshRenderer* m : g.e().FindAll<engine::MeshRenderer>())
            for (engine::GameObject* o = &m->gameObject(); o; o = o->parent())
                if (o == r->ghostObject()) {
                    EXPECT_FALSE(m->castShadows);
                    a.push_back(m->color.a);
                }
        return a;
    };
    engine::GameObject* cam = g.e().Find("/FollowCamera");
    cam->GetComponent<vehicle::FollowCamera>()->SetEnabled(false);
    for (float away : {0.5f, 3.0f, 20.0f}) {
        g.e().input().throttle = 0;
        const Vec3 ghostAt = r->ghostRun().At(r->clock() + 1.0f / 60).position;
        cam->transform.SetPosition(ghostAt + Vec3{0, 0.7f + away, 0});
        g.e().RunFrame();
        const std::vector<float> a = alphas();
        ASSERT_FALSE(a.empty());
        for (float v : a) {
            if (away < 1.5f) EXPECT_EQ(v, 0) << away;
            else if (away < 5) EXPECT_TRUE(v > 0 && v < 0.45f) << away << " " << v;
            else EXPECT_NEAR(v, 0.45f, 1e-4f) << away;
        }
        ASSERT_FALSE(::testing::Test::HasFailure());
    }
    cam->GetComponent<vehicle::FollowCamera>()->SetEnabled(true);

    // Driven next time in another car, the ghost is still the car the run was driven in.
    g.e().store().SetInt("selectedcar", kTorvane);
    g.Restart();
    r = g.run();
    ASSERT_TRUE(r->hasGhost());
    std::vector<engine::MeshRenderer*> parts;
    for (engine::MeshRenderer* m : g.e().FindAll<engine::MeshRenderer>())
        if (m->gameObject().parent() == r->ghostObject()) parts.push_back(m);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->generated, g.manager()->cars[6]->GetComponent<vehicle::CarModel>()->WholeMesh(false));

    // Ghosts turned off: none drives, next time either.
    r->ToggleGhost();
    g.e().RunFrame();
    EXPECT_FALSE(r->ghostObject()->activeSelf());
    EXPECT_EQ(g.e().store().GetInt("ghosts", 1), 0);
}

// Ghost data that is damaged, cut short, of another level or not a run at all is refused with
// its reason, and a level whose saved run is such plays on without a ghost, saying why.
TEST(Ghost, ForeignOrDamagedDataIsIgnored) {
    track::PoseTrack run;
    run.level = "bestrun_stunt_0";
    for (int i = 0; i < 200; ++i)
        run.poses.push_back({{0.1f * i, 0.5f, 2.0f * i}, engine::Quat::AxisAngle({0, 1, 0}, i * 0.5f), 3, i % 50 > 40});
    run.splits = {2.5f, -1, 8};
    const std::string good = track::Encode(run);
    track::PoseTrack back;
    std::string why;
    ASSERT_TRUE(track::Decode(good, "bestrun_stunt_0", back, why)) << why;
    ASSERT_EQ(back.poses.size(), 200u);
    EXPECT_NEAR(back.poses[150].position.z, 300, 0.006f);
    EXPECT_EQ(back.splits[1], -1);

    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    struct Case {
        const char* what;
        std::string bytes;
        std::string level;
    } cases[] = {
        {"empty", "", "bestrun_stunt_0"},
        {"not a run", "{\"poses\": []}", "bestrun_stunt_0"},
        {"cut to its header", good.substr(0, 12), "bestrun_stunt_0"},
        {"cut in half", good.substr(0, good.size() / 2), "bestrun_stunt_0"},
        {"last byte lost", good.substr(0, good.size() - 1), "bestrun_stunt_0"},
        {"a bit flipped", flipped, "bestrun_stunt_0"},
        {"another level's", good, "bestrun_stunt_1"},
    };
    for (const Case& c : cases) {
        track::PoseTrack out;
        out.poses.resize(3);
        std::string reason;
        EXPECT_FALSE(track::Decode(c.bytes, c.level, out, reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_TRUE(out.poses.empty()) << c.what;
    }

    // The save's best time stands, its run is damaged: a slower win brings the ghost back.
    StuntGame g;
    ASSERT_TRUE(g.Boot(0, kTorvane, [&](engine::Engine& e) {
        e.store().SetTrack("bestrun_stunt_0", good.substr(0, 40));
        e.store().SetInt("besttime_stunt_0", 5000);
    }));
    g.e().RunFrame();
    EXPECT_FALSE(g.run()->hasGhost());
    EXPECT_EQ(g.e().Find("/Ghost"), nullptr);
    bool said = false;
    for (const std::string& w : g.warnings) said = said || w.find("bestrun_stunt_0 is ignored") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_TRUE(g.DriveToEnd());
    EXPECT_FALSE(g.run()->award().newBest);
    EXPECT_EQ(g.e().store().GetInt("besttime_stunt_0", 0), 5000);
    EXPECT_TRUE(track::Decode(g.e().store().GetTrack("bestrun_stunt_0"), "bestrun_stunt_0", back, why)) << why;
}

// A three-minute drive, kept at 20 samples a second, packs into at most 20 KB.
TEST(Ghost, AThreeMinuteRunPacksSmall) {
    gamestate::run.modecount = 2;
    gamestate::run.lvno = 0;
    app::GameOptions o;
    o.memoryStore = true;
    app::Game game(o);
    ASSERT_TRUE(game.Boot("gameplay")) << game.error();
    engine::Engine& e = game.engine();
    for (int f = 0; f < 70; ++f) e.RunFrame();
    gamemanager::instance->GetIn();
    timer::instance->timeLeft = 1000;
    // Laps of a block, steering for each corner in turn and slowing for it, as a player drives.
    engine::GameObject* car = gamemanager::instance->player.get();
    auto* controller = car->GetComponent<vehicle::CarController>();
    const Vec3 corners[] = {{5.25f, 0, -5.25f}, {94.75f, 0, -5.25f}, {94.75f, 0, -94.75f}, {5.25f, 0, -94.75f}};
    size_t next = 0;
    for (int f = 0; f < 60 * 180; ++f) {
        Vec3 at = car->transform.position();
        at.y = 0;
        if (Distance(at, corners[next]) < 9) next = (next + 1) % 4;
        Vec3 fwd = car->transform.forward();
        fwd.y = 0;
        const Vec3 to = (corners[next] - at).Normalized();
        fwd = fwd.Normalized();
        const float angle = std::atan2(fwd.z * to.x - fwd.x * to.z, fwd.Dot(to)) / engine::kDegToRad;
        const float want = Distance(at, corners[next]) < 25 ? 25.0f : 50.0f;
        engine::InputState& in = e.input();
        in.steer = std::clamp(angle / 25.0f, -1.0f, 1.0f);
        in.throttle = controller->speedKmh() < want ? 0.8f : 0.0f;
        in.brake = controller->speedKmh() > want + 8 ? 0.6f : 0.0f;
        e.RunFrame();
    }
    const track::PoseTrack& run = bestrun::instance->run();
    EXPECT_GE(run.poses.size(), 3600u);
    float driven = 0;
    for (size_t i = 1; i < run.poses.size(); ++i) driven += Distance(run.poses[i].position, run.poses[i - 1].position);
    EXPECT_GT(driven, 1000) << "the car should have driven, not stood";
    const std::string packed = track::Encode(run);
    EXPECT_LE(packed.size(), 20u * 1024u);
    std::printf("three-minute run: %zu samples, %.0f m, %zu bytes\n", run.poses.size(), driven, packed.size());
}

// The replay shows the run from its pose track through the chase, trackside and slow-motion
// shots, skips from shot to shot, and reads two samples a frame however long the run: no
// physics runs for the car and no object is made while it plays.
TEST(Replay, ShowsTheRunThroughItsShotsAtAFixedCost) {
    StuntGame g;
    ASSERT_TRUE(g.Boot(1, kLc300));
    ASSERT_TRUE(g.DriveToEnd());
    bestrun* r = g.run();
    auto count = [&] {
        size_t n = 0;
        std::function<void(const engine::GameObject&)> walk = [&](const engine::GameObject& o) {
            ++n;
            for (auto& c : o.children()) walk(*c);
        };
        for (auto& root : g.e().roots()) walk(*root);
        return n;
    };
    g.e().Find("/Canvas/WinPanel/Replay")->GetComponent<engine::Button>()->Press();
    ASSERT_TRUE(r->replaying());
    EXPECT_FALSE(g.e().Find("/Canvas/WinPanel/Next")->activeInHierarchy());
    EXPECT_TRUE(g.e().Find("/Canvas/ReplayBar")->activeSelf());
    const size_t objects = count();
    std::vector<std::string> shots;
    engine::GameObject* car = g.manager()->player.get();
    int frames = 0;
    while (r->replaying() && frames < 60 * 60) {
        g.e().RunFrame();
        ++frames;
        if (!r->replaying()) break;
        EXPECT_EQ(r->samplesRead(), 2);
        EXPECT_LE(Distance(car->transform.position(), r->run().At(r->replayClock()).position), 1e-3f);
        if (shots.empty() || shots.back() != r->shot()) shots.push_back(r->shot());
        EXPECT_EQ(count(), objects);
    }
    EXPECT_FALSE(r->replaying());
    EXPECT_TRUE(g.e().Find("/Canvas/WinPanel/Next")->activeInHierarchy());
    EXPECT_FALSE(g.e().Find("/Canvas/ReplayBar")->activeSelf());
    std::string all;
    for (auto& s : shots) all += s + ", ";
    EXPECT_NE(all.find("chase"), std::string::npos) << all;
    EXPECT_NE(all.find("jump"), std::string::npos) << all;
    // Slow motion at the jump: the replay lasts longer than the run.
    EXPECT_GT(frames / 60.0f, r->run().Duration()) << all;

    // Skip goes from shot to shot, then out.
    r->Replay();
    std::vector<float> starts;
    while (r->replaying() && starts.size() < 20) {
        starts.push_back(r->replayClock());
        r->NextShot();
    }
    EXPECT_FALSE(r->replaying());
    EXPECT_GE(starts.size(), 2u);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GT(starts[i], starts[i - 1]);
    // SHARE: the best moment (the jump, in the air) is shown and its frame asked for once, the
    // replay's bar out of the picture for that frame only.
    r->Share();
    g.e().RunFrame();
    EXPECT_TRUE(r->replaying());
    EXPECT_EQ(r->shot(), "jump");
    EXPECT_TRUE(r->run().At(r->replayClock()).airborne);
    EXPECT_FALSE(g.e().Find("/Canvas/ReplayBar")->activeSelf());
    EXPECT_TRUE(r->TakeShareRequest());
    EXPECT_FALSE(r->TakeShareRequest());
    g.e().RunFrame();
    EXPECT_TRUE(g.e().Find("/Canvas/ReplayBar")->activeSelf());
    r->ExitReplay();
    // A slow phone runs up to four game frames before it draws one: the request waits for the
    // host, the bar aside until then.
    r->Share();
    for (int i = 0; i < 4; ++i) g.e().RunFrame();
    EXPECT_FALSE(g.e().Find("/Canvas/ReplayBar")->activeSelf());
    EXPECT_TRUE(r->TakeShareRequest());
    g.e().RunFrame();
    EXPECT_TRUE(g.e().Find("/Canvas/ReplayBar")->activeSelf());
    r->ExitReplay();

    // Exit at once, the car back where it finished.
    r->Replay();
    g.e().RunFrame();
    r->ExitReplay();
    EXPECT_FALSE(r->replaying());
    EXPECT_LE(Distance(car->transform.position(), r->run().poses.back().position), 1e-3f);
}

}  // namespace
