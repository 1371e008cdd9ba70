#include "servers/render/occlusion.h"

#include <gtest/gtest.h>

#include "core/math.h"

namespace {

using engine::Vec3;
using render::Mat4;
using render::OcclusionBuffer;

// A camera 2 m up at the origin looking north (+z), as a driver sees the street.
Mat4 StreetView() {
    return render::ProjectionMatrix(60, 16.0f / 9, 0.1f, 500) * render::ViewMatrix({0, 2, 0}, engine::Quat{});
}

// Two buildings 10 m tall, 30 m ahead, with a 6 m gap between them: behind either, something is left out;
// seen through the gap, or peeking over a roof, or nearer than the fronts, it is drawn.
TEST(Occlusion, LeavesOutOnlyWhatTheSolidsHideWholly) {
    OcclusionBuffer buffer;
    buffer.Begin(StreetView(), {0, 2, 0}, 500);
    const Mat4 world;
    buffer.AddSolid(world, {-40, 0, 30}, {-3, 10, 50});
    buffer.AddSolid(world, {3, 0, 30}, {40, 10, 50});
    ASSERT_FALSE(buffer.empty());
    struct Case {
        const char* what;
        Vec3 lo, hi;
        bool hidden;
    } cases[] = {
        {"a car behind the left building", {-12, 0, 60}, {-10, 1.5f, 64}, true},
        {"a lamp behind the right building", {15, 0, 55}, {15.2f, 6, 55.2f}, true},
        {"a car seen through the gap", {-1, 0, 60}, {1, 1.5f, 64}, false},
        {"a car straddling the gap's edge", {-4, 0, 60}, {-2, 1.5f, 64}, false},
        {"a tower over the roof behind", {-20, 0, 80}, {-10, 60, 90}, false},
        {"a car in front of the buildings", {-12, 0, 20}, {-10, 1.5f, 24}, false},
        {"a car within the building's depth", {-12, 0, 28}, {-10, 1.5f, 35}, false},
        {"a box round the camera", {-1, 0, -1}, {1, 3, 1}, false},
        {"a car behind the camera", {-1, 0, -30}, {1, 1.5f, -26}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(buffer.Hidden(c.lo, c.hi), c.hidden) << c.what;

    // Nothing added: nothing is hidden.
    OcclusionBuffer none;
    none.Begin(StreetView(), {0, 2, 0}, 500);
    EXPECT_FALSE(none.Hidden({-12, 0, 60}, {-10, 1.5f, 64}));
}

// A solid reaching past the camera's side (a wall the car drives along) still hides what lies
// behind its far part, and one placed by a model matrix is placed by it.
TEST(Occlusion, SolidsCutByTheNearPlaneAndPlacedByTheirModelStillHide) {
    OcclusionBuffer buffer;
    buffer.Begin(StreetView(), {0, 2, 0}, 500);
    buffer.AddSolid(Mat4{}, {-6, 0, -20}, {-4, 30, 200});
    EXPECT_TRUE(buffer.Hidden({-30, 0, 40}, {-20, 3, 50})) << "behind the wall on the left";
    EXPECT_FALSE(buffer.Hidden({-1, 0, 40}, {1, 3, 50})) << "on the road ahead";
    // A unit box scaled and moved into the gap on the right.
    Mat4 model = render::ModelMatrix({10, 10, 40}, engine::Quat{}, {8, 20, 4});
    buffer.AddSolid(model, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(buffer.Hidden({10, 1, 60}, {12, 3, 62}));
}

// The sky goes where no solid stands in front: above the roofs, through the gap, and never
// under its floor line; with no solids, one rectangle from the line up.
TEST(Occlusion, TheSkyStopsAtTheRoofsAndTheFloorLine) {
    float rects[OcclusionBuffer::kSkyRects * 4];
    OcclusionBuffer open;
    open.Begin(StreetView(), {0, 2, 0}, 500);
    ASSERT_EQ(open.SkyRects(-0.1f, 0, rects), 1);
    EXPECT_FLOAT_EQ(rects[0], -1);
    EXPECT_FLOAT_EQ(rects[1], -0.1f);
    EXPECT_FLOAT_EQ(rects[2], 1);
    EXPECT_FLOAT_EQ(rects[3], 1);

    OcclusionBuffer buffer;
    buffer.Begin(StreetView(), {0, 2, 0}, 500);
    buffer.AddSolid(Mat4{}, {-40, 0, 30}, {-3, 10, 50});
    buffer.AddSolid(Mat4{}, {3, 0, 30}, {40, 10, 50});
    const int n = buffer.SkyRects(-0.1f, 0, rects);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, OcclusionBuffer::kSkyRects);
    auto skyAt = [&](float x, float y) {
        for (int i = 0; i < n; ++i)
            if (x >= rects[i * 4] && x <= rects[i * 4 + 2] && y >= rects[i * 4 + 1] && y <= rects[i * 4 + 3])
                return true;
        return false;
    };
    // The fronts' top edge, 8 m over the eye at 30 m, is 0.46 up the screen.
    EXPECT_TRUE(skyAt(0, 0.0f)) << "through the gap";
    EXPECT_TRUE(skyAt(-0.8f, 0.6f)) << "above the left roof";
    EXPECT_TRUE(skyAt(0.8f, 0.6f)) << "above the right roof";
    EXPECT_FALSE(skyAt(-0.8f, 0.3f)) << "in front of the left building";
    EXPECT_FALSE(skyAt(0.8f, 0.3f)) << "in front of the right building";
    EXPECT_FALSE(skyAt(-0.8f, -0.05f)) << "at the foot of the left building";
    EXPECT_FALSE(skyAt(0, -0.2f)) << "under the floor line";
}

}  // namespace
