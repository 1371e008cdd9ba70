/*
 * Shared ground for the physics tests: a fixture that pairs a new engine with an attached physics
 * world, short helpers that put colliders and bodies on objects, and a probe that records trigger
 * events. A test builds its objects, steps the engine with Run or Frames, then reads transforms,
 * raycasts or probes.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/components.h"
#include "core/engine.h"
#include "servers/physics/colliders.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/rigidbody.h"

namespace physics_test {

// Counts trigger events and remembers whom they named.
class TriggerProbe : public engine::Component {
public:
    int enters = 0, exits = 0;
    // Holds "+name" for an enter and "-name" for an exit, in order of arrival. The name is that of
    // the other collider's own object, so a child shell of a car logs as the shell, and it is
    // copied, so it stays readable after that object is destroyed.
    std::vector<std::string> log;
    void OnTriggerEnter(engine::Collider& other) override {
        ++enters;
        log.push_back("+" + other.gameObject().name);
    }
    void OnTriggerExit(engine::Collider& other) override {
        ++exits;
        log.push_back("-" + other.gameObject().name);
    }
};

// A fresh engine with a physics world for every test.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { Build(); }
    void TearDown() override {
        world.reset();
        engine.reset();
    }

    // A test may call this again to start over, for instance at another frame rate; pointers into
    // the old engine are then dead. The world is released first because it is attached to the
    // engine.
    void Build() {
        world.reset();
        engine.reset();
        engine::EngineConfig cfg;
        cfg.sceneDir =
            (std::filesystem::temp_directory_path() / "citydrive-physics-tests").string();
        engine = std::make_unique<engine::Engine>(cfg, registry);
        world = physics::PhysicsWorld::Attach(*engine);
    }

    // `pos` is the local position (the world position for a root object).
    engine::GameObject* Object(const std::string& name, engine::Vec3 pos = {},
                               engine::GameObject* parent = nullptr) {
        engine::GameObject* o = engine->CreateObject(name, parent);
        o->transform.localPosition = pos;
        return o;
    }
    physics::BoxCollider* Box(engine::GameObject* o, engine::Vec3 size, bool trigger = false) {
        auto* c = o->AddComponent<physics::BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return c;
    }
    physics::Rigidbody* Body(engine::GameObject* o, float mass = 1, bool kinematic = false) {
        auto* rb = o->AddComponent<physics::Rigidbody>();
        rb->mass = mass;
        rb->isKinematic = kinematic;
        return rb;
    }
    // A large static ground whose top is at y = 0.
    engine::GameObject* Ground(float size = 400) {
        // Centred at -0.5 and 1 thick, the box spans -1 to 0.
        engine::GameObject* g = Object("Ground", {0, -0.5f, 0});
        Box(g, {size, 1, size});
        return g;
    }
    void Run(float seconds, float dt = 1 / 60.f) {
        // Rounds to the nearest frame: a quotient such as 29.9999 would otherwise be cut to 29 and
        // lose a step.
        int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) engine->RunFrame(dt);
    }
    void Frames(int n, float dt = 1 / 60.f) {
        for (int i = 0; i < n; ++i) engine->RunFrame(dt);
    }

    // Members are destroyed in reverse order, so the world goes before the engine and the registry
    // outlives both.
    engine::Registry registry;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<physics::PhysicsWorld> world;
};

}  // namespace physics_test
