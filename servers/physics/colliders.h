#pragma once

#include "core/components.h"
#include "core/math.h"

namespace physics {

struct ColliderProxy;
class PhysicsWorld;
class Rigidbody;

// What a collider's shape is, in world units (scale applied).
struct ShapeDesc {
    enum class Type { Box, Sphere, Capsule } type = Type::Box;
    engine::Vec3 halfExtents;  // box
    float radius = 0;          // sphere, capsule
    float height = 0;          // capsule: total height, caps included
    bool operator==(const ShapeDesc& o) const {
        return type == o.type && halfExtents == o.halfExtents && radius == o.radius &&
               height == o.height;
    }
};

// Shared behaviour of the shaped colliders: joins the physics world while its object is active
// and the component enabled. Without a Rigidbody on itself or an ancestor it is static; with
// one it is part of that body. A trigger (isTrigger) has no contact response and reports
// OnTriggerEnter / OnTriggerExit to both sides' components.
class ShapeCollider : public engine::Collider {
public:
    // The shape for a given lossy scale of the collider's object.
    virtual ShapeDesc Describe(const engine::Vec3& scale) const = 0;
    // A character's capsule: moved by its Transform like a kinematic body, and it counts as a
    // moving collider for trigger events, although it has no Rigidbody.
    virtual bool IsCharacter() const { return false; }

    bool inWorld() const { return proxy_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    friend Rigidbody* AttachedRigidbody(const engine::Collider& collider);
    ColliderProxy* proxy_ = nullptr;
    // Stable for the component's life, so a collider hidden and shown again within one frame
    // keeps its trigger contacts.
    unsigned physicsId_ = 0;
};

class BoxCollider : public ShapeCollider {
public:
    engine::Vec3 size{1, 1, 1};
    ShapeDesc Describe(const engine::Vec3& scale) const override;
};

class SphereCollider : public ShapeCollider {
public:
    float radius = 0.5f;
    ShapeDesc Describe(const engine::Vec3& scale) const override;
};

// Upright capsule (along the object's y axis); height is the total height, caps included.
class CapsuleCollider : public ShapeCollider {
public:
    float radius = 0.5f;
    float height = 2;
    ShapeDesc Describe(const engine::Vec3& scale) const override;
};

// The Rigidbody a collider belongs to (on its object or the nearest ancestor with one), or null.
// The `other` collider of a trigger event may sit on a child of a car; this finds the car.
Rigidbody* AttachedRigidbody(const engine::Collider& collider);

}  // namespace physics
