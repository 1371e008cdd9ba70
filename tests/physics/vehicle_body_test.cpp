// The physics server's vehicle body and shape queries, used as the car and the walking character
// use them, without either.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "servers/physics/vehicle_body.h"
#include "tests/physics/physics_fixture.h"

namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using physics_test::PhysicsTest;

// Drives a vehicle body at the physics steps with the same drive on every wheel.
class Driver : public physics::StepListener {
public:
    Driver(physics::PhysicsWorld& world, physics::Rigidbody& body) : world_(world), body_(body) {
        world_.AddListener(this);
    }
    ~Driver() override { world_.RemoveListener(this); }

    float force = 0, brake = 0, steer = 0;
    std::unique_ptr<physics::VehicleBody> vehicle;

    void PrePhysics(float dt) override {
        if (!vehicle || !vehicle->RidesOn(body_)) {
            physics::WheelSetup wheels[4];
            for (int i = 0; i < 4; ++i) {
                // Hardpoints 0.3 m above wheel centres at y = 0.4 below the body's centre.
                wheels[i].hardpoint = {i % 2 ? 0.8f : -0.8f, -0.1f, i < 2 ? 1.4f : -1.4f};
                wheels[i].restLength = 0.3f;
                wheels[i].radius = 0.35f;
                wheels[i].steered = i < 2;
                wheels[i].maxForce = 1000 * 9.81f * 4;
            }
            vehicle = physics::VehicleBody::Create(world_, body_, wheels, 4);
            if (!vehicle) return;
        }
        for (int i = 0; i < 4; ++i)
            vehicle->ApplyDrive(i, force / 4, brake / 4, i < 2 ? steer : 0);
        vehicle->Step(dt);
    }
    void PostPhysics(float) override {
        if (vehicle) vehicle->PlaceWheels(true);
    }

private:
    physics::PhysicsWorld& world_;
    physics::Rigidbody& body_;
};

class VehicleBodyTest : public PhysicsTest {
protected:
    // A 1000 kg box body whose centre starts 0.8 m above the ground.
    physics::Rigidbody* Car(Vec3 at = {0, 0.8f, 0}) {
        GameObject* car = Object("Car", at);
        Box(car, {1.8f, 0.6f, 4});
        return Body(car, 1000);
    }
};

TEST_F(VehicleBodyTest, StandsOnItsWheelsOverTriggersDrivesBrakesAndSteers) {
    Ground();
    // A trigger pad under the front left wheel must not take the ground away from it.
    Box(Object("Pad", {-0.8f, 0.25f, 1.4f}), {1, 0.5f, 1}, true);
    physics::Rigidbody* rb = Car();
    Driver driver(*world, *rb);
    Run(2);
    ASSERT_TRUE(driver.vehicle);
    for (int i = 0; i < 4; ++i) {
        physics::WheelState w = driver.vehicle->wheel(i);
        EXPECT_TRUE(w.contact) << i;
        EXPECT_NEAR(w.contactPoint.y, 0.0f, 1e-3f) << i;
        EXPECT_GT(w.suspensionLength, 0.0f) << i;
        EXPECT_LT(w.suspensionLength, 0.3f) << i;  // compressed by the weight
        EXPECT_NEAR(w.position.y, 0.35f, 1e-3f) << i;  // the centre a radius above it
    }
    // The body rests on its springs, level.
    EXPECT_GT(rb->transform().position().y, 0.4f);
    EXPECT_NEAR(rb->transform().up().y, 1.0f, 1e-3f);

    driver.force = 6000;
    Run(3);
    float driven = driver.vehicle->forwardSpeedKmh();
    EXPECT_GT(driven, 40.0f);
    EXPECT_GT(rb->transform().position().z, 15.0f);
    EXPECT_GT(driver.vehicle->wheel(2).spin, 10.0f);  // the wheels roll forwards

    driver.force = 0, driver.steer = 0.4f;
    Run(1);
    EXPECT_GT(rb->transform().position().x, 0.5f);  // steered to the right
    // The front axles stand turned by the steering angle against the rear ones.
    Vec3 front = driver.vehicle->wheelRotation(0) * Vec3{1, 0, 0};
    Vec3 rear = driver.vehicle->wheelRotation(2) * Vec3{1, 0, 0};
    EXPECT_NEAR(std::acos(engine::Clamp(front.Dot(rear), -1, 1)), 0.4f, 1e-3f);
    EXPECT_FLOAT_EQ(driver.vehicle->wheel(0).steer, 0.4f);

    driver.steer = 0, driver.brake = 12000;
    Run(4);
    EXPECT_NEAR(driver.vehicle->forwardSpeedKmh(), 0.0f, 0.5f);

    // Out of the world and back: the old vehicle no longer rides on the body.
    physics::VehicleBody* old = driver.vehicle.get();
    rb->SetEnabled(false);
    Frames(1);
    EXPECT_FALSE(old->RidesOn(*rb));
    EXPECT_FALSE(physics::VehicleBody::Create(*world, *rb, nullptr, 0));
}

TEST_F(VehicleBodyTest, ShapeSweepsAndPushOutsSkipWhatTheyAreToldTo) {
    Ground();
    physics::BoxCollider* wall = Box(Object("Wall", {0, 1, 5}), {10, 2, 1});
    Box(Object("Gate", {0, 1, 2}), {10, 2, 0.2f}, true);  // a trigger never stops a sweep
    physics::ShapeDesc capsule;
    capsule.type = physics::ShapeDesc::Type::Capsule;
    capsule.radius = 0.4f;
    capsule.height = 1.8f;

    physics::RaycastHit hit;
    ASSERT_TRUE(world->Sweep(capsule, {0, 1.0f, 0}, {0, 1.0f, 10}, Quat{}, hit));
    EXPECT_EQ(hit.collider, wall);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-2f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_NEAR(hit.fraction * 10, 4.1f, 1e-2f);
    EXPECT_FALSE(world->Sweep(capsule, {0, 1.0f, 0}, {0, 1.0f, 10}, Quat{}, hit, wall));

    // Half a radius into the wall's face: pushed back out by that much, unless the wall is skipped.
    Vec3 push = world->Penetration(capsule, {0, 1.0f, 4.3f}, Quat{});
    EXPECT_NEAR(push.z, -0.2f, 1e-2f);
    EXPECT_NEAR(push.x, 0.0f, 1e-3f);
    EXPECT_NEAR(world->Penetration(capsule, {0, 1.0f, 4.3f}, Quat{}, wall).Length(), 0.0f, 1e-4f);

    // A box of another size is a shape of its own.
    physics::ShapeDesc box;
    box.halfExtents = {2, 0.5f, 0.5f};
    ASSERT_TRUE(world->Sweep(box, {0, 1.0f, 0}, {0, 1.0f, 10}, Quat{}, hit));
    EXPECT_NEAR(hit.fraction * 10, 4.0f, 5e-2f);
}

}  // namespace
