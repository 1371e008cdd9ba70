#pragma once

#include "core/registry.h"

namespace physics {

// Registers "Collider" (the base: isTrigger, center), "BoxCollider" (size), "SphereCollider"
// (radius), "CapsuleCollider" (radius, height) and "Rigidbody" (mass, drag, angularDrag,
// isKinematic, useGravity, centerOfMass; operation SetKinematic(bool)).
void register_types(engine::Registry& registry);

}  // namespace physics
