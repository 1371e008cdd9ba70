#include <gtest/gtest.h>

#include "app/game.h"
#include "platform/engine/components.h"
#include "platform/vehicle/settings.h"
#include "platform/vehicle/touch_controls.h"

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

}  // namespace
