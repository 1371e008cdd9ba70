/*
 * Runs the showroom camera on a bare engine, one frame at a time, and checks its pitch limits,
 * position, easing, automatic turning, drag input and the loss of its target. The fixture holds
 * the engine, the pivot, the camera and the warnings logged. A test sets the orbit angles, runs
 * frames of a chosen length and compares the result with Goal() or with figures worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/garage/BD_ShowroomCamera.h"
#include "game/garage/BD_UIMobileDrag.h"
#include "core/engine.h"

namespace {

// A fresh engine with a pivot at (0, 1, 0) and the camera circling it.
class ShowroomCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.log().AddSink([this](engine::LogLevel level, const std::string& text) {
            if (level == engine::LogLevel::Warning) warnings.push_back(text);
        });
        pivot = engine.CreateObject("Pivot");
        pivot->transform.localPosition = {0, 1, 0};
        cameraObject = engine.CreateObject("Camera");
        camera = cameraObject->AddComponent<BD_ShowroomCamera>();
        // Set before the first frame runs, because a frame that finds no target switches the
        // camera off, as the last test shows.
        camera->target = pivot;
    }

    // Where the camera should sit for the angles it holds now.
    engine::Vec3 Goal() const {
        // orbitY is the pitch and orbitX the yaw. Call this after the frame, which may have
        // clamped the one and advanced the other.
        engine::Quat q = engine::Quat::Euler(camera->orbitY, camera->orbitX, 0);
        return pivot->transform.position() + q * engine::Vec3{0, 0, -camera->distance};
    }

    void ExpectAt(const engine::Vec3& want) const {
        engine::Vec3 got = cameraObject->transform.position();
        EXPECT_NEAR(got.x, want.x, 1e-3);
        EXPECT_NEAR(got.y, want.y, 1e-3);
        EXPECT_NEAR(got.z, want.z, 1e-3);
    }

    engine::Engine engine;
    std::vector<std::string> warnings;
    engine::GameObject* pivot = nullptr;
    engine::GameObject* cameraObject = nullptr;
    BD_ShowroomCamera* camera = nullptr;
};

TEST_F(ShowroomCameraTest, PitchIsWrappedOnceThenClampedEveryFrame) {
    // The pitch is held between 5 and 35. A value beyond 360 either way is first moved by one turn
    // only: 370 becomes 10, 720 becomes 360 and is cut to 35, and -365 becomes -5 and is raised to
    // 5. -350 is not past a full turn, so it goes straight to 5, not to 10.
    struct Case {
        float set, after;
    } cases[] = {{0, 5}, {20, 20}, {40, 35}, {370, 10}, {-350, 5}, {-365, 5}, {720, 35}, {-400, 5}};
    camera->orbitingNow = false;
    for (const Case& c : cases) {
        camera->orbitY = c.set;
        engine.RunFrame(1.0f / 60);
        EXPECT_FLOAT_EQ(camera->orbitY, c.after) << "set " << c.set;
    }
}

TEST_F(ShowroomCameraTest, SitsDistanceBehindThePivotFacingIt) {
    camera->smooth = false;
    camera->orbitingNow = false;
    camera->orbitY = 30;
    engine.RunFrame(1.0f / 60);
    const float rad = 30 * engine::kDegToRad;
    // With yaw 0, pitch 30 and distance 8 the camera sits 8 x 0.5 = 4 above the pivot's height of
    // 1, so at y = 5, and about 6.93 behind it.
    ExpectAt({0, 1 + 8 * std::sin(rad), -8 * std::cos(rad)});
    engine::Vec3 toPivot =
        (pivot->transform.position() - cameraObject->transform.position()).Normalized();
    engine::Vec3 forward = cameraObject->transform.forward();
    EXPECT_NEAR(forward.Dot(toPivot), 1, 1e-4);
}

TEST_F(ShowroomCameraTest, TurnsWithScaledTimeButEasesWithUnscaledTime) {
    camera->orbitY = 20;
    engine.RunFrame(1.0f / 60);
    const engine::Vec3 start = cameraObject->transform.position();
    const float yaw = camera->orbitX;

    // A zero time scale stops the turning, so the yaw must not move, while the easing still
    // receives the full 0.05 s.
    engine.timeScale = 0;
    camera->orbitY = 30;
    engine.RunFrame(0.05f);
    EXPECT_FLOAT_EQ(camera->orbitX, yaw);
    // Half of the way: t = 0.05 s x 10.
    engine::Vec3 goal = Goal();
    ExpectAt(start + (goal - start) * 0.5f);
}

TEST_F(ShowroomCameraTest, ATenthOfASecondLandsOnTheGoal) {
    camera->orbitingNow = false;
    camera->orbitX = 140;
    camera->orbitY = 25;
    // The easing step is 0.1 x 10 = 1, the whole way, so position and rotation both arrive in a
    // single frame.
    engine.RunFrame(0.1f);
    ExpectAt(Goal());
    EXPECT_LT(engine::Angle(cameraObject->transform.rotation(), engine::Quat::Euler(25, 140, 0)),
              0.01f);
}

TEST_F(ShowroomCameraTest, AutomaticTurningFollowsItsSwitch) {
    camera->ToggleAutoRotation(false);
    for (int i = 0; i < 30; ++i) engine.RunFrame(1.0f / 60);
    EXPECT_FLOAT_EQ(camera->orbitX, 0);
    camera->ToggleAutoRotation(true);
    // Sixty frames make one second, in which the yaw gains 5 degrees.
    for (int i = 0; i < 60; ++i) engine.RunFrame(1.0f / 60);
    EXPECT_NEAR(camera->orbitX, 5, 1e-3);
}

TEST_F(ShowroomCameraTest, TheDragPanelFindsTheCameraAndSwingsIt) {
    engine::GameObject* panel = engine.CreateObject("DragArea");
    auto* drag = panel->AddComponent<BD_UIMobileDrag>();
    camera->orbitY = 30;
    engine::PointerData up;
    // The panel was never handed the camera. The drag counts 0.2 degrees per unit: 50 across adds
    // 10 to the yaw, and 100 up takes 20 off the pitch, 30 to 10. No frame runs here, so automatic
    // turning cannot blur the figures.
    up.delta = {50, 100, 0};
    drag->OnDrag(up);
    EXPECT_FLOAT_EQ(camera->orbitX, 10);
    EXPECT_FLOAT_EQ(camera->orbitY, 10);
    // The end of a drag carries the same delta, which must not be applied a second time.
    drag->OnEndDrag(up);
    EXPECT_FLOAT_EQ(camera->orbitY, 10);
}

TEST_F(ShowroomCameraTest, AMissingTargetIsReportedAndTheCameraStaysOff) {
    engine.Destroy(pivot);
    engine.RunFrame(1.0f / 60);
    // An assertion that stops the test, since the next line reads the first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Camera target not found!");
    EXPECT_FALSE(camera->enabled());
    const engine::Vec3 where = cameraObject->transform.position();
    for (int i = 0; i < 5; ++i) engine.RunFrame(1.0f / 60);
    EXPECT_EQ(warnings.size(), 1u);
    // Exact equality is right here: a disabled camera must not move at all, and it must not repeat
    // its warning either.
    EXPECT_TRUE(cameraObject->transform.position() == where);
}

}  // namespace
