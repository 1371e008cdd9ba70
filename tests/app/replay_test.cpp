#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/game.h"
#include "app/recorder.h"
#include "app/scenario.h"
#include "platform/engine/components.h"
#include "tests/support/temp_dir.h"

namespace {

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
    app::GameOptions options;
    options.memoryStore = true;
    options.seed = 7;

    Outcome played;
    {
        app::Game game(options);
        ASSERT_TRUE(game.Boot("gameplay")) << game.error();
        engine::Engine& e = game.engine();
        app::Recorder rec;
        ASSERT_TRUE(rec.Open(path, options.seed, "gameplay"));
        long frames = 0;
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) {
                rec.BeforeFrame(e.input());
                e.RunFrame();
                rec.AfterFrame();
                ++frames;
            }
        };
        run(70);
        e.input().walkStrafe = 1;
        run(40);
        e.input().walkStrafe = 0;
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
        played = Read(e, frames);
    }
    ASSERT_GT(engine::Distance(played.car, {0, 0, 0}), 1.0f);

    app::Scenario s;
    std::vector<std::string> errors;
    ASSERT_TRUE(app::LoadScenario(path, s, errors)) << (errors.empty() ? "" : errors[0]);
    Outcome replayed;
    std::ostringstream out;
    app::RunResult r = app::RunScenario(s, options, out, false, [&](engine::Engine& e) {
        replayed = Read(e, replayed.frames + 1);
    });
    EXPECT_EQ(r.ExitCode(), 0) << out.str();
    EXPECT_EQ(replayed.frames, played.frames);
    EXPECT_EQ(replayed.car.x, played.car.x);
    EXPECT_EQ(replayed.car.y, played.car.y);
    EXPECT_EQ(replayed.car.z, played.car.z);
    EXPECT_EQ(replayed.walker.z, played.walker.z);
}

}  // namespace
