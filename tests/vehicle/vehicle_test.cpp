#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "world/vehicle/car_controller.h"
#include "world/vehicle/driving_controls.h"
#include "world/vehicle/driving_register.h"
#include "world/vehicle/follow_camera.h"
#include "world/vehicle/settings.h"
#include "tests/physics/physics_fixture.h"

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using physics_test::PhysicsTest;
using physics_test::TriggerProbe;
using vehicle::CarController;

namespace {

class VehicleTest : public PhysicsTest {
protected:
    // A car as the prefabs build one: root with the body, a box collider child, the controller.
    GameObject* Car(Vec3 at = {0, 0.2f, 0}, float yaw = 0) {
        // The root lies at ground level and the colliders sit above it: the shell spans 0.5 to 1.4
        // m and the cabin 1.35 to 1.95 m, so the gap below the shell is left to the wheels.
        GameObject* car = Object("Car", at);
        car->transform.localRotation = Quat::Euler(0, yaw, 0);
        car->tag = "Player";
        GameObject* shell = Object("Shell", {0, 0.95f, 0}, car);
        Box(shell, {1.8f, 0.9f, 4.2f});
        GameObject* cabin = Object("Cabin", {0, 1.65f, -0.3f}, car);
        Box(cabin, {1.6f, 0.6f, 2.2f});
        rb = Body(car, 1400);
        controller = car->AddComponent<CarController>();
        return car;
    }
    // Writes all three inputs, so an argument left out goes back to 0: Drive(1) after a turn also
    // centres the steering and releases the brake.
    void Drive(float throttle, float steer = 0, float brake = 0) {
        engine->input().throttle = throttle;
        engine->input().steer = steer;
        engine->input().brake = brake;
    }
    // Degrees from +z, growing towards +x: a forward of (1, 0, 0) gives 90. The result jumps
    // between 180 and -180 when the car faces -z, so a longer turn has to be summed step by step.
    static float Heading(const GameObject* car) {
        Vec3 f = car->transform.forward();
        return std::atan2(f.x, f.z) / engine::kDegToRad;
    }

    // Null until Car() runs, and replaced by each call, so after a rebuild of the scene they must
    // be set again through a new Car().
    physics::Rigidbody* rb = nullptr;
    CarController* controller = nullptr;
};

}  // namespace

TEST_F(VehicleTest, RestsOnItsWheels) {
    Ground();
    GameObject* car = Car();
    Run(2);
    for (int i = 0; i < CarController::kWheels; ++i) {
        EXPECT_TRUE(controller->WheelGrounded(i)) << i;
        // The wheel centres sit one radius above the ground.
        EXPECT_NEAR(controller->WheelPosition(i).y, controller->wheelRadius, 0.03f) << i;
    }
    // The car starts 0.2 m up, so this also shows that it came down and settled.
    EXPECT_NEAR(car->transform.position().y, 0.0f, 0.15f);
    EXPECT_NEAR(controller->speedKmh(), 0, 0.5f);
    // Wheel order: front left, front right, rear left, rear right.
    EXPECT_LT(controller->WheelPosition(0).x, 0);
    EXPECT_GT(controller->WheelPosition(1).x, 0);
    EXPECT_GT(controller->WheelPosition(0).z, controller->WheelPosition(2).z);
}

TEST_F(VehicleTest, DrivesForwardWithThrottleAndStopsWhenDisabled) {
    Ground();
    GameObject* car = Car();
    Run(1);
    float z0 = car->transform.position().z;
    Drive(1);
    Run(5);
    EXPECT_GT(car->transform.position().z - z0, 25.0f);
    EXPECT_NEAR(car->transform.position().x, 0, 0.5f);
    EXPECT_GT(controller->speedKmh(), 50);
    EXPECT_GT(car->transform.up().y, 0.98f);

    // Switched off while the throttle is still held: it brakes and stays put.
    controller->SetEnabled(false);
    Run(4);
    EXPECT_NEAR(controller->speedKmh(), 0, 0.5f);
    Vec3 stopped = car->transform.position();
    Run(3);
    // The speed check above allows a slow creep; this one limits the drift over three more seconds
    // to 5 cm.
    EXPECT_LT(Distance(car->transform.position(), stopped), 0.05f);

    // On again: it drives.
    controller->SetEnabled(true);
    Run(2);
    EXPECT_GT(car->transform.position().z - stopped.z, 5.0f);
}

TEST_F(VehicleTest, ReversesAndBrakes) {
    Ground();
    GameObject* car = Car();
    Run(1);
    Drive(-1);
    Run(3);
    EXPECT_LT(car->transform.position().z, -3);
    EXPECT_LT(controller->speedKmh(), -5);
    // Speed is signed, negative when rolling backwards, while maxReverseSpeed is a positive limit,
    // hence the minus; the extra 1 km/h is tolerance.
    EXPECT_GE(controller->speedKmh(), -controller->maxReverseSpeed - 1);
    Drive(1);
    Run(3);
    EXPECT_GT(controller->speedKmh(), 5);  // braked the reverse away, then drove forward
    Drive(0, 0, 1);
    Run(3);
    EXPECT_NEAR(controller->speedKmh(), 0, 0.5f);
}

// Both pedals down, as a thumb resting on GAS while the other presses BRAKE: the car slows to a
// stand and stays there, in either direction.
TEST_F(VehicleTest, TheBrakeWinsOverTheThrottle) {
    Ground();
    Car();
    Run(1);
    for (float throttle : {1.0f, -1.0f}) {
        Drive(throttle);
        Run(3);
        const float moving = std::fabs(controller->speedKmh());
        ASSERT_GT(moving, 10) << "throttle " << throttle;
        Drive(throttle, 0, 1);
        Run(3);
        EXPECT_LT(std::fabs(controller->speedKmh()), 0.5f) << "throttle " << throttle << ", braked from " << moving;
        Drive(0);
        Run(1);
    }
}

TEST_F(VehicleTest, SteersToTheRightWithPositiveSteer) {
    Ground();
    GameObject* car = Car();
    Run(1);
    Drive(0.6f, 1);
    Run(2);
    // Two seconds is short enough to keep the turn well under half a circle, beyond which Heading
    // would come out negative.
    EXPECT_GT(Heading(car), 20);
    EXPECT_GT(car->transform.position().x, 1);
    EXPECT_GT(controller->steerAngle(), 5);
}

TEST_F(VehicleTest, TopSpeedIsAbout180) {
    Ground(3000);
    // Starts far back to have room: 40 s at 180 km/h, or 50 m/s, is about 2000 m, which from z =
    // -1400 ends near z = 600 at the furthest.
    Car({0, 0.2f, -1400});
    Run(1);
    Drive(1);
    float top = 0;
    for (int i = 0; i < 60 * 40; ++i) {
        engine->RunFrame(1 / 60.f);
        // Keeps the peak rather than the last reading, so a brief overshoot of the limit counts
        // too.
        top = std::max(top, controller->speedKmh());
    }
    EXPECT_GT(top, 160);
    EXPECT_LT(top, 182);
}

TEST_F(VehicleTest, KinematicCarDoesNotDrive) {
    Ground();
    GameObject* car = Car();
    Run(1);
    rb->SetKinematic(true);
    Vec3 at = car->transform.position();
    Drive(1);
    Run(2);
    // Compared exactly, with no tolerance: a kinematic body takes no motion from forces, so the
    // held throttle must not shift it at all.
    EXPECT_EQ(car->transform.position(), at);
    EXPECT_EQ(controller->speedKmh(), 0);
    // The throttle is still held from before, so the car has to pull away without new input.
    rb->SetKinematic(false);
    Run(2);
    EXPECT_GT(car->transform.position().z - at.z, 3);
}

TEST_F(VehicleTest, DrivesOverATriggerPadWithoutSinking) {
    Ground();
    // A checkpoint pad: a trigger slab lying on the road, 0.3 m thick, 8 m long, under the
    // wheels; and above it the checkpoint's gate, a trigger the body drives through.
    GameObject* pad = Object("Pad", {0, 0.15f, 25});
    Box(pad, {6, 0.3f, 8}, true);
    GameObject* gate = Object("Checkpoint", {0, 1.5f, 25});
    Box(gate, {6, 3, 1}, true);
    // This probe sits on the gate, so it counts what passes through the gate; the pad itself
    // carries none.
    auto* padProbe = gate->AddComponent<TriggerProbe>();
    GameObject* car = Car();
    auto* carProbe = car->AddComponent<TriggerProbe>();
    Run(1);
    float rest = car->transform.position().y;
    Drive(0.5f);
    float lowest = rest, highest = rest;
    bool wasOver = false;
    for (int i = 0; i < 60 * 8; ++i) {
        engine->RunFrame(1 / 60.f);
        float z = car->transform.position().z;
        // The pad is 8 m long around z = 25, so it reaches from 21 to 29; heights are sampled only
        // while the car's root is above it.
        if (z > 21 && z < 29) {
            wasOver = true;
            lowest = std::min(lowest, car->transform.position().y);
            highest = std::max(highest, car->transform.position().y);
        }
    }
    // Without a sample over the pad, lowest and highest would both still equal rest and the height
    // checks would pass for nothing.
    ASSERT_TRUE(wasOver);
    EXPECT_GT(car->transform.position().z, 35);
    // The wheels ignored the pad: neither sank into it nor climbed onto it.
    EXPECT_GT(lowest, rest - 0.05f);
    // Wheels standing on the pad would raise the car by about its 0.3 m thickness, far outside
    // this 5 cm.
    EXPECT_LT(highest, rest + 0.05f);
    // The body went through the pad and both sides heard it once each way.
    EXPECT_GE(padProbe->enters, 1);
    EXPECT_EQ(padProbe->enters, padProbe->exits);
    // Entries are counted by the gate's name, so contacts with other objects in the log do not
    // matter.
    EXPECT_EQ(std::count(carProbe->log.begin(), carProbe->log.end(), "+Checkpoint"),
              std::count(carProbe->log.begin(), carProbe->log.end(), "-Checkpoint"));
    EXPECT_GE(std::count(carProbe->log.begin(), carProbe->log.end(), "+Checkpoint"), 1);
}

TEST_F(VehicleTest, DoesNotFlipOnASteadyFullLockTurn) {
    // Centre of mass at the root (ground level) and, as a prefab might have it, 0.7 m up.
    for (float comHeight : {0.0f, 0.7f})
        for (float target : {40.0f, 70.0f, 100.0f}) {
            Build();
            Ground(2000);
            GameObject* car = Car();
            rb->centerOfMass = {0, comHeight, 0};
            Run(1);
            // Up to speed in a straight line.
            Drive(1);
            // The time limit ends the loop if the car never reaches the target speed; otherwise
            // the test would hang.
            while (controller->speedKmh() < target && engine->time() < 30)
                engine->RunFrame(1 / 60.f);
            // Full lock, holding the speed.
            float lowestUp = 1;
            double start = engine->time();
            float turned = 0, lastHeading = Heading(car);
            while (engine->time() - start < 12) {
                // Full throttle below the target and none at or above it keeps the speed close to
                // the target, while the steering stays at full lock.
                Drive(controller->speedKmh() < target ? 1.0f : 0.0f, 1);
                engine->RunFrame(1 / 60.f);
                lowestUp = std::min(lowestUp, car->transform.up().y);
                float h = Heading(car), d = h - lastHeading;
                // Undoes the jump in Heading: going from 179 to -179 gives d = -358, and adding
                // 360 makes it the true 2 degrees. This holds while the car turns less than 180
                // degrees in a frame.
                if (d > 180) d -= 360;
                if (d < -180) d += 360;
                turned += d;
                lastHeading = h;
            }
            // The y of the up vector is the cosine of the tilt, so 0.85 allows a lean of about 32
            // degrees at the worst frame.
            EXPECT_GT(lowestUp, 0.85f) << "at " << target << " km/h, centre " << comHeight;
            EXPECT_GT(turned, 180) << "at " << target << " km/h";  // it went round, to the right
            for (int i = 0; i < CarController::kWheels; ++i)
                EXPECT_TRUE(controller->WheelGrounded(i))
                    << "at " << target << " km/h, centre " << comHeight << ", wheel " << i;
        }
}

TEST_F(VehicleTest, PlacesAndTurnsItsWheelVisuals) {
    Ground();
    GameObject* car = Car();
    GameObject* fl = Object("WheelFL", {-0.78f, 0.36f, 1.35f}, car);
    fl->transform.localRotation = Quat::Euler(0, 0, 90);  // a cylinder laid on its side
    controller->frontLeftWheelVisual = fl;
    Run(1);
    EXPECT_LT(Distance(fl->transform.position(), controller->WheelPosition(0)), 1e-3f);
    Drive(0.3f, 1);
    Run(0.5f);
    // Steered to the right and rolling: the visual turned with the wheel.
    Quat rel = car->transform.rotation().Inverse() * fl->transform.rotation();
    // Taking the car's rotation out leaves the wheel's own steering and rolling, so a visual
    // merely carried along by the turning car would fail here.
    EXPECT_GT(engine::Angle(rel, Quat::Euler(0, 0, 90)), 5);
    EXPECT_LT(Distance(fl->transform.position(), controller->WheelPosition(0)), 1e-3f);
}

TEST_F(VehicleTest, CarsCollideWithEachOther) {
    Ground();
    GameObject* car = Car();
    GameObject* wall = Object("Wall", {0, 1, 15});
    Box(wall, {10, 2, 0.3f});
    Run(1);
    Drive(1);
    // On open ground the car covers more than 25 m in 5 s, so 6 s is ample to reach the wall at 15
    // m.
    Run(6);
    // It was stopped by the thin wall instead of passing through it.
    EXPECT_LT(car->transform.position().z, 15);
}

// A wall that stood still for a while and is then moved into the car's way, by each way the
// engine moves things, stops the car at its new place; left where it was, the road is clear.
TEST_F(VehicleTest, AStillWallMovedIntoTheWayStopsTheCar) {
    enum class Move { None, SetPosition, ParentsLocalPosition, SetParent, Shown };
    struct Case {
        const char* what;
        Move move;
    };
    const Case cases[] = {
        {"left beside the road", Move::None},
        {"placed by SetPosition", Move::SetPosition},
        {"its parent's local position written", Move::ParentsLocalPosition},
        {"put under a holder standing in the way", Move::SetParent},
        {"hidden, moved, shown again", Move::Shown},
    };
    for (const Case& c : cases) {
        Build();
        Ground();
        GameObject* car = Car();
        GameObject* block = Object("Block", {40, 0, 0});
        GameObject* wall = Object("Wall", {0, 1, 25}, block);
        Box(wall, {10, 2, 0.3f});
        GameObject* holder = Object("Holder", {0, 0, 0});
        Run(2);  // long still: nothing on the wall's chain moves
        switch (c.move) {
            case Move::None: break;
            case Move::SetPosition: wall->transform.SetPosition({0, 1, 25}); break;
            case Move::ParentsLocalPosition: block->transform.localPosition = Vec3{0, 0, 0}; break;
            case Move::SetParent: wall->transform.SetParent(&holder->transform, false); break;
            case Move::Shown:
                wall->SetActive(false);
                Frames(2);
                wall->transform.SetPosition({0, 1, 25});
                Frames(2);
                wall->SetActive(true);
                break;
        }
        Drive(1);
        Run(6);
        if (c.move == Move::None)
            EXPECT_GT(car->transform.position().z, 40) << c.what;
        else
            EXPECT_LT(car->transform.position().z, 25) << c.what;
    }
}

TEST_F(VehicleTest, FollowCameraChasesItsTarget) {
    Ground();
    GameObject* car = Car({0, 0.2f, 0}, 90);
    GameObject* cam = Object("Camera", {50, 50, 50});
    auto* follow = cam->AddComponent<vehicle::FollowCamera>();
    Frames(1);
    // No target: nothing happens.
    EXPECT_EQ(cam->transform.position(), (Vec3{50, 50, 50}));
    follow->target = car;
    // One frame must be enough to bring the camera from (50, 50, 50) to its place behind the car:
    // a newly set target is taken up at once, not approached gradually.
    Frames(1);
    Vec3 offset = cam->transform.position() - car->transform.position();
    // Behind the car (which faces +x) and above it, looking at it.
    EXPECT_NEAR(offset.x, -follow->distance, 0.2f);
    EXPECT_NEAR(offset.y, follow->height, 0.2f);
    Vec3 look = cam->transform.forward();
    // Both vectors have unit length, so the dot product is the cosine of the angle between them;
    // 0.95 allows about 18 degrees off the car's root.
    EXPECT_GT(look.Dot((car->transform.position() - cam->transform.position()).Normalized()),
              0.95f);
    Drive(1);
    Run(3);
    offset = cam->transform.position() - car->transform.position();
    EXPECT_LT(offset.x, 0);
    EXPECT_LT(std::fabs(offset.z), 1.0f);
    // The throttle is still held, so the car drives on while the camera, without a target, must
    // keep its exact position.
    follow->target = nullptr;
    Vec3 still = cam->transform.position();
    Run(1);
    EXPECT_EQ(cam->transform.position(), still);
}

TEST_F(VehicleTest, DrivingControlsShowTheCurrentSchemesPanel) {
    GameObject* ui = Object("CarControllerUI");
    // The order matters: a panel's index is the number of the scheme that shows it, which the loop
    // below relies on when it compares i with scheme.
    GameObject* panels[4] = {Object("Touch", {}, ui), Object("Tilt", {}, ui),
                             Object("Wheel", {}, ui), Object("Joystick", {}, ui)};
    auto& settings = vehicle::VehicleSettings::Instance();
    // The settings are one shared instance, so they are reset here and again at the end to keep
    // the chosen scheme out of other tests.
    settings.Reset();
    auto* controls = ui->AddComponent<vehicle::DrivingControls>();
    controls->touchPanel = panels[0];
    controls->tiltPanel = panels[1];
    controls->wheelPanel = panels[2];
    controls->joystickPanel = panels[3];
    // Returns to 0 at the end to check that a panel hidden earlier is shown again.
    for (int scheme : {0, 2, 1, 3, 0}) {
        settings.mobileController = static_cast<vehicle::MobileController>(scheme);
        Frames(1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(panels[i]->activeSelf(), i == scheme) << scheme << i;
    }
    settings.Reset();
}

TEST_F(VehicleTest, RegistersDrivingTypes) {
    engine::Registry r;
    vehicle::register_driving_types(r);
    const engine::ComponentType* car = r.Find("CarController");
    ASSERT_NE(car, nullptr);
    for (const char* f : {"frontLeftWheel", "rearRightWheel", "maxSpeed", "speed",
                          "frontLeftWheelVisual", "motorForce"})
        EXPECT_NE(car->Field(f), nullptr) << f;
    // An ASSERT, because the loop below dereferences the result and a null would crash the run
    // instead of failing the test.
    ASSERT_NE(r.Find("FollowCamera"), nullptr);
    for (const char* f : {"target", "distance", "height", "smoothing"})
        EXPECT_NE(r.Find("FollowCamera")->Field(f), nullptr) << f;
    ASSERT_NE(r.Find("DrivingControls"), nullptr);
    for (const char* f : {"touchPanel", "tiltPanel", "wheelPanel", "joystickPanel"})
        EXPECT_NE(r.Find("DrivingControls")->Field(f), nullptr) << f;
}
