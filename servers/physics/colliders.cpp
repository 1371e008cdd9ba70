/*
 * Enters shaped colliders into the physics world, removes them through the world their proxy
 * names, and turns their dimensions and scale into world-unit shapes.
 */
#include "servers/physics/colliders.h"

#include <algorithm>
#include <cmath>

#include "servers/physics/physics_internal.h"
#include "servers/physics/physics_world.h"

namespace physics {

using engine::Vec3;

void ShapeCollider::OnEnable() {
    if (auto* w = PhysicsWorld::Of(engine())) w->Add(*this);
}

void ShapeCollider::OnDisable() {
    if (proxy_) proxy_->world->Remove(*this);
}

void ShapeCollider::OnDestroy() {
    if (proxy_) proxy_->world->Remove(*this);
}

Rigidbody* AttachedRigidbody(const engine::Collider& collider) {
    // The body already resolved by the world wins; otherwise, as for a collider outside the world,
    // the nearest Rigidbody up the hierarchy is taken.
    if (auto* sc = dynamic_cast<const ShapeCollider*>(&collider);
        sc && sc->proxy_ && sc->proxy_->body)
        return sc->proxy_->body->rb;
    for (const engine::GameObject* o = &collider.gameObject(); o; o = o->parent())
        if (auto* rb = o->GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

namespace {
Vec3 Abs(const Vec3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
}  // namespace

ShapeDesc BoxCollider::Describe(const Vec3& scale) const {
    ShapeDesc d;
    d.type = ShapeDesc::Type::Box;
    // Abs keeps mirrored scales from giving negative extents: size 2 at scale -3 yields 3.
    d.halfExtents = Abs(size.Scaled(scale)) * 0.5f;
    return d;
}

ShapeDesc SphereCollider::Describe(const Vec3& scale) const {
    Vec3 s = Abs(scale);
    ShapeDesc d;
    d.type = ShapeDesc::Type::Sphere;
    // A sphere cannot stretch, so the largest axis decides: radius 0.5 at scale (1, 2, 3) becomes
    // 1.5.
    d.radius = std::fabs(radius) * std::max(s.x, std::max(s.y, s.z));
    return d;
}

ShapeDesc CapsuleCollider::Describe(const Vec3& scale) const {
    Vec3 s = Abs(scale);
    ShapeDesc d;
    d.type = ShapeDesc::Type::Capsule;
    d.radius = std::fabs(radius) * std::max(s.x, s.z);
    // Height includes both caps, so it never drops below the diameter: radius 1.5 raises a height
    // of 2 to 3.
    d.height = std::max(std::fabs(height) * s.y, 2 * d.radius);
    return d;
}

}  // namespace physics
