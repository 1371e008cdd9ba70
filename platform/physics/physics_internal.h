#pragma once

// Private to platform/physics: the Bullet side of bodies and colliders.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/pose.h"
#include "platform/physics/rigidbody.h"

namespace physics {

// Broadphase groups: static-static and kinematic-static pairs are never formed, so resting
// scenery and kinematic traffic cost nothing; every pair that involves a trigger also involves
// something that moves (a body or a character), as mainstream engines report them.
enum Group : int {
    kGroupDynamic = 1,
    kGroupStatic = 2,
    kGroupKinematic = 4,
    kGroupStaticTrigger = 8,
    kGroupMovingTrigger = 16,
    kGroupAll = 31,
    kGroupSolid = kGroupDynamic | kGroupStatic | kGroupKinematic,
};
constexpr int kMaskDynamic = kGroupAll;
constexpr int kMaskStatic = kGroupDynamic | kGroupMovingTrigger;
constexpr int kMaskKinematic = kGroupDynamic | kGroupStaticTrigger | kGroupMovingTrigger;
constexpr int kMaskStaticTrigger = kGroupDynamic | kGroupKinematic | kGroupMovingTrigger;
constexpr int kMaskMovingTrigger = kGroupAll;

// btCollisionObject::userIndex says what the user pointer is.
enum ProxyTag : int { kTagNone = 0, kTagBody = 1, kTagCollider = 2 };

inline btVector3 ToBt(const engine::Vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(const engine::Quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline engine::Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline engine::Quat FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform ToBt(const engine::Vec3& p, const engine::Quat& q) {
    return btTransform(ToBt(q.Normalized()), ToBt(p));
}

struct ColliderProxy;

struct BodyProxy {
    PhysicsWorld* world = nullptr;
    Rigidbody* rb = nullptr;
    uint32_t id = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    // Compound child i is parts[i].
    std::vector<ColliderProxy*> parts;
    bool inWorld = false;
    bool needsApply = true;     // shape, mass or flags changed: re-add to the world
    bool compoundDirty = true;  // the part list changed: rebuild the compound
    // What was applied to Bullet, to notice field changes.
    bool kinematicApplied = false;
    float massApplied = -1, dragApplied = -1, angularDragApplied = -1;
    bool gravityApplied = true;
    engine::Vec3 comApplied;
    // The object's pose as last read or written: a different one means it was moved.
    Pose pose;
    bool havePose = false;
    // The object's frame (no scale, no centre-of-mass offset), this step.
    btTransform objectFrame = btTransform::getIdentity();
};

enum class ColliderKind { None, Part, Static, Kinematic, Ghost };

struct ColliderProxy {
    PhysicsWorld* world = nullptr;
    ShapeCollider* collider = nullptr;
    uint32_t id = 0;
    ColliderKind kind = ColliderKind::None;
    BodyProxy* body = nullptr;
    // The character (a ShapeCollider with IsCharacter()) this collider belongs to, if any.
    ShapeCollider* character = nullptr;
    // The body's or character's object when it is not the collider's own: it hears events too.
    engine::GameObject* reporter = nullptr;
    std::vector<engine::GameObject*> chain;  // the object and its ancestors, at resolution
    std::unique_ptr<btCollisionShape> shape;
    ShapeDesc desc;
    engine::Vec3 center;
    bool isTrigger = false;
    bool haveShape = false;
    // Own Bullet object (Static, Kinematic, Ghost); parts use the body's.
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    // Part or body-attached ghost: placement relative to the body's object frame.
    Pose relative;
    btTransform local = btTransform::getIdentity();
    // Standalone: world pose last applied.
    Pose pose;
    bool havePose = false;
};

}  // namespace physics
