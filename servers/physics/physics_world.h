#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "core/math.h"

namespace physics {

class Rigidbody;
class ShapeCollider;
class VehicleBody;
struct ShapeDesc;

struct RaycastHit {
    engine::Vec3 point;
    engine::Vec3 normal;
    float distance = 0;
    float fraction = 0;  // 0..1 along the ray or sweep
    engine::Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the hit collider belongs to, if any
};

// A box in the world, along its axes.
struct WorldBox {
    engine::Vec3 min, max;
};

// Code that runs at every fixed physics step (0.02 s of scaled time).
class StepListener {
public:
    virtual ~StepListener() = default;
    // Before the world reads placements: move Transforms here (traffic, scripted motion).
    virtual void FixedUpdate(float /*dt*/) {}
    // After placements are read, before the solver: apply forces (the raycast vehicle).
    virtual void PrePhysics(float /*dt*/) {}
    // After placements were written back and trigger events delivered.
    virtual void PostPhysics(float /*dt*/) {}
    // The world is going away: drop anything that points into it.
    virtual void OnWorldDestroyed() {}
};

// One Bullet world per engine. Each step, in order: listeners' FixedUpdate; placements and
// structure read from the objects (new, moved, reparented and changed colliders and bodies);
// listeners' PrePhysics; the Bullet step; dynamic bodies written back to their Transforms;
// trigger enter / exit events (pairs with a contact point at negative distance, diffed against
// the previous step); listeners' PostPhysics.
class PhysicsWorld final : public engine::PhysicsHook {
public:
    // Creates the world, plugs it into the engine (SetPhysics, SetService<PhysicsWorld>) and takes
    // in the physics components that are already active. The caller owns it and must destroy it
    // before the engine (declare it after the engine); it detaches itself when destroyed, and the
    // engine's objects then simply leave physics.
    static std::unique_ptr<PhysicsWorld> Attach(engine::Engine& engine);
    // The world of an engine, or null.
    static PhysicsWorld* Of(const engine::Engine& engine) { return engine.service<PhysicsWorld>(); }

    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void Step(float dt) override;

    engine::Engine& engine() const { return engine_; }
    engine::Vec3 gravity() const;
    void SetGravity(const engine::Vec3& g);

    // Closest solid hit on the segment from..to; triggers are ignored, and so is everything that
    // belongs to `ignore` (the object, its descendants and, for a body, its parts).
    bool Raycast(const engine::Vec3& from, const engine::Vec3& to, RaycastHit& hit,
                 const engine::GameObject* ignore = nullptr);
    // Closest solid hit of a shape (as a collider describes it, scale applied) swept from `from`
    // to `to` at `rotation`, skipping triggers, `ignore` (the whole body it is part of, if any),
    // and surfaces it moves away from.
    bool Sweep(const ShapeDesc& shape, const engine::Vec3& from, const engine::Vec3& to,
               const engine::Quat& rotation, RaycastHit& hit, const ShapeCollider* ignore = nullptr);
    // How far a shape at a placement must move to leave the solids it penetrates (the sum of the
    // contacts' push-outs), skipping triggers and `ignore`.
    engine::Vec3 Penetration(const ShapeDesc& shape, const engine::Vec3& position,
                             const engine::Quat& rotation, const ShapeCollider* ignore = nullptr);

    // The boxes of what moves on its own, as the last step left them: every dynamic body and
    // every character. (Traffic keeps its bodies in the world only near these.)
    void MovingBoxes(std::vector<WorldBox>& out);

    void AddListener(StepListener* listener);
    void RemoveListener(StepListener* listener);

    // Applies pending additions, removals and changes now (queries do it themselves).
    void Sync();
    long stepCount() const { return steps_; }
    size_t bodyCount() const;
    size_t colliderCount() const;
    // Trigger pairs in contact after the last step.
    size_t triggerPairCount() const;

    // ---- used by the components ----
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);
    void Add(ShapeCollider& collider);
    void Remove(ShapeCollider& collider);
    // Applies the body's kinematic flag now (velocities are cleared).
    void ApplyKinematic(Rigidbody& body);

    struct Impl;

private:
    friend class VehicleBody;
    explicit PhysicsWorld(engine::Engine& engine);
    engine::Engine& engine_;
    std::unique_ptr<Impl> impl_;
    long steps_ = 0;
};

}  // namespace physics
