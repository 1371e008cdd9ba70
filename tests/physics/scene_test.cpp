/*
 * Loads whole scenes from JSON through the engine and checks that their physics, driving, walking
 * and traffic components come to life and leave the physics world with the scene. The fixture
 * writes two scenes to a temporary directory, registers the component types and builds the engine
 * on both. Each test then loads a scene by name, runs it and reads the results from its objects
 * and the world's counts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "world/character/character_controller.h"
#include "world/character/register.h"
#include "core/components.h"
#include "servers/physics/register.h"
#include "world/traffic/register.h"
#include "world/traffic/traffic_spawner.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/driving_register.h"
#include "tests/physics/physics_fixture.h"

using engine::GameObject;
using physics_test::PhysicsTest;

namespace {

// Counts the trigger events a scene's "Finish" volume hears.
class FinishProbe : public engine::Component {
public:
    // Static because the scene loader creates the probe. The count outlives a scene, so a test
    // that reads it must zero it first.
    static int enters;
    void OnTriggerEnter(engine::Collider& other) override {
        // The car's solid box sits on its untagged child Shell, so the tag test alone would miss
        // it; a collider on any child object counts too.
        if (other.gameObject().CompareTag("Player") || other.gameObject().parent()) ++enters;
    }
};
int FinishProbe::enters = 0;

// The ground's top is at y = 0: centre -0.05 plus half of 0.1. The finish box covers x -4 to 4 and
// z 39.5 to 40.5, straight ahead of the car, while the walker at x = 6 and the lanes at x = -20
// and -30 lie outside it.
const char* kGameplay = R"({
  "name": "gameplay",
  "objects": [
    {"name": "Ground", "transform": {"position": [0, -0.05, 0], "scale": [400, 0.1, 400]},
     "components": [{"type": "BoxCollider"}]},
    {"name": "Finish", "tag": "Finish", "transform": {"position": [0, 1.5, 40]},
     "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [8, 3, 1]}},
                    {"type": "FinishProbe"}]},
    {"name": "Car", "tag": "Player", "transform": {"position": [0, 0.1, 0]},
     "components": [{"type": "Rigidbody", "fields": {"mass": 1400}},
                    {"type": "CarController", "fields": {"frontLeftWheelVisual": "/Car/WheelFL"}}],
     "children": [
       {"name": "Shell", "transform": {"position": [0, 0.95, 0]},
        "components": [{"type": "BoxCollider", "fields": {"size": [1.8, 0.9, 4.2]}}]},
       {"name": "EnterVolume", "tag": "enter", "transform": {"position": [2, 1, 0]},
        "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [1.5, 2, 3]}}]},
       {"name": "WheelFL", "transform": {"position": [-0.78, 0.36, 1.35]}}
     ]},
    {"name": "FPSPlayer", "tag": "Player", "transform": {"position": [6, 0.05, 0]},
     "components": [{"type": "CharacterController"},
                    {"type": "FirstPersonInput", "fields": {"autoSchemeSwitching": false}}]},
    {"name": "Roads", "children": [
       {"name": "Lane", "children": [
         {"name": "a", "transform": {"position": [-20, 0, -150]}},
         {"name": "b", "transform": {"position": [-20, 0, 150]}},
         {"name": "c", "transform": {"position": [-30, 0, 150]}},
         {"name": "d", "transform": {"position": [-30, 0, -150]}}]}]},
    {"name": "TrafficSpawner", "components": [
       {"type": "TrafficSpawner", "fields": {"roads": "/Roads", "count": 4, "radius": 150}}]},
    {"name": "Camera", "transform": {"position": [0, 5, -10]},
     "components": [{"type": "Camera"}, {"type": "FollowCamera", "fields": {"target": "/Car"}}]}
  ]
})";

// Has no components, so anything the physics world still counts after loading it was left by the
// previous scene.
const char* kMainMenu = R"({"name": "mainmenu", "objects": [{"name": "Menu"}]})";

class SceneTest : public PhysicsTest {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time from deleting each other's
        // scene files.
        dir = std::filesystem::temp_directory_path() /
              ("citydrive-physics-scenes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Each temporary stream closes at the end of its statement, so the file is complete before
        // a scene is loaded.
        std::ofstream(dir / "gameplay.json") << kGameplay;
        std::ofstream(dir / "mainmenu.json") << kMainMenu;
        engine::register_types(registry);
        physics::register_types(registry);
        vehicle::register_driving_types(registry);
        character::register_types(registry);
        traffic::register_types(registry);
        registry.type<FinishProbe>("FinishProbe");
        engine::EngineConfig cfg;
        cfg.sceneDir = dir.string();
        engine = std::make_unique<engine::Engine>(cfg, registry);
        world = physics::PhysicsWorld::Attach(*engine);
    }
    void TearDown() override {
        PhysicsTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(SceneTest, ASceneWithPhysicsLoadsDrivesAndUnloadsCleanly) {
    FinishProbe::enters = 0;
    ASSERT_TRUE(engine->LoadSceneNow("gameplay")) << engine->sceneError();
    Frames(2);
    EXPECT_GE(world->bodyCount(), 1u + 4u);  // the car and the traffic
    GameObject* car = engine->Find("/Car");
    ASSERT_NE(car, nullptr);
    auto* controller = car->GetComponent<vehicle::CarController>();
    ASSERT_NE(controller, nullptr);
    Run(1);
    // With the ground at y = 0, a wheel standing on it has its centre one radius up.
    EXPECT_NEAR(engine->Find("/Car/WheelFL")->transform.position().y, controller->wheelRadius,
                0.05f);
    engine->input().throttle = 1;
    Run(5);
    engine->input().throttle = 0;
    // The shell reaches 2.1 ahead of the car's origin, so it meets the finish's near face at about
    // z = 37.4; by 40 the probe must have heard it.
    EXPECT_GT(car->transform.position().z, 40);
    EXPECT_GE(FinishProbe::enters, 1);
    auto* spawner = engine->FindFirst<traffic::TrafficSpawner>();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->activeCount(), 4);

    // The menu replaces the scene: every body, collider and trigger contact goes with it.
    ASSERT_TRUE(engine->LoadSceneNow("mainmenu"));
    // Checked before any frame runs: loading alone must remove the bodies and colliders, while
    // trigger pairs are given a few frames.
    EXPECT_EQ(world->bodyCount(), 0u);
    EXPECT_EQ(world->colliderCount(), 0u);
    Frames(5);
    EXPECT_EQ(world->triggerPairCount(), 0u);
    // And back again, twice, as restarts do.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(engine->LoadSceneNow("gameplay"));
        Run(1);
        EXPECT_NEAR(engine->Find("/Car")->transform.position().y, 0, 0.15f);
    }
}

TEST_F(SceneTest, SceneFilesSetThePhysicsFields) {
    ASSERT_TRUE(engine->LoadSceneNow("gameplay")) << engine->sceneError();
    auto* finish = engine->Find("/Finish")->GetComponent<physics::BoxCollider>();
    ASSERT_NE(finish, nullptr);
    EXPECT_TRUE(finish->isTrigger);
    EXPECT_EQ(finish->size, (engine::Vec3{8, 3, 1}));
    EXPECT_EQ(engine->Find("/Car")->GetComponent<physics::Rigidbody>()->mass, 1400);
    auto* fps = engine->Find("/FPSPlayer")->GetComponent<character::CharacterController>();
    ASSERT_NE(fps, nullptr);
    // The fields above are read straight after loading; grounding is asked only once the
    // simulation has run.
    Run(1);
    EXPECT_TRUE(fps->isGrounded());
}
