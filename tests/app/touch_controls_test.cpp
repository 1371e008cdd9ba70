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
    EXPECT_EQ(e().input().throttle, 1);
    EXPECT_EQ(e().input().steer, -1);
    gas->OnPointerUp({});
    gas->OnPointerUp({});  // a second release gives nothing back twice
    EXPECT_EQ(e().input().throttle, 0);
    EXPECT_EQ(e().input().steer, -1);
    // hiding the controls lets go of what they held
    e().Find("/Canvas/DrivingControls")->SetActive(false);
    EXPECT_EQ(e().input().steer, 0);
}

TEST_F(TouchControls, TheSchemeChoosesThePanelAndTheWheelSpringsBack) {
    vehicle::VehicleSettings::Instance().mobileController = vehicle::MobileController::SteeringWheel;
    e().RunFrame();
    EXPECT_FALSE(e().Find("/Canvas/DrivingControls/Touch")->activeSelf());
    EXPECT_TRUE(e().Find("/Canvas/DrivingControls/Wheel")->activeSelf());
    auto* wheel = At<vehicle::SteeringWheel>("/Canvas/DrivingControls/Wheel/SteeringWheel");
    ASSERT_TRUE(wheel);
    engine::PointerData drag;
    drag.delta = {60, 0, 0};
    wheel->OnDrag(drag);
    EXPECT_FLOAT_EQ(e().input().steer, 0.5f);
    wheel->OnEndDrag(drag);
    for (int i = 0; i < 30; ++i) e().RunFrame();
    EXPECT_EQ(e().input().steer, 0);
}

}  // namespace
