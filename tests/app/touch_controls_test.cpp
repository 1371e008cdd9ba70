#include <gtest/gtest.h>

#include <cmath>

#include "app/game.h"
#include "app/recorder.h"
#include "core/components.h"
#include "world/vehicle/settings.h"
#include "world/vehicle/touch_controls.h"
#include "world/character/touch_walk.h"
#include "servers/render/layout.h"

namespace {

// The gameplay scene's on-screen controls feed the same driving input as the keyboard.
class TouchControls : public ::testing::Test {
protected:
    void SetUp() override {
        app::GameOptions o;
        o.memoryStore = true;
        game = std::make_unique<app::Game>(o);
        ASSERT_TRUE(game->Boot("gameplay")) << game->error();
        e().Find("/Canvas/DrivingControls")->SetActive(true);
        e().RunFrame();
    }
    void TearDown() override { vehicle::VehicleSettings::Instance().Reset(); }
    engine::Engine& e() { return game->engine(); }
    template <class T>
    T* At(const std::string& path) {
        engine::GameObject* o = e().Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    std::unique_ptr<app::Game> game;
};

TEST_F(TouchControls, PedalsSetTheirShareWhileHeldAndGiveItBack) {
    auto* gas = At<vehicle::DrivingButton>("/Canvas/DrivingControls/Touch/Gas");
    auto* left = At<vehicle::DrivingButton>("/Canvas/DrivingControls/Touch/Left");
    ASSERT_TRUE(gas && left);
    gas->OnPointerDown({});
    left->OnPointerDown({});
    EXPECT_EQ(e().input().Drive().throttle, 1);
    EXPECT_EQ(e().input().Drive().steer, -1);
    // The keyboard's share comes and goes beside them: letting go of a key keeps the pedals.
    e().input().keys.steer = 1;
    EXPECT_EQ(e().input().Drive().steer, 0);
    e().input().keys.steer = 0;
    EXPECT_EQ(e().input().Drive().steer, -1);
    EXPECT_EQ(e().input().Drive().throttle, 1);
    gas->OnPointerDown({});  // a second finger on the same pedal
    gas->OnPointerUp({});
    EXPECT_EQ(e().input().Drive().throttle, 1) << "held until the last finger lifts";
    gas->OnPointerUp({});
    gas->OnPointerUp({});  // a release too many gives nothing back twice
    EXPECT_EQ(e().input().Drive().throttle, 0);
    EXPECT_EQ(e().input().Drive().steer, -1);
    // hiding the controls lets go of what they held
    e().Find("/Canvas/DrivingControls")->SetActive(false);
    EXPECT_EQ(e().input().Drive().steer, 0);
    EXPECT_EQ(e().input().touch.steer, 0);
}

TEST_F(TouchControls, TheSchemeChoosesThePanelAndTheWheelSpringsBack) {
    vehicle::VehicleSettings::Instance().mobileController = vehicle::MobileController::SteeringWheel;
    e().RunFrame();
    EXPECT_FALSE(e().Find("/Canvas/DrivingControls/Touch")->activeSelf());
    EXPECT_TRUE(e().Find("/Canvas/DrivingControls/Wheel")->activeSelf());
    auto* wheel = At<vehicle::SteeringWheel>("/Canvas/DrivingControls/Wheel/SteeringWheel");
    auto* gas = At<vehicle::DrivingButton>("/Canvas/DrivingControls/Wheel/Gas");
    ASSERT_TRUE(wheel && gas);
    gas->OnPointerDown({});
    engine::PointerData drag;
    drag.delta = {60, 0, 0};
    wheel->OnDrag(drag);
    EXPECT_FLOAT_EQ(e().input().Drive().steer, 0.5f);
    EXPECT_FLOAT_EQ(wheel->angle, 90) << "the drawn wheel turns with the finger";
    EXPECT_EQ(e().input().Drive().throttle, 1) << "gas and wheel at once";
    wheel->OnEndDrag(drag);
    for (int i = 0; i < 30; ++i) e().RunFrame();
    EXPECT_EQ(e().input().Drive().steer, 0);
    EXPECT_EQ(wheel->angle, 0);
    EXPECT_EQ(e().input().Drive().throttle, 1);
    // Steered from the keyboard (its eased share, as the window sets it), the drawn wheel turns
    // too, and adds nothing of its own to the steering.
    e().input().keys.steer = -0.25f;
    e().RunFrame();
    EXPECT_FLOAT_EQ(wheel->angle, -45);
    EXPECT_FLOAT_EQ(e().input().Drive().steer, -0.25f);
    EXPECT_EQ(e().input().touch.steer, 0);
    e().input().keys.steer = 0;
    e().RunFrame();
    EXPECT_EQ(wheel->angle, 0);
}

// Tilt steers from the position held when the controls appeared, scaled by the sensitivity.
TEST_F(TouchControls, TiltSteersFromItsNeutralPosition) {
    struct Case {
        bool sensor;
        float atStart, now, sensitivity, steer;
    } cases[] = {
        {false, 0.5f, 0.7f, 1, 0.5f},   // pointer, centred start: today's feel
        {false, 0.8f, 0.8f, 1, 0},      // held off-centre when driving starts: straight ahead
        {false, 0.8f, 0.6f, 2, -1},     // twice as sensitive reaches full lock sooner
        {true, -0.3f, -0.1f, 0.5f, 0.25f},  // a motion sensor's reading, half as sensitive
    };
    for (const Case& c : cases) {
        engine::InputState& in = e().input();
        vehicle::VehicleSettings::Instance().mobileController = vehicle::MobileController::Gyro;
        vehicle::VehicleSettings::Instance().steeringSensitivity = c.sensitivity;
        in.tiltSensor = c.sensor;
        (c.sensor ? in.tilt : in.pointerX) = c.atStart;
        e().Find("/Canvas/DrivingControls")->SetActive(false);
        e().Find("/Canvas/DrivingControls")->SetActive(true);
        e().RunFrame();
        (c.sensor ? in.tilt : in.pointerX) = c.now;
        e().RunFrame();
        EXPECT_NEAR(in.Drive().steer, c.steer, 1e-5) << c.sensor << " " << c.atStart << " " << c.now;
        in.tiltSensor = false;
        in.pointerX = 0.5f;
    }
    e().Find("/Canvas/DrivingControls")->SetActive(false);
    EXPECT_EQ(e().input().touch.steer, 0) << "hidden tilt gives its share back";
}

// On a touch screen the finger is no tilt: a sensor that starts late sets level with its first
// reading, and one that never answers hands the driving to the touch buttons after a second.
TEST_F(TouchControls, OnATouchScreenTiltWaitsForTheSensorOrFallsBackToTheButtons) {
    auto& settings = vehicle::VehicleSettings::Instance();
    engine::InputState& in = e().input();
    engine::GameObject* tilt = e().Find("/Canvas/DrivingControls/Tilt");
    engine::GameObject* touch = e().Find("/Canvas/DrivingControls/Touch");
    auto* gas = At<vehicle::DrivingButton>("/Canvas/DrivingControls/Tilt/Gas");
    ASSERT_TRUE(tilt && touch && gas);
    struct Case {
        const char* what;
        float sensorAfter;  // seconds until the first reading; < 0: never
        float firstReading, later, steer;
    } cases[] = {
        {"a sensor from the start", 0, -0.3f, -0.1f, 0.5f},
        {"a sensor half a second late", 0.5f, -0.59f, -0.79f, -0.5f},
        {"no sensor at all", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.Reset();
        settings.mobileController = vehicle::MobileController::Gyro;
        in.touchPointer = true;
        in.tiltSensor = c.sensorAfter == 0;
        in.tilt = c.firstReading;
        in.pointerX = 0.05f;  // the finger on GAS, far to one side
        e().Find("/Canvas/DrivingControls")->SetActive(false);
        e().Find("/Canvas/DrivingControls")->SetActive(true);
        e().RunFrame();
        gas->OnPointerDown({});
        float waited = 0;
        for (; waited < 1.5f; waited += e().unscaledDeltaTime()) {
            if (c.sensorAfter > 0 && waited >= c.sensorAfter) in.tiltSensor = true;
            e().RunFrame();
            EXPECT_NEAR(in.Drive().steer, 0, 1e-5) << "GAS alone steers nothing, at " << waited << " s";
        }
        if (c.sensorAfter >= 0) {
            EXPECT_FALSE(settings.tiltUnavailable);
            EXPECT_TRUE(tilt->activeSelf());
            in.tilt = c.later;
            e().RunFrame();
            EXPECT_NEAR(in.Drive().steer, c.steer, 1e-5) << "steers from the first reading";
        } else {
            EXPECT_TRUE(settings.tiltUnavailable);
            EXPECT_FALSE(tilt->activeSelf());
            EXPECT_TRUE(touch->activeSelf()) << "the buttons drive instead";
            EXPECT_EQ(settings.mobileController, vehicle::MobileController::Gyro) << "the choice stays";
        }
        gas->OnPointerUp({});
        in.tiltSensor = false;
    }
}

// On foot: the stick walks by the finger's way from where it came down, the rest of the screen
// turns the view, and every move turns it once even when several arrive before a frame.
TEST_F(TouchControls, TheStickWalksAndTheLookAreaTurnsTheWalker) {
    auto* stick = At<character::WalkStick>("/Canvas/OnFootControls/WalkStick");
    auto* look = At<character::LookArea>("/Canvas/OnFootControls");
    auto* knob = At<engine::Widget>("/Canvas/OnFootControls/WalkStick/Knob");
    engine::GameObject* walker = e().Find("/Walker");
    ASSERT_TRUE(stick && look && knob && walker);
    e().Find("/Canvas/DrivingControls")->SetActive(false);
    auto at = [](float x, float y) {
        engine::PointerData d;
        d.position = {x, y, 0};
        return d;
    };
    struct Case {
        float x, y, forward, strafe;
    };
    const Case cases[] = {
        {300, 260, 1, 0},        // 60 points up: past the radius, full speed ahead
        {300, 225, 0.5f, 0},     // half the radius up
        {345, 140, -0.8f, 0.6f}, // back and to the right, past the edge: clamped to it
        {303, 201, 0, 0},        // inside the dead zone: standing
    };
    stick->OnPointerDown(at(300, 200));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        stick->OnDrag(at(c.x, c.y));
        EXPECT_NEAR(e().input().walkForward, c.forward, 1e-4);
        EXPECT_NEAR(e().input().walkStrafe, c.strafe, 1e-4);
    }
    stick->OnDrag(at(300, 250));
    EXPECT_LT(knob->offset.y, 0) << "the knob rises with the finger";
    engine::Vec3 start = walker->transform.position();
    for (int i = 0; i < 30; ++i) e().RunFrame();
    engine::Vec3 moved = walker->transform.position();
    EXPECT_GT(std::hypot(moved.x - start.x, moved.z - start.z), 1.0f) << "half a second of walking";
    stick->OnPointerUp(at(300, 250));
    EXPECT_EQ(e().input().walkForward, 0);
    EXPECT_EQ(knob->offset.y, 0) << "the knob is back at rest";

    // two moves before one frame turn the walker by both, once
    engine::PointerData drag;
    drag.delta = {10, 0, 0};
    look->OnDrag(drag);
    look->OnDrag(drag);
    EXPECT_FLOAT_EQ(e().input().lookYaw, 6.0f);
    engine::Quat before = walker->transform.rotation();
    e().RunFrame();
    EXPECT_EQ(e().input().lookYaw, 0) << "the area took its turn back after the frame";
    engine::Quat after = walker->transform.rotation();
    EXPECT_NE(before.y, after.y);
    e().RunFrame();
    EXPECT_EQ(walker->transform.rotation().y, after.y) << "and it turns no further";
}

// The pause button is reachable by a press on foot (over the look area) and while driving (over
// the driving controls' frames), and the on-screen controls take the presses meant for them.
TEST_F(TouchControls, PressesReachThePauseButtonAndTheControlsInEveryState) {
    struct Case {
        const char* state;
        bool driving;
        std::vector<std::string> reach;
    };
    const Case cases[] = {
        {"on foot", false, {"/Canvas/Hud/Pause", "/Canvas/OnFootControls/WalkStick"}},
        {"driving", true, {"/Canvas/Hud/Pause", "/Canvas/DrivingControls/GetOut"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        e().Find("/Canvas/DrivingControls")->SetActive(c.driving);
        e().Find("/Canvas/OnFootControls")->SetActive(!c.driving);
        auto items = render::LayoutWidgets(e(), 1280, 720);
        for (const std::string& path : c.reach) {
            const render::UiItem* item = nullptr;
            for (auto& i : items)
                if (i.widget && i.widget->gameObject().Path() == path) item = &i;
            ASSERT_TRUE(item) << path << " is not laid out";
            render::PointerTarget t = render::HitTest(items, item->rect.x + item->rect.w / 2,
                                                      item->rect.y + item->rect.h / 2);
            engine::GameObject* got = t.button ? &t.button->gameObject()
                                      : t.hold ? &t.hold->gameObject()
                                      : t.drag ? &t.drag->gameObject()
                                               : nullptr;
            EXPECT_EQ(got ? got->Path() : "nothing", path);
        }
    }
}

}  // namespace

namespace {

// Out of sight (a page hidden, a window minimised, a phone held upright) a level in play goes to
// its pause panel as its pause button leads to, standing still; one behind a panel already (the
// pause panel, a won or failed level) is left as it is.
TEST_F(TouchControls, OutOfSightALevelInPlayPausesOnceAndAWonOneStaysWon) {
    engine::GameObject* pause = e().Find("/Canvas/PausePanel");
    engine::GameObject* win = e().Find("/Canvas/WinPanel");
    ASSERT_TRUE(pause && win);
    EXPECT_EQ(app::PauseForAbsence(e()), "call gamemanager.puse");
    EXPECT_TRUE(pause->activeSelf());
    EXPECT_EQ(e().timeScale, 0) << "the world stands still behind the panel";
    EXPECT_EQ(app::PauseForAbsence(e()), "") << "already paused: nothing more";
    At<engine::Button>("/Canvas/PausePanel/Resume")->Press();
    ASSERT_FALSE(pause->activeSelf());
    win->SetActive(true);
    EXPECT_EQ(app::PauseForAbsence(e()), "");
    EXPECT_FALSE(pause->activeSelf()) << "a won level keeps its win panel, with no pause over it";
}

}  // namespace
