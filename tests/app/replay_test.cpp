#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/recorder.h"
#include "app/scenario.h"
#include "core/components.h"
#include "world/vehicle/car_controller.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/consent.h"
#include "tests/support/temp_dir.h"

namespace {

// Frames as the window's host runs them while it records: each frame's input is written first.
struct RecordingRun {
    engine::Engine& e;
    app::Recorder& rec;
    // Adds up over all calls of the same run object, so at the end it is the session's total,
    // which the replay's own count must equal.
    long frames = 0;
    void operator()(int n) {
        for (int i = 0; i < n; ++i) {
            // The order matters: the input is written down before RunFrame uses it, so a value set
            // between two calls of run belongs to the next frame in the recording as well.
            rec.BeforeFrame(e.input());
            e.RunFrame();
            rec.AfterFrame();
            ++frames;
        }
    }
};

// A session and its replay run with the same seed, on a store in memory.
app::GameOptions SessionOptions(unsigned seed) {
    app::GameOptions options;
    options.memoryStore = true;
    options.seed = seed;
    return options;
}

// Replays the recording at `path` headless; `replayed` is read after every frame, so it holds
// the last frame's state and the number of frames run.
template <class State>
void Replay(const std::string& path, const app::GameOptions& options,
            State (*read)(engine::Engine&, long), State& replayed) {
    app::Scenario s;
    std::vector<std::string> errors;
    // A failed ASSERT only leaves this function, which is why callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. The check for an empty list keeps errors[0] from being read when
    // there is none.
    ASSERT_TRUE(app::LoadScenario(path, s, errors)) << (errors.empty() ? "" : errors[0]);
    std::ostringstream out;
    app::RunResult r = app::RunScenario(s, options, out, false, [&](engine::Engine& e) {
        // The whole state is replaced each frame and its old count feeds the new one: it starts at
        // 0, the first call passes 1, and after 562 frames it holds 562.
        replayed = read(e, replayed.frames + 1);
    });
    EXPECT_EQ(r.ExitCode(), 0) << out.str();
}

// The player walks up to the car in the gameplay scene and gets in with the enter button.
template <class Run>
bool WalkUpAndGetIn(engine::Engine& e, app::Recorder& rec, Run&& run) {
    run(70);
    e.input().walkForward = 1;
    run(36);
    e.input().walkForward = 0;
    run(2);
    engine::GameObject* enter = e.Find("/Canvas/EnterButton");
    auto* button = enter ? enter->GetComponent<engine::Button>() : nullptr;
    if (!button || !button->Press()) return false;
    rec.Event("press /Canvas/EnterButton");
    return true;
}

// Replayed, a place is the very same float for float.
void ExpectSamePlace(const engine::Vec3& replayed, const engine::Vec3& played) {
    EXPECT_EQ(replayed.x, played.x);
    EXPECT_EQ(replayed.y, played.y);
    EXPECT_EQ(replayed.z, played.z);
}

struct Outcome {
    engine::Vec3 car;
    engine::Vec3 walker;
    long frames = 0;
};

// Looks for the walker beneath the car, where he is expected once he has got in. If he is not
// there the position is a default Vec3, so the reader also works for the frames before he enters.
Outcome Read(engine::Engine& e, long frames) {
    return {e.Find("/Cars/torvane")->transform.position(),
            e.Find("/Cars/torvane/Walker") ? e.Find("/Cars/torvane/Walker")->transform.position() : engine::Vec3{},
            frames};
}

// A player's session in the gameplay scene as the window feeds it (walk up to the car, press the
// enter button, drive with changing throttle and steering), recorded and replayed headless: the
// replay ends with the car exactly where the session left it.
TEST(Replay, ARecordedDriveReplaysToTheSameResult) {
    test_support::TempDir dir("citydrive-replay");
    std::string path = dir.path() + "/drive.scn";
    const app::GameOptions options = SessionOptions(7);

    Outcome played;
    {
        app::Game game(options);
        ASSERT_TRUE(game.Boot("gameplay")) << game.error();
        engine::Engine& e = game.engine();
        app::Recorder rec;
        ASSERT_TRUE(rec.Open(path, options.seed, "gameplay"));
        RecordingRun run{e, rec};
        ASSERT_TRUE(WalkUpAndGetIn(e, rec, run)) << "the walker did not reach the car's entry volume";
        const float inputs[][3] = {{1, 0, 0}, {1, 0.35f, 0}, {0.6f, -0.2f, 0}, {0, 0, 1}, {1, 0.8f, 0}};
        for (auto& in : inputs) {
            e.input().throttle = in[0];
            e.input().steer = in[1];
            e.input().brake = in[2];
            run(90);
        }
        rec.Close();
        played = Read(e, run.frames);
    }
    ASSERT_GT(engine::Distance(played.car, {0, 0, 0}), 1.0f);

    Outcome replayed;
    ASSERT_NO_FATAL_FAILURE(Replay(path, options, &Read, replayed));
    EXPECT_EQ(replayed.frames, played.frames);
    ExpectSamePlace(replayed.car, played.car);
    EXPECT_EQ(replayed.walker.z, played.walker.z);
}

struct Session {
    std::string scene;
    engine::Vec3 walker;
    engine::Quat walkerTurn, viewTurn;
    float timeScale = 0;
    bool consentAsked = false, adsAllowed = false;
    long frames = 0;
};

Session ReadSession(engine::Engine& e, long frames) {
    Session s;
    s.scene = e.activeScene();
    // Called after each replayed frame, also during the menus, so an object or service that is
    // missing leaves its fields at their defaults instead of failing.
    if (engine::GameObject* w = e.Find("/Walker")) {
        s.walker = w->transform.position();
        s.walkerTurn = w->transform.rotation();
        if (engine::GameObject* head = e.Find("/Walker/Head")) s.viewTurn = head->transform.rotation();
    }
    s.timeScale = e.timeScale;
    if (auto* consent = e.service<sdk::ConsentService>()) {
        s.consentAsked = consent->status() != sdk::ConsentStatus::Unknown;
        s.adsAllowed = consent->CanRequestAds();
    }
    s.frames = frames;
    return s;
}

// A session from the start, as the window records it: the player answers the consent form, goes
// through the menu to free roam, looks around with the mouse, pauses with the pause key, walks
// into the pause (nothing moves), resumes and walks on. The replay ends in the same state.
TEST(Replay, ASessionWithPauseLookAndConsentReplaysToTheSameState) {
    test_support::TempDir dir("citydrive-replay-session");
    std::string path = dir.path() + "/session.scn";
    const app::GameOptions options = SessionOptions(11);

    Session played;
    engine::Vec3 pausedAt;
    {
        app::Game game(options);
        ASSERT_TRUE(game.Boot()) << game.error();
        engine::Engine& e = game.engine();
        auto* consent = e.service<sdk::ConsentService>();
        ASSERT_TRUE(consent);
        // The settings are read, changed in one field and written back, so the others keep their
        // values.
        sdk::ConsentSettings cs = consent->settings();
        cs.playerAnswers = true;
        consent->SetSettings(cs);
        app::Recorder rec;
        ASSERT_TRUE(rec.Open(path, options.seed));
        rec.Event("consent ask");
        RecordingRun run{e, rec};
        // Tests the condition before each frame, so it runs no frame if it already holds, and once
        // more after the last one, so success on frame `most` still counts.
        auto runUntil = [&](const std::function<bool()>& done, int most) {
            for (int i = 0; i < most && !done(); ++i) run(1);
            return done();
        };
        // The event is written only after the press has worked. The ASSERT leaves just the lambda,
        // so callers check for a fatal failure themselves.
        auto press = [&](const std::string& p) {
            engine::GameObject* o = e.Find(p);
            auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
            ASSERT_TRUE(b && b->Press()) << p;
            rec.Event("press " + p);
        };
        ASSERT_TRUE(runUntil([&] { return consent->IsFormShowing(); }, 900)) << "no consent form";
        // The returned text doubles as the command to record; checking it first keeps any other
        // text out of the recording.
        std::string answer = app::AnswerConsent(e, true);
        ASSERT_EQ(answer, "consent answer given");
        rec.Event(answer);
        ASSERT_TRUE(runUntil([&] { return e.activeScene() == "mainmenu"; }, 900));
        run(200);
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/MainMenuPanel/Play"));
        run(40);
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/CarSelection/Next"));
        run(10);
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/ModeSelection/Free"));
        auto* ads = e.service<sdk::AdService>();
        // Either the scene or a full-screen ad may come first, so the wait ends on both. An ad
        // that gets closed is recorded, and then the scene is waited for again.
        ASSERT_TRUE(runUntil([&] { return e.activeScene() == "gameplay" || (ads && ads->FullScreenAdOnScreen()); }, 600));
        if (ads && ads->FullScreenAdOnScreen() && ads->CloseFullScreen()) rec.Event("ads close");
        ASSERT_TRUE(runUntil([&] { return e.activeScene() == "gameplay"; }, 600));
        run(80);
        e.input().lookYaw = 2.5f;
        run(30);
        e.input().lookYaw = 0;
        e.input().lookPitch = -1;
        run(10);
        e.input().lookPitch = 0;
        // Strafing stays on through the pause, so a walker who stands still shows that the pause
        // holds him and not a lack of input.
        e.input().walkStrafe = 1;
        run(20);
        std::string pause = app::PauseGame(e);
        ASSERT_EQ(pause, "call gamemanager.puse");
        rec.Event(pause);
        run(2);
        // Taken two frames after the pause, so movement in those frames does not count against it.
        pausedAt = e.Find("/Walker")->transform.position();
        run(30);
        EXPECT_EQ(e.Find("/Walker")->transform.position().x, pausedAt.x) << "paused, the walker stands";
        e.input().walkStrafe = 0;
        run(1);
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/PausePanel/Resume"));
        e.input().walkForward = 1;
        run(40);
        e.input().walkForward = 0;
        run(5);
        rec.Close();
        played = ReadSession(e, run.frames);
    }
    // These checks are on the live session: without them a session stuck in a menu could match its
    // replay and pass.
    ASSERT_EQ(played.scene, "gameplay");
    EXPECT_TRUE(played.consentAsked);
    EXPECT_TRUE(played.adsAllowed) << "the player consented";
    EXPECT_GT(engine::Distance(played.walker, pausedAt), 0.5f) << "the walker walked on after the pause";

    Session replayed;
    ASSERT_NO_FATAL_FAILURE(Replay(path, options, &ReadSession, replayed));
    EXPECT_EQ(replayed.frames, played.frames);
    EXPECT_EQ(replayed.scene, played.scene);
    EXPECT_EQ(replayed.walker.x, played.walker.x);
    EXPECT_EQ(replayed.walker.z, played.walker.z);
    EXPECT_EQ(replayed.walkerTurn.y, played.walkerTurn.y);
    EXPECT_EQ(replayed.walkerTurn.w, played.walkerTurn.w);
    EXPECT_EQ(replayed.viewTurn.x, played.viewTurn.x);
    EXPECT_EQ(replayed.timeScale, played.timeScale);
    EXPECT_EQ(replayed.consentAsked, played.consentAsked);
    EXPECT_EQ(replayed.adsAllowed, played.adsAllowed);
}

// What one frame's controls were, as the car and the walker saw them.
struct Controls {
    engine::CarControl car;
    float lookYaw, lookPitch, walkForward, walkStrafe;
    bool operator==(const Controls&) const = default;
};
Controls ControlsOf(const engine::InputState& in) {
    return {in.Drive(), in.lookYaw, in.lookPitch, in.walkForward, in.walkStrafe};
}
void PrintTo(const Controls& c, std::ostream* os) {
    *os << "drive " << c.car.throttle << " " << c.car.steer << " " << c.car.brake << ", handbrake " << c.car.handbrake
        << ", recover " << c.car.recover << ", look " << c.lookYaw << " " << c.lookPitch << ", walk " << c.walkForward
        << " " << c.walkStrafe;
}

// key -> value of a save on disk, to compare two saves.
std::map<std::string, std::string> SaveOnDisk(const std::string& path) {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, coalesce(ival, sval) FROM kv", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            rows[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The controls the window feeds, each changed alone (the brake with nothing else, the flip-back key
// with nothing else), looks faster than half a turn a frame as a quick mouse drag gives, and a
// session ended with the quit button: the recording replays, every frame seeing the controls the
// session's frame saw, and leaves the same save.
TEST(Replay, EachControlAloneAQuickLookAndTheQuitReplayToTheSameSave) {
    test_support::TempDir dir("citydrive-replay-controls");
    const std::string path = dir.path() + "/controls.scn";
    app::GameOptions options = SessionOptions(5);
    options.memoryStore = false;
    options.dataDir = dir.path() + "/played";

    std::vector<Controls> played;
    {
        app::Game game(options);
        ASSERT_TRUE(game.Boot("gameplay")) << game.error();
        engine::Engine& e = game.engine();
        app::Recorder rec;
        ASSERT_TRUE(rec.Open(path, options.seed, "gameplay"));
        auto run = [&](int n) {
            for (int i = 0; i < n && !e.quitRequested(); ++i) {
                rec.BeforeFrame(e.input());
                e.RunFrame();
                rec.AfterFrame();
                played.push_back(ControlsOf(e.input()));
            }
        };
        auto press = [&](const std::string& p) {
            engine::GameObject* o = e.Find(p);
            auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
            ASSERT_TRUE(b && b->Press()) << p;
            rec.Event("press " + p);
        };
        ASSERT_TRUE(WalkUpAndGetIn(e, rec, run)) << "the walker did not reach the car's entry volume";
        e.input().lookYaw = 220;
        run(2);
        e.input().lookYaw = -190;
        e.input().lookPitch = 185;
        run(1);
        e.input().lookYaw = e.input().lookPitch = 0;
        // One field at a time, each change alone.
        const std::function<void(engine::InputState&)> steps[] = {
            [](engine::InputState& in) { in.throttle = 1; },   [](engine::InputState& in) { in.steer = 0.5f; },
            [](engine::InputState& in) { in.throttle = 0; },   [](engine::InputState& in) { in.brake = 1; },
            [](engine::InputState& in) { in.brake = 0; },      [](engine::InputState& in) { in.steer = 0; },
            [](engine::InputState& in) { in.recover = true; }, [](engine::InputState& in) { in.recover = false; },
            [](engine::InputState& in) { in.keys.brake = 1; }, [](engine::InputState& in) { in.keys.brake = 0; },
            [](engine::InputState& in) { in.keys.handbrake = true; }, [](engine::InputState& in) { in.keys.handbrake = false; },
        };
        for (auto& step : steps) {
            step(e.input());
            run(30);
        }
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/Hud/Pause"));
        run(2);
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/PausePanel/Home"));
        auto* ads = e.service<sdk::AdService>();
        for (int i = 0; i < 900 && e.activeScene() != "mainmenu"; ++i) {
            if (ads && ads->FullScreenAdOnScreen() && ads->CloseFullScreen()) rec.Event("ads close");
            run(1);
        }
        ASSERT_EQ(e.activeScene(), "mainmenu");
        run(30);
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/MainMenuPanel/Quit"));
        run(5);
        ASSERT_NO_FATAL_FAILURE(press("/Canvas/QuitPanel/Yes"));
        ASSERT_TRUE(e.quitRequested());
        // As the window's loop, which runs no step once the game has quit.
        run(1);
        rec.Close();
    }

    std::vector<Controls> replayed;
    {
        app::Scenario s;
        std::vector<std::string> errors;
        ASSERT_TRUE(app::LoadScenario(path, s, errors)) << (errors.empty() ? "" : errors[0]);
        app::GameOptions replay = options;
        replay.dataDir = dir.path() + "/replayed";
        std::ostringstream out;
        app::RunResult r = app::RunScenario(s, replay, out, false,
                                            [&](engine::Engine& e) { replayed.push_back(ControlsOf(e.input())); });
        EXPECT_EQ(r.ExitCode(), 0) << out.str();
    }
    ASSERT_EQ(replayed.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(replayed[i], played[i]) << "frame " << i + 1;
    const auto save = SaveOnDisk(dir.path() + "/played/save.db");
    EXPECT_FALSE(save.empty());
    EXPECT_EQ(SaveOnDisk(dir.path() + "/replayed/save.db"), save);
}

// Where the driven car is at the end of a session, and how it lies and moves.
struct CarState {
    engine::Vec3 at;
    engine::Quat turn;
    float speed = 0;
    long frames = 0;
};
CarState ReadCar(engine::Engine& e, long frames) {
    engine::GameObject* car = e.Find("/Cars/torvane");
    auto* c = car ? car->GetComponent<vehicle::CarController>() : nullptr;
    return {car ? car->transform.position() : engine::Vec3{}, car ? car->transform.rotation() : engine::Quat{},
            c ? c->speed : 0, frames};
}

using SetControl = void (*)(engine::CarControl&);
// One field of the car's control record changed alone after a lead-in that sets the others.
struct FieldChange {
    const char* field;
    struct Lead {
        SetControl set;
        int frames;
    } lead[2];
    SetControl change;
    int frames;
    // What the change does to the car, against the same session without it.
    const char* effect;
    bool (*shows)(const CarState& with, const CarState& without);
};

// How far `to` faces to the right of `from`, degrees about the vertical.
float TurnedRight(const engine::Quat& from, const engine::Quat& to) {
    engine::Vec3 a = from * engine::Vec3{0, 0, 1}, b = to * engine::Vec3{0, 0, 1};
    return std::atan2(a.z * b.x - a.x * b.z, a.x * b.x + a.z * b.z) / engine::kDegToRad;
}

// The session: walk to the car and get in, hold the lead-in on the keyboard's share, then (when
// `changed`) make the one change, as the window's keys would, recording it all when `rec` is set.
CarState DriveSession(const app::GameOptions& options, const FieldChange& row, bool changed,
                      const std::string& recording) {
    app::Game game(options);
    EXPECT_TRUE(game.Boot("gameplay")) << game.error();
    engine::Engine& e = game.engine();
    app::Recorder rec;
    if (!recording.empty()) {
        EXPECT_TRUE(rec.Open(recording, options.seed, "gameplay"));
    }
    RecordingRun run{e, rec};
    EXPECT_TRUE(WalkUpAndGetIn(e, rec, run)) << "the walker did not reach the car's entry volume";
    for (const FieldChange::Lead& lead : row.lead) {
        if (lead.set) lead.set(e.input().keys);
        run(lead.frames);
    }
    if (changed) row.change(e.input().keys);
    run(row.frames);
    rec.Close();
    return ReadCar(e, run.frames);
}

// Each field of the car's control record, changed alone, reaches the car in the recording: the
// replay leaves the car exactly where, how turned and how fast the session left it, and the
// change made a difference to the car (against the same session without it).
TEST(Replay, EachFieldOfTheCarControlChangedAloneReplaysOnTheCar) {
    const FieldChange rows[] = {
        {"throttle", {{nullptr, 10}, {nullptr, 0}}, [](engine::CarControl& c) { c.throttle = 1; }, 90,
         "the car drives off", [](const CarState& w, const CarState& wo) { return w.speed > wo.speed + 10; }},
        {"steer", {{[](engine::CarControl& c) { c.throttle = 1; }, 60}, {nullptr, 0}},
         [](engine::CarControl& c) { c.steer = -0.7f; }, 60,
         "the car turns left",
         [](const CarState& w, const CarState& wo) { return TurnedRight(wo.turn, w.turn) < -10; }},
        // Up to speed, then off the throttle: braking against coasting.
        {"brake", {{[](engine::CarControl& c) { c.throttle = 1; }, 90}, {[](engine::CarControl& c) { c.throttle = 0; }, 2}},
         [](engine::CarControl& c) { c.brake = 1; }, 40,
         "the car slows", [](const CarState& w, const CarState& wo) { return w.speed < wo.speed - 10; }},
        {"handbrake", {{[](engine::CarControl& c) { c.throttle = 1; }, 90}, {nullptr, 0}},
         [](engine::CarControl& c) { c.handbrake = true; }, 45, "the car slows",
         [](const CarState& w, const CarState& wo) { return w.speed < wo.speed - 5; }},
        // Held by its handbrake, the car strands (trying to move, getting nowhere); the flip-back
        // key then puts it back on its wheels, from above where it stands.
        {"recover", {{[](engine::CarControl& c) { c.throttle = 0.2f, c.handbrake = true; }, 330}, {nullptr, 0}},
         [](engine::CarControl& c) { c.recover = true; }, 5, "the car is put back",
         [](const CarState& w, const CarState& wo) { return engine::Distance(w.at, wo.at) > 0.5f; }},
    };
    test_support::TempDir dir("citydrive-replay-fields");
    const app::GameOptions options = SessionOptions(9);
    for (const FieldChange& row : rows) {
        SCOPED_TRACE(row.field);
        const std::string path = dir.path() + "/" + row.field + ".scn";
        const CarState played = DriveSession(options, row, true, path);
        const CarState without = DriveSession(options, row, false, "");
        EXPECT_TRUE(row.shows(played, without))
            << "expected: " << row.effect << "; with the change " << played.speed << " km/h, height " << played.at.y
            << ", turned " << TurnedRight(without.turn, played.turn) << " degrees right; without " << without.speed
            << " km/h, height " << without.at.y;

        CarState replayed;
        ASSERT_NO_FATAL_FAILURE(Replay(path, options, &ReadCar, replayed));
        EXPECT_EQ(replayed.frames, played.frames);
        ExpectSamePlace(replayed.at, played.at);
        EXPECT_EQ(replayed.turn.y, played.turn.y);
        EXPECT_EQ(replayed.turn.w, played.turn.w);
        EXPECT_EQ(replayed.speed, played.speed);
    }
}

}  // namespace
