/*
 * Describes the colliders and the rigid body to the engine's registry by name, tying each field
 * name to a member pointer; the three shapes name engine::Collider as their base and add just
 * their own dimensions.
 */
#include "servers/physics/register.h"

#include "core/components.h"
#include "servers/physics/colliders.h"
#include "servers/physics/rigidbody.h"

namespace physics {

void register_types(engine::Registry& r) {
    r.type<engine::Collider>("Collider")
        .field("isTrigger", &engine::Collider::isTrigger)
        .field("center", &engine::Collider::center);
    r.type<BoxCollider>("BoxCollider").base<engine::Collider>().field("size", &BoxCollider::size);
    r.type<SphereCollider>("SphereCollider")
        .base<engine::Collider>()
        .field("radius", &SphereCollider::radius);
    r.type<CapsuleCollider>("CapsuleCollider")
        .base<engine::Collider>()
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height);
    // Writing isKinematic as a field changes the flag alone, while the SetKinematic operation also
    // has the world apply it at once.
    r.type<Rigidbody>("Rigidbody")
        .field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("useGravity", &Rigidbody::useGravity)
        .field("centerOfMass", &Rigidbody::centerOfMass)
        .op("SetKinematic", &Rigidbody::SetKinematic);
}

}  // namespace physics
