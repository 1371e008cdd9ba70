// Which Bullet object each collider becomes: its owner (the nearest body or character above it),
// its kind (a part of a body's compound, a static or kinematic object, or a trigger's ghost),
// its shape, and adding it to and taking it out of the Bullet world.

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>

#include "servers/physics/physics_internal.h"

namespace physics {

using engine::GameObject;
using engine::Vec3;

// Sizes are raised to at least 0.001, so a zero or negative radius or extent still gives a shape
// with some volume. A type outside the listed ones is built as a box.
std::unique_ptr<btCollisionShape> MakeShape(const ShapeDesc& d) {
    switch (d.type) {
        case ShapeDesc::Type::Sphere:
            return std::make_unique<btSphereShape>(std::max(d.radius, 0.001f));
        case ShapeDesc::Type::Capsule: {
            float r = std::max(d.radius, 0.001f);
            // Bullet's capsule height is the cylinder between the two cap centres, so both caps
            // come off the full height. With radius 0.5 a height of 2 gives 1; a height of 0.8
            // would give -0.2 and becomes 0, which leaves a sphere.
            return std::make_unique<btCapsuleShape>(r, std::max(d.height - 2 * r, 0.0f));
        }
        case ShapeDesc::Type::Box:
        default: {
            btVector3 half(std::max(d.halfExtents.x, 0.001f), std::max(d.halfExtents.y, 0.001f),
                           std::max(d.halfExtents.z, 0.001f));
            auto box = std::make_unique<btBoxShape>(half);
            // The margin lies inside the box; keep it smaller than a thin box's half-thickness.
            float minHalf = std::min(half.x(), std::min(half.y(), half.z()));
            // A half-thickness of 0.02 gives a margin of 0.01; from 0.08 upward the margin stays
            // at 0.04.
            box->setMargin(std::min(0.04f, 0.5f * minHalf));
            return box;
        }
    }
}

// ---- resolution of owners ----

int PhysicsWorld::Impl::OwnerKey(const ColliderProxy& cp) {
    // The body's id comes before the character's, and 0 stands for a collider with neither.
    if (cp.body) return static_cast<int>(cp.body->id);
    if (cp.character && cp.character->proxy_) return static_cast<int>(cp.character->proxy_->id);
    return 0;
}

// Finds the nearest body (or character) on the collider's object or its ancestors.
void PhysicsWorld::Impl::Resolve(ColliderProxy& cp, BodyProxy*& body, ShapeCollider*& character,
                                 GameObject*& ownerObject) {
    cp.chain.clear();
    // The old version belongs to the old chain. Dropping it makes SyncIn read the placement again
    // even for a collider that RebuildStructure leaves attached.
    cp.chainVersion = ColliderProxy::kUnknownVersion;
    // A character stands on its own, even while carried by a body (a driver in a car).
    if (cp.collider->IsCharacter()) {
        character = cp.collider;
        ownerObject = &cp.collider->gameObject();
    }
    for (GameObject* o = &cp.collider->gameObject(); o; o = o->parent()) {
        cp.chain.push_back(o);
        // The walk goes on to the root after an owner is found, because ChainsValid compares the
        // whole chain, not just the part below the owner.
        if (body || character) continue;
        for (auto& comp : o->components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            // A Rigidbody without a proxy is passed over, and the search goes on to the parents.
            if (rb && rb->proxy_) {
                body = rb->proxy_;
                ownerObject = o;
                break;
            }
        }
        if (body) continue;
        // Bodies are looked for first, so on an object that has both, the body becomes the owner.
        // At most one of body and character is set when the walk ends.
        for (auto& comp : o->components()) {
            auto* sc = dynamic_cast<ShapeCollider*>(comp.get());
            if (sc && sc->IsCharacter() && sc->proxy_) {
                character = sc;
                ownerObject = o;
                break;
            }
        }
    }
}

// Follows the current parents and compares each with the stored chain. The stored pointers are
// only compared, not followed, so an entry that no longer matches just ends the check with false.
bool PhysicsWorld::Impl::ChainsValid() const {
    for (auto& up : colliders) {
        const ColliderProxy& cp = *up;
        const GameObject* o = &cp.collider->gameObject();
        for (GameObject* expected : cp.chain) {
            if (o != expected) return false;
            o = o->parent();
        }
        // Objects left over mean the chain grew at the top: a stored wheel, car no longer matches
        // wheel, car, trailer.
        if (o) return false;
    }
    return true;
}

// Finds each collider's owner again but reattaches only those whose kind, owner or trigger flag
// changed; the others keep their Bullet object and its contacts.
void PhysicsWorld::Impl::RebuildStructure() {
    structureDirty = false;
    for (auto& up : colliders) {
        ColliderProxy& cp = *up;
        BodyProxy* body = nullptr;
        ShapeCollider* character = nullptr;
        GameObject* ownerObject = nullptr;
        Resolve(cp, body, character, ownerObject);
        // The trigger test comes first, so a trigger under a body becomes a ghost and not a part
        // of the compound, while cp.body still names the body it rides on.
        ColliderKind kind = cp.collider->isTrigger ? ColliderKind::Ghost
                            : body                 ? ColliderKind::Part
                            : character            ? ColliderKind::Kinematic
                                                   : ColliderKind::Static;
        if (kind != cp.kind || body != cp.body || character != cp.character ||
            cp.isTrigger != cp.collider->isTrigger) {
            // Detach has to run before the new values are stored: it uses the old kind and body to
            // find the compound or the world call to undo.
            Detach(cp);
            cp.kind = kind;
            cp.body = body;
            cp.character = character;
            Attach(cp);
        }
        cp.reporter =
            ownerObject && ownerObject != &cp.collider->gameObject() ? ownerObject : nullptr;
        // A collider standing on its own is looked at again only when its chain moves.
        if (cp.Standalone())
            for (GameObject* o : cp.chain) o->transform.Watch();
    }
    // A value the move counter is not expected to hold, so the next comparison in SyncIn fails and
    // standalone colliders are checked by their chain versions.
    seenWatchedMoves = ~uint64_t{0};
}

// ---- shapes and objects ----

// Builds the shape for the collider's current fields at a given scale; true when it changed.
bool PhysicsWorld::Impl::UpdateShape(ColliderProxy& cp, const Vec3& scale) {
    ShapeDesc d = cp.collider->Describe(scale);
    // The centre is compared apart from the description because it is an offset in the transform,
    // not a dimension of the shape.
    if (cp.haveShape && d == cp.desc && cp.center == cp.collider->center) return false;
    cp.desc = d;
    cp.center = cp.collider->center;
    // This replaces the previous shape, so callers first take it out of the compound or world,
    // then hand the new pointer to Bullet.
    cp.shape = MakeShape(d);
    cp.haveShape = true;
    return true;
}

void PhysicsWorld::Impl::AddObject(ColliderProxy& cp) {
    btCollisionObject* o = cp.object.get();
    switch (cp.kind) {
        case ColliderKind::Static:
            world.addCollisionObject(o, kGroupStatic, kMaskStatic);
            // Bullet puts static rigid bodies to sleep when they are added, but not plain
            // collision objects, so it is done here.
            o->setActivationState(ISLAND_SLEEPING);
            break;
        case ColliderKind::Kinematic:
            world.addRigidBody(static_cast<btRigidBody*>(o), kGroupKinematic, kMaskKinematic);
            break;
        case ColliderKind::Ghost: {
            // A trigger with an owner moves along with it and gets another group and mask than one
            // standing on its own.
            bool moving = cp.body || cp.character;
            world.addCollisionObject(o, moving ? kGroupMovingTrigger : kGroupStaticTrigger,
                                     moving ? kMaskMovingTrigger : kMaskStaticTrigger);
            break;
        }
        default:
            return;
    }
    cp.inWorld = true;
}

// Needs cp.kind to be the kind the object was added with, since rigid bodies and plain objects
// leave through different calls. The object itself is kept, so SyncIn can add it again after a
// shape change.
void PhysicsWorld::Impl::RemoveObject(ColliderProxy& cp) {
    if (!cp.inWorld || !cp.object) return;
    if (cp.kind == ColliderKind::Kinematic)
        world.removeRigidBody(static_cast<btRigidBody*>(cp.object.get()));
    else
        world.removeCollisionObject(cp.object.get());
    cp.inWorld = false;
}

void PhysicsWorld::Impl::Attach(ColliderProxy& cp) {
    // PlacementPose uses the body's scale and the transform below uses its frame, so a body not
    // read yet is read first.
    if (cp.body && !cp.body->havePose) ReadBodyPose(*cp.body);
    Pose pose = PlacementPose(cp);
    UpdateShape(cp, pose.scale);
    cp.isTrigger = cp.collider->isTrigger;
    cp.relative = pose;
    if (cp.kind == ColliderKind::Part) {
        // A part has no Bullet object of its own. RebuildCompound adds it as a child later in the
        // same SyncIn.
        cp.body->compoundDirty = true;
        return;
    }
    switch (cp.kind) {
        case ColliderKind::Static: {
            cp.object = std::make_unique<btCollisionObject>();
            cp.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            cp.object->setFriction(0.8f);
            break;
        }
        case ColliderKind::Kinematic: {
            btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, cp.shape.get());
            auto body = std::make_unique<btRigidBody>(ci);
            body->setCollisionFlags(body->getCollisionFlags() |
                                    btCollisionObject::CF_KINEMATIC_OBJECT);
            // A kinematic object is moved by the engine, so Bullet must not put it to sleep for
            // seeming still.
            body->forceActivationState(DISABLE_DEACTIVATION);
            cp.object = std::move(body);
            break;
        }
        case ColliderKind::Ghost: {
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            ghost->setCollisionFlags(ghost->getCollisionFlags() |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
            ghost->forceActivationState(DISABLE_DEACTIVATION);
            cp.object = std::move(ghost);
            break;
        }
        default:
            return;
    }
    cp.object->setCollisionShape(cp.shape.get());
    // The object leads back to this proxy, so the proxy must keep its address for as long as the
    // object exists.
    cp.object->setUserPointer(&cp);
    cp.object->setUserIndex(kTagCollider);
    cp.object->setUserIndex2(OwnerKey(cp));
    // With a body the pose is relative to it, so the body's frame is put in front; without one it
    // is already a world pose.
    btTransform t = cp.body ? cp.body->objectFrame * ShapeTransform(pose, cp.center)
                            : ShapeTransform(pose, cp.center);
    cp.object->setWorldTransform(t);
    // Bullet takes a kinematic object's velocity from the difference between these two transforms,
    // so equal ones mean it starts at rest.
    cp.object->setInterpolationWorldTransform(t);
    cp.pose = pose;
    cp.havePose = true;
    cp.chainVersion = cp.ChainVersion();
    AddObject(cp);
}

void PhysicsWorld::Impl::Detach(ColliderProxy& cp) {
    if (cp.kind == ColliderKind::Part && cp.body) {
        auto& parts = cp.body->parts;
        auto it = std::find(parts.begin(), parts.end(), &cp);
        if (it != parts.end()) {
            // Bullet removes a child by swapping the last one into its place; so do we.
            size_t i = static_cast<size_t>(it - parts.begin());
            // Child i of the compound must stay parts[i]. Removing b from a, b, c, d leaves a, d,
            // c in both lists.
            cp.body->compound->removeChildShapeByIndex(static_cast<int>(i));
            parts[i] = parts.back();
            parts.pop_back();
        }
        // ApplyBody then works out the inertia from the parts that remain, or switches to the
        // empty shape if this was the last one.
        cp.body->needsApply = true;
    }
    RemoveObject(cp);
    cp.object.reset();
    // Cleared only after RemoveObject, which still reads the old kind.
    cp.kind = ColliderKind::None;
    cp.havePose = false;
}

}  // namespace physics
