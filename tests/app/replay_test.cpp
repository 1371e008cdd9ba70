#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/recorder.h"
#include "app/scenario.h"
#include "core/components.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/consent.h"
#include "tests/support/temp_dir.h"

namespace {

// Frames as the window's host runs them while it records: each frame's input is written first.
struct RecordingRun {
    engine::Engine& e;
    app::Recorder& rec;
    long frames = 0;
    void operator()(int n) {
        for (int i = 0; i < n; ++i) {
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
    ASSERT_TRUE(app::LoadScenario(path, s, errors)) << (errors.empty() ? "" : errors[0]);
    std::ostringstream out;
    app::RunResult r = app::RunScenario(s, options, out, false, [&](engine::Engine& e) {
        replayed = read(e, replayed.frames + 1);
    });
    EXPECT_EQ(r.ExitCode(), 0) << out.str();
}

struct Outcome {
    engine::Vec3 car;
    engine::Vec3 walker;
    long frames = 0;
};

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
        run(70);
        e.input().walkForward = 1;
        run(36);
        e.input().walkForward = 0;
        run(2);
        auto* enter = e.Find("/Canvas/EnterButton")->GetComponent<engine::Button>();
        ASSERT_TRUE(enter->Press()) << "the walker did not reach the car's entry volume";
        rec.Event("press /Canvas/EnterButton");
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
    EXPECT_EQ(replayed.car.x, played.car.x);
    EXPECT_EQ(replayed.car.y, played.car.y);
    EXPECT_EQ(replayed.car.z, played.car.z);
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
        sdk::ConsentSettings cs = consent->settings();
        cs.playerAnswers = true;
        consent->SetSettings(cs);
        app::Recorder rec;
        ASSERT_TRUE(rec.Open(path, options.seed));
        rec.Event("consent ask");
        RecordingRun run{e, rec};
        auto runUntil = [&](const std::function<bool()>& done, int most) {
            for (int i = 0; i < most && !done(); ++i) run(1);
            return done();
        };
        auto press = [&](const std::string& p) {
            engine::GameObject* o = e.Find(p);
            auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
            ASSERT_TRUE(b && b->Press()) << p;
            rec.Event("press " + p);
        };
        ASSERT_TRUE(runUntil([&] { return consent->IsFormShowing(); }, 900)) << "no consent form";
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
        e.input().walkStrafe = 1;
        run(20);
        std::string pause = app::PauseGame(e);
        ASSERT_EQ(pause, "call gamemanager.puse");
        rec.Event(pause);
        run(2);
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

}  // namespace
