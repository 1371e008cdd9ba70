#include <gtest/gtest.h>

#include "servers/render/renderer.h"

namespace {

// Runs `seconds` of 60 Hz frames each taking `workMs` against a 16.7 ms budget.
float Frames(render::DynamicResolution& d, double workMs, double seconds) {
    float scale = d.scale();
    for (double t = 0; t < seconds; t += 1.0 / 60) scale = d.Frame(workMs, 1000.0 / 60, 1.0 / 60);
    return scale;
}

// Two seconds of long frames step the world's scale down a tenth at a time, never under a half;
// frames with room to spare bring it back; frames near the budget, or a short hitch, change
// nothing.
TEST(DynamicResolution, StepsDownAfterTwoSecondsOfLongFramesAndBackUpWithHeadroom) {
    render::DynamicResolution d;
    EXPECT_FLOAT_EQ(Frames(d, 25, 1.9), 1.0f) << "under two seconds of long frames: full scale";
    EXPECT_NEAR(Frames(d, 25, 0.2), 0.9f, 1e-5) << "two seconds: a tenth down";
    EXPECT_NEAR(Frames(d, 25, 2.05), 0.8f, 1e-5);
    EXPECT_NEAR(Frames(d, 40, 20), 0.5f, 1e-5) << "never under a half";
    EXPECT_NEAR(Frames(d, 14, 10), 0.5f, 1e-5) << "near the budget it holds";
    // a hitch in the middle of good frames starts the count again
    Frames(d, 5, 1.5);
    d.Frame(30, 1000.0 / 60, 1.0 / 60);
    EXPECT_NEAR(Frames(d, 5, 1.5), 0.5f, 1e-5);
    EXPECT_NEAR(Frames(d, 5, 0.6), 0.6f, 1e-5) << "two unbroken seconds with room to spare: a tenth up";
    EXPECT_NEAR(Frames(d, 5, 20), 1.0f, 1e-5) << "and up to full scale, no further";
    EXPECT_FLOAT_EQ(d.Frame(-1, 16, 0.1), 1.0f) << "a nonsense timing changes nothing";
}

}  // namespace
