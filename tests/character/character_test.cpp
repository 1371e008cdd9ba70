/*
 * Drives a walking character through small physics scenes and checks where it ends up, what it
 * touches and which input scheme it reports. Scene tests lay the ground, add a walker, write
 * player input into the engine's shared input state, advance time and read the transforms and
 * components back. Input stays in force until it is written again, so the order of the calls
 * matters: let the walker settle, set the input, then run. The last test needs no scene and looks
 * only at the registered types and fields.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "world/character/character_controller.h"
#include "world/character/first_person_input.h"
#include "world/character/register.h"
#include "tests/physics/physics_fixture.h"

using character::CharacterController;
using character::FirstPersonInput;
using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using physics_test::PhysicsTest;
using physics_test::TriggerProbe;

namespace {

class CharacterTest : public PhysicsTest {
protected:
    // Starts 5 cm above the ground by default, which is why tests run a short while before they
    // walk. Each call points controller and input at the newest walker.
    GameObject* Walker(Vec3 at = {0, 0.05f, 0}) {
        GameObject* w = Object("FPSPlayer", at);
        w->tag = "Player";
        controller = w->AddComponent<CharacterController>();
        input = w->AddComponent<FirstPersonInput>();
        return w;
    }
    // Overwrites all three inputs at once, so Walk(1) also ends a turn or a strafe, and Walk(0)
    // stands still.
    void Walk(float forward, float strafe = 0, float yaw = 0) {
        engine->input().walkForward = forward;
        engine->input().walkStrafe = strafe;
        engine->input().lookYaw = yaw;
    }
    // Null until Walker is called, as is input.
    CharacterController* controller = nullptr;
    FirstPersonInput* input = nullptr;
};

}  // namespace

TEST_F(CharacterTest, FallsToTheGroundAndStandsOnIt) {
    Ground();
    GameObject* w = Walker({0, 3, 0});
    // Free fall covers about 0.44 m in 0.3 s, so from 3 m the walker must still be in the air.
    Run(0.3f);
    EXPECT_FALSE(controller->isGrounded());
    Run(2);
    EXPECT_TRUE(controller->isGrounded());
    EXPECT_NEAR(w->transform.position().y, 0, 0.05f);
    float y = w->transform.position().y;
    // A second look, to within 1 mm, catches a walker that slowly sinks or jitters after landing.
    Run(2);
    EXPECT_NEAR(w->transform.position().y, y, 1e-3f);
}

TEST_F(CharacterTest, WalksTurnsAndStrafes) {
    Ground();
    GameObject* w = Walker();
    Run(0.5f);
    Walk(1);
    Run(2);
    EXPECT_NEAR(w->transform.position().z, 2 * controller->walkSpeed, 0.3f);
    EXPECT_NEAR(w->transform.position().x, 0, 0.01f);
    EXPECT_NEAR(controller->velocity().z, controller->walkSpeed, 0.1f);
    // Turn right by 90 degrees in one frame, then walk: along +x.
    Walk(0, 0, 90);
    // One frame only: the yaw is applied on each frame it is held, so the next Walk must clear it
    // or the turn would go on.
    Frames(1);
    Walk(1);
    Vec3 at = w->transform.position();
    Run(1);
    EXPECT_NEAR(w->transform.position().x - at.x, controller->walkSpeed, 0.3f);
    EXPECT_NEAR(w->transform.position().z, at.z, 0.05f);
    // Strafe left (facing +x, left is +z).
    Walk(0, -1);
    at = w->transform.position();
    Run(1);
    EXPECT_NEAR(w->transform.position().z - at.z, controller->walkSpeed, 0.3f);
    EXPECT_NEAR(w->transform.up().y, 1, 1e-4f);  // always upright
}

TEST_F(CharacterTest, IsStoppedByAWall) {
    Ground();
    GameObject* wall = Object("Wall", {0, 1.5f, 5});
    Box(wall, {10, 3, 0.2f});
    for (float speed : {4.0f, 40.0f}) {
        // A new walker for each speed, so that both approaches start from the same place.
        GameObject* w = Walker();
        w->transform.SetPosition({0, 0.05f, 0});
        controller->walkSpeed = speed;  // 40 m/s: 0.67 m a frame, thicker than the wall
        Run(0.3f);
        Walk(1);
        for (int i = 0; i < 300; ++i) {
            engine->RunFrame(1 / 60.f);
            // The near face is at 5 - 0.1 = 4.9, and the centre must stay a radius short of it.
            // Checking every frame catches a brief dip into the wall that a check at the end would
            // miss.
            ASSERT_LT(w->transform.position().z, 5 - 0.1f - controller->radius + 0.01f)
                << "frame " << i << " speed " << speed;
        }
        EXPECT_GT(w->transform.position().z, 5 - 0.1f - controller->radius - 0.1f);
        // Clears the held input, or the next walker would set off while it is still settling.
        Walk(0);
        engine->Destroy(w);
        Frames(1);
    }
}

TEST_F(CharacterTest, SlidesAlongAWallItMeetsAtAnAngle) {
    Ground();
    GameObject* wall = Object("Wall", {0, 1.5f, 3});
    Box(wall, {40, 3, 0.5f});
    GameObject* w = Walker();
    Run(0.3f);
    Walk(0, 0, 45);  // facing half right, into the wall
    Frames(1);
    Walk(1);
    // At 4 m/s this is 12 m of walking, about 8.5 m of it along x, and the wall reaches to x = 20,
    // so the walker can't come round its end.
    Run(3);
    EXPECT_LT(w->transform.position().z, 3 - 0.25f - controller->radius + 0.01f);
    EXPECT_GT(w->transform.position().x, 5);  // it went on along the wall
}

TEST_F(CharacterTest, StepsOntoAKerbButNotOntoABox) {
    Ground();
    GameObject* kerb = Object("Kerb", {0, 0.1f, 4});
    // Spans z from 2 to 6 with its top at 0.2, low enough to step onto; the crate's top at 1 is
    // not.
    Box(kerb, {10, 0.2f, 4});
    GameObject* w = Walker();
    Run(0.3f);
    Walk(1);
    Run(1.5f);  // 6 m: on the kerb
    EXPECT_NEAR(w->transform.position().y, 0.2f, 0.05f);
    EXPECT_TRUE(controller->isGrounded());
    Run(1.5f);  // off the far side, down again
    EXPECT_NEAR(w->transform.position().y, 0.0f, 0.05f);
    GameObject* crate = Object("Crate", {0, 0.5f, 20});
    Box(crate, {10, 1, 1});
    Run(3);
    EXPECT_LT(w->transform.position().z, 19.5f - controller->radius + 0.01f);
    EXPECT_NEAR(w->transform.position().y, 0.0f, 0.05f);
}

TEST_F(CharacterTest, WalksUpARamp) {
    Ground();
    GameObject* ramp = Object("Ramp", {0, 0, 10});
    ramp->transform.localRotation = Quat::Euler(-15, 0, 0);  // rising towards +z
    // The top face meets the ground near z = 9, so 3 s at 4 m/s leaves about 3 m of slope to
    // climb.
    Box(ramp, {6, 0.5f, 12});
    GameObject* w = Walker();
    Run(0.3f);
    Walk(1);
    Run(3);
    EXPECT_GT(w->transform.position().y, 0.8f);
    EXPECT_TRUE(controller->isGrounded());
}

TEST_F(CharacterTest, WalksIntoATriggerVolumeAndOut) {
    // Plays the whole visit at one frame length and returns the volume's log, so that runs at
    // different frame rates can be compared event by event.
    auto countsAt = [&](float dt) {
        Build();
        Ground();
        GameObject* volume = Object("EnterVolume", {0, 1, 4});
        volume->tag = "enter";
        // Covers z from 3 to 5: 1 s of walking ends in its middle, and 1.5 s more ends near z =
        // 10, well past it.
        Box(volume, {3, 2, 2}, true);
        auto* volumeProbe = volume->AddComponent<TriggerProbe>();
        GameObject* w = Walker();
        auto* walkerProbe = w->AddComponent<TriggerProbe>();
        Run(0.3f, dt);
        EXPECT_EQ(walkerProbe->enters, 0);
        Walk(1);
        Run(1, dt);  // at z = 4: inside
        EXPECT_EQ(walkerProbe->log, (std::vector<std::string>{"+EnterVolume"})) << dt;
        EXPECT_EQ(volumeProbe->log, (std::vector<std::string>{"+FPSPlayer"})) << dt;
        Run(1.5f, dt);  // through and out
        // Without this the walker would stroll out again after it is placed back inside below.
        Walk(0);
        EXPECT_EQ(walkerProbe->log, (std::vector<std::string>{"+EnterVolume", "-EnterVolume"}))
            << dt;
        EXPECT_EQ(volumeProbe->log, (std::vector<std::string>{"+FPSPlayer", "-FPSPlayer"})) << dt;
        // Hidden inside the volume (getting into a car) ends the contact; shown again, it is back.
        w->transform.SetPosition({0, 0.05f, 4});
        Run(0.2f, dt);
        EXPECT_EQ(walkerProbe->enters, 2);
        w->SetActive(false);
        Run(0.2f, dt);
        w->SetActive(true);
        Run(0.2f, dt);
        EXPECT_EQ(volumeProbe->log,
                  (std::vector<std::string>{"+FPSPlayer", "-FPSPlayer", "+FPSPlayer", "-FPSPlayer",
                                            "+FPSPlayer"}))
            << dt;
        return volumeProbe->log;
    };
    auto reference = countsAt(1 / 60.f);
    for (float dt : {1 / 24.f, 1 / 30.f, 1 / 144.f}) EXPECT_EQ(countsAt(dt), reference) << dt;
}

TEST_F(CharacterTest, IsPushedOutOfWhatItOverlaps) {
    Ground();
    GameObject* crate = Object("Crate", {0.5f, 0.5f, 0});
    Box(crate, {1, 1, 1});
    GameObject* w = Walker({0, 0.05f, 0});  // half inside the crate
    Run(0.5f);
    // The crate's side is at x = 0, so getting clear means moving a full radius towards -x, the
    // shortest way out.
    EXPECT_LT(w->transform.position().x, -controller->radius + 0.02f);
    EXPECT_NEAR(w->transform.position().y, 0, 0.05f);
}

TEST_F(CharacterTest, StandsInTheWayOfACarBody) {
    Ground();
    GameObject* w = Walker({0, 0.05f, 6});
    GameObject* cart = Object("Cart", {0, 0.6f, 0});
    Box(cart, {1.5f, 1, 2});
    physics::Rigidbody* rb = Body(cart, 200);
    Run(0.5f);
    // Unhindered, 4 m/s for 3 s would carry the cart 12 m, well past the walker at z = 6.
    rb->SetVelocity({0, 0, 4});
    Run(3);
    // The cart was stopped by the character (which stays put: it is not pushed by bodies).
    EXPECT_LT(cart->transform.position().z, 6 - controller->radius);
    EXPECT_NEAR(w->transform.position().z, 6, 0.3f);
}

TEST_F(CharacterTest, AutomaticSchemeSwitchingCanBeTurnedOff) {
    Ground();
    Walker();
    EXPECT_EQ(input->scheme, FirstPersonInput::Touch);
    Walk(1);
    Frames(1);
    EXPECT_EQ(input->scheme, FirstPersonInput::KeyboardMouse);
    engine->input().pointerHeld = true;
    Frames(1);
    EXPECT_EQ(input->scheme, FirstPersonInput::Touch);
    input->autoSchemeSwitching = false;
    // The forward input from Walk(1) is still held, so this is the state that chose KeyboardMouse
    // above; only the cleared flag keeps Touch.
    engine->input().pointerHeld = false;
    Frames(3);
    EXPECT_EQ(input->scheme, FirstPersonInput::Touch);
}

TEST_F(CharacterTest, LooksUpAndDownWithItsView) {
    Ground();
    GameObject* w = Walker();
    GameObject* eyes = Object("Eyes", {0, 1.6f, 0}, w);
    input->view = eyes;
    engine->input().lookPitch = 10;
    // The pitch adds up over frames: 3 x 10 = 30 degrees, whose sine is 0.5.
    Frames(3);
    EXPECT_GT(eyes->transform.forward().y, 0.4f);
    // Unclamped, 30 - 200 = -170 degrees would tip the view over backwards, with forward().y only
    // about -0.17.
    engine->input().lookPitch = -200;
    Frames(1);
    EXPECT_LT(eyes->transform.forward().y, -0.9f);  // clamped at maxPitch
}

TEST_F(CharacterTest, RegistersItsTypes) {
    // A registry of its own, so only what register_types adds can be found.
    engine::Registry r;
    character::register_types(r);
    const engine::ComponentType* cc = r.Find("CharacterController");
    ASSERT_NE(cc, nullptr);
    for (const char* f : {"walkSpeed", "turnSpeed", "radius", "height", "center", "isTrigger"})
        EXPECT_NE(cc->Field(f), nullptr) << f;
    ASSERT_NE(r.Find("FirstPersonInput"), nullptr);
    EXPECT_NE(r.Find("FirstPersonInput")->Field("autoSchemeSwitching"), nullptr);
}
