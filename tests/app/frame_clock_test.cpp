#include "app/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double kStep = 1.0 / 60;

// Drawn frames of the given lengths, over and over for a minute of the clock: the steps run keep
// game time with the clock up to four steps a frame; beyond that the rest is dropped.
TEST(FrameClock, GameTimeKeepsUpWithTheClockUpToFourStepsAFrame) {
    struct Case {
        const char* name;
        std::vector<double> frames;  // seconds each, repeated
        double gameShare;            // game time per second of the clock
        int mostSteps;               // the most steps one frame runs
        bool drops;
    };
    const Case cases[] = {
        {"a 60 Hz display", {1.0 / 60}, 1.0, 1, false},
        {"jitter around 60 Hz", {0.0160, 0.0173, 0.0165, 0.0169}, 1.0, 2, false},
        {"40 ms frames", {0.040}, 1.0, 3, false},
        // six steps owed by the long frame, four run: two dropped each time
        {"a 100 ms frame now and then", {kStep, kStep, kStep, 0.100}, 7 * kStep / (3 * kStep + 0.100), 4, true},
        {"a machine far too slow", {0.200}, 4 * kStep / 0.200, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::FrameClock clock;
        double wall = 0;
        long steps = 0;
        int most = 0;
        for (size_t i = 0; wall < 60; ++i) {
            double dt = c.frames[i % c.frames.size()];
            wall += dt;
            int n = clock.Advance(dt, kStep);
            EXPECT_LE(n, app::FrameClock::kMaxStepsPerFrame);
            most = std::max(most, n);
            steps += n;
        }
        EXPECT_NEAR(static_cast<double>(steps) * kStep / wall, c.gameShare, 0.005);
        EXPECT_EQ(most, c.mostSteps);
        EXPECT_EQ(clock.dropped() > 0, c.drops);
        EXPECT_EQ(clock.steps(), steps);
    }
}

}  // namespace
