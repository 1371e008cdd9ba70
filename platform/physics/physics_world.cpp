/*
 * Mirrors live rigidbodies and shape colliders into a Bullet world, steps it and carries the
 * results back. Each component gets a proxy; adding one only marks the structure dirty, and the
 * next SyncIn works out which body or character each collider belongs to, then reads changed
 * poses, shapes and settings. A step syncs, simulates, writes active dynamic bodies back to their
 * objects and sends trigger events, with listeners called in between. Queries sync first only when
 * the structure is dirty, so plain moves reach them after a Sync or a Step.
 */
#include "platform/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/physics/physics_internal.h"

namespace physics {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

namespace {

// Pairs of colliders that belong to the same body or character never meet.
struct OwnerFilter : btOverlapFilterCallback {
    // Both sides must accept each other's group before owners are compared. This test has to be
    // repeated here because Bullet's own group and mask check is skipped once a filter callback is
    // set.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        int k0 = o0->getUserIndex2();
        // Key 0 means no owner, so two pieces of scenery pass this line, as do keys 7 and 9, while
        // 7 and 7 are refused.
        return k0 == 0 || k0 != o1->getUserIndex2();
    }
};

// The centre is scaled before it is rotated: with scale 2 and centre (0, 1, 0), an unrotated pose
// at the origin puts the shape at (0, 2, 0). The transform itself carries no scale; the shape's
// dimensions get it through Describe.
btTransform ShapeTransform(const Pose& pose, const Vec3& center) {
    Vec3 origin = pose.position + pose.rotation * center.Scaled(pose.scale);
    return ToBt(origin, pose.rotation);
}

// Sizes are held at 0.001 or more, so a zero or negative dimension still gives a shape with some
// volume.
std::unique_ptr<btCollisionShape> MakeShape(const ShapeDesc& d) {
    switch (d.type) {
        case ShapeDesc::Type::Sphere:
            return std::make_unique<btSphereShape>(std::max(d.radius, 0.001f));
        case ShapeDesc::Type::Capsule: {
            float r = std::max(d.radius, 0.001f);
            // Bullet's capsule height counts just the cylinder between the caps: height 2 with
            // radius 0.5 gives 1. A height below the diameter gives 0, which is a sphere.
            return std::make_unique<btCapsuleShape>(r, std::max(d.height - 2 * r, 0.0f));
        }
        case ShapeDesc::Type::Box:
        default: {
            btVector3 half(std::max(d.halfExtents.x, 0.001f), std::max(d.halfExtents.y, 0.001f),
                           std::max(d.halfExtents.z, 0.001f));
            auto box = std::make_unique<btBoxShape>(half);
            // The margin lies inside the box; keep it smaller than a thin box's half-thickness.
            float minHalf = std::min(half.x(), std::min(half.y(), half.z()));
            // A half-thickness of 0.02 gives a margin of 0.01; from 0.08 upwards the margin stays
            // at 0.04.
            box->setMargin(std::min(0.04f, 0.5f * minHalf));
            return box;
        }
    }
}

float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Ids of bodies and colliders, unique in the process (they double as owner keys of the filter).
uint32_t NextPhysicsId() {
    // Starts at 1 because the filter reads 0 as no owner.
    static std::atomic<uint32_t> next{1};
    return next++;
}

// The lower id goes into the high half, so (5, 3) and (3, 5) give the same key. Ordering by this
// key is what lets UpdateTriggers merge two lists in one walk.
uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

}  // namespace

struct PhysicsWorld::Impl {
    Impl() {
        // Bullet's ghost objects learn of their overlapping pairs through this callback.
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Static objects' boxes are refreshed when they move, not every step.
        world.setForceUpdateAllAabbs(false);
    }

    // The order of these members matters: world takes pointers to the four before it, and the
    // proxies declared after it are destroyed first, as members go in reverse order.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btGhostPairCallback ghostCallback;
    OwnerFilter filter;
    btCollisionObject probe;  // stands in for a shape in contact tests

    std::vector<std::unique_ptr<BodyProxy>> bodies;
    std::vector<std::unique_ptr<ColliderProxy>> colliders;
    std::vector<StepListener*> listeners;
    // Set when RemoveListener leaves a null in the list; loops over the list must skip nulls until
    // CompactListeners has run.
    bool listenersHaveGaps = false;
    // Set when a body or collider joins or leaves. Owners must then be resolved again before the
    // body and character links of the proxies are used.
    bool structureDirty = false;

    struct RawPair {
        uint64_t key;
        ColliderProxy* a;  // the lower id
        ColliderProxy* b;
        bool operator<(const RawPair& o) const { return key < o.key; }
    };
    // Kept from one step to the next, so it holds Refs rather than proxy pointers: a proxy may be
    // gone by the time the exit event is sent.
    struct TriggerPair {
        uint64_t key = 0;
        engine::Ref<engine::Collider> a, b;
        engine::Ref<GameObject> reporterA, reporterB;
    };
    std::vector<RawPair> raw;
    // current holds the pairs touching after the last step, sorted by key. The others are working
    // lists, kept as members to reuse their memory.
    std::vector<TriggerPair> current, next, entered, exited;

    // ---- resolution of owners ----

    static ColliderProxy* ColliderOf(const btCollisionObject* o, int index) {
        // One Bullet object stands for all the parts of a body, so the child index picks the
        // collider through parts. A standalone object points at its own collider and the index is
        // ignored.
        switch (o->getUserIndex()) {
            case kTagBody: {
                auto* b = static_cast<BodyProxy*>(o->getUserPointer());
                if (b->parts.empty()) return nullptr;
                // Bullet passes -1 where no child is involved; the first part then stands for the
                // whole body.
                if (index < 0 || index >= static_cast<int>(b->parts.size())) index = 0;
                return b->parts[index];
            }
            case kTagCollider:
                return static_cast<ColliderProxy*>(o->getUserPointer());
            default:
                return nullptr;
        }
    }

    // Resolve sets at most one of body and character. Bodies and colliders draw ids from the same
    // counter, so a body's key cannot equal a character's. A trigger on a body shares the key of
    // the body's own object and so never pairs with it.
    static int OwnerKey(const ColliderProxy& cp) {
        if (cp.body) return static_cast<int>(cp.body->id);
        if (cp.character && cp.character->proxy_) return static_cast<int>(cp.character->proxy_->id);
        return 0;
    }

    // Finds the nearest body (or character) on the collider's object or its ancestors.
    void Resolve(ColliderProxy& cp, BodyProxy*& body, ShapeCollider*& character,
                 GameObject*& ownerObject) {
        // The chain is recorded up to the root even after an owner is found, because ChainsValid
        // compares all of it later to notice a changed parent.
        cp.chain.clear();
        // A character stands on its own, even while carried by a body (a driver in a car).
        if (cp.collider->IsCharacter()) {
            character = cp.collider;
            ownerObject = &cp.collider->gameObject();
        }
        for (GameObject* o = &cp.collider->gameObject(); o; o = o->parent()) {
            cp.chain.push_back(o);
            if (body || character) continue;
            // Bodies are looked for before characters, so on one object the body wins. A component
            // without a proxy has not joined the world and cannot be an owner.
            for (auto& comp : o->components()) {
                auto* rb = dynamic_cast<Rigidbody*>(comp.get());
                if (rb && rb->proxy_) {
                    body = rb->proxy_;
                    ownerObject = o;
                    break;
                }
            }
            if (body) continue;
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

    // Compares each recorded chain with the live parents. It fails on a changed link, and also
    // when a parent is left over past the recorded end, so a new ancestor above the old root is
    // noticed. A collider that was never resolved has an empty chain and fails too.
    bool ChainsValid() const {
        for (auto& up : colliders) {
            const ColliderProxy& cp = *up;
            const GameObject* o = &cp.collider->gameObject();
            for (GameObject* expected : cp.chain) {
                if (o != expected) return false;
                o = o->parent();
            }
            if (o) return false;
        }
        return true;
    }

    // Resolves the owner of every collider but re-attaches just those whose kind, owner or trigger
    // flag changed; the rest keep their Bullet objects and with them their contacts.
    void RebuildStructure() {
        structureDirty = false;
        for (auto& up : colliders) {
            ColliderProxy& cp = *up;
            BodyProxy* body = nullptr;
            ShapeCollider* character = nullptr;
            GameObject* ownerObject = nullptr;
            Resolve(cp, body, character, ownerObject);
            // The trigger flag is tested first: under a body, a trigger becomes a ghost of its own
            // and not a part of the compound, where it would push things and add to the inertia.
            ColliderKind kind = cp.collider->isTrigger ? ColliderKind::Ghost
                                : body                 ? ColliderKind::Part
                                : character            ? ColliderKind::Kinematic
                                                       : ColliderKind::Static;
            if (kind != cp.kind || body != cp.body || character != cp.character ||
                cp.isTrigger != cp.collider->isTrigger) {
                // Detach reads the old kind and body to undo the right registration, so it must
                // run before they are overwritten.
                Detach(cp);
                cp.kind = kind;
                cp.body = body;
                cp.character = character;
                Attach(cp);
            }
            // Null when the owner is the collider's own object, which hears the events anyway.
            cp.reporter =
                ownerObject && ownerObject != &cp.collider->gameObject() ? ownerObject : nullptr;
        }
    }

    // ---- shapes and objects ----

    // Builds the shape for the collider's current fields at a given scale; true when it changed.
    bool UpdateShape(ColliderProxy& cp, const Vec3& scale) {
        ShapeDesc d = cp.collider->Describe(scale);
        if (cp.haveShape && d == cp.desc && cp.center == cp.collider->center) return false;
        cp.desc = d;
        cp.center = cp.collider->center;
        // This frees the old shape, so Bullet must no longer be using it: SyncIn takes the object
        // out of the world first, and RebuildCompound empties the compound first.
        cp.shape = MakeShape(d);
        cp.haveShape = true;
        return true;
    }

    // A collider with a body is placed relative to that body, any other in the world. The body's
    // scale is taken from its last read pose, so that pose must be up to date before this is
    // called.
    Pose PlacementPose(const ColliderProxy& cp) const {
        const GameObject& obj = cp.collider->gameObject();
        if (cp.body) return RelativePose(obj, cp.body->rb->gameObject(), cp.body->pose.scale);
        return WorldPose(obj);
    }

    void AddObject(ColliderProxy& cp) {
        btCollisionObject* o = cp.object.get();
        switch (cp.kind) {
            case ColliderKind::Static:
                world.addCollisionObject(o, kGroupStatic, kMaskStatic);
                // With forced updates off, Bullet refreshes the boxes of active objects in each
                // step; a sleeping state keeps scenery out of that pass.
                o->setActivationState(ISLAND_SLEEPING);
                break;
            case ColliderKind::Kinematic:
                world.addRigidBody(static_cast<btRigidBody*>(o), kGroupKinematic, kMaskKinematic);
                break;
            case ColliderKind::Ghost: {
                // A trigger with an owner can be carried into scenery, so it uses the group that
                // meets static solids too. A fixed trigger meets just what can come to it.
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

    // Does nothing for an object that is not in the world, so it can be called for parts, which
    // have no object of their own. The kind must still be the one it was added under.
    void RemoveObject(ColliderProxy& cp) {
        if (!cp.inWorld || !cp.object) return;
        if (cp.kind == ColliderKind::Kinematic)
            world.removeRigidBody(static_cast<btRigidBody*>(cp.object.get()));
        else
            world.removeCollisionObject(cp.object.get());
        cp.inWorld = false;
    }

    // Expects kind, body and character to be set by the caller. A part just asks for its body's
    // compound to be rebuilt; the other kinds get their own Bullet object, placed and added to the
    // world here.
    void Attach(ColliderProxy& cp) {
        // A body that has just joined has read no pose yet, and both PlacementPose and objectFrame
        // depend on it.
        if (cp.body && !cp.body->havePose) ReadBodyPose(*cp.body);
        Pose pose = PlacementPose(cp);
        UpdateShape(cp, pose.scale);
        cp.isTrigger = cp.collider->isTrigger;
        cp.relative = pose;
        if (cp.kind == ColliderKind::Part) {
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
                // Mass 0 keeps forces and contacts from moving it, while the kinematic flag makes
                // Bullet pass its motion on to the bodies it touches.
                btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, cp.shape.get());
                auto body = std::make_unique<btRigidBody>(ci);
                body->setCollisionFlags(body->getCollisionFlags() |
                                        btCollisionObject::CF_KINEMATIC_OBJECT);
                // Its pose is set from outside. Asleep, it would have neither its box nor its
                // velocity refreshed by the step.
                body->forceActivationState(DISABLE_DEACTIVATION);
                cp.object = std::move(body);
                break;
            }
            case ColliderKind::Ghost: {
                auto ghost = std::make_unique<btPairCachingGhostObject>();
                // The flag stops the pushing but not the contact points, and GatherTriggerContacts
                // recognises triggers by it.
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
        // The way back from a Bullet object to its collider. Proxies are held by unique_ptr, so
        // this address stays good while the colliders list grows.
        cp.object->setUserPointer(&cp);
        cp.object->setUserIndex(kTagCollider);
        // Must be set before AddObject: the filter is asked as pairs form, and a late key would
        // let a trigger pair with its own body.
        cp.object->setUserIndex2(OwnerKey(cp));
        btTransform t = cp.body ? cp.body->objectFrame * ShapeTransform(pose, cp.center)
                                : ShapeTransform(pose, cp.center);
        cp.object->setWorldTransform(t);
        // Both transforms are set so that the first step sees no motion; a kinematic object would
        // otherwise get a velocity from the identity frame to its place.
        cp.object->setInterpolationWorldTransform(t);
        cp.pose = pose;
        cp.havePose = true;
        AddObject(cp);
    }

    // Undoes Attach and leaves kind at None, which no resolved collider has, so the next
    // RebuildStructure attaches it again. The body and character links stay; whoever destroys
    // their target must clear them.
    void Detach(ColliderProxy& cp) {
        if (cp.kind == ColliderKind::Part && cp.body) {
            auto& parts = cp.body->parts;
            auto it = std::find(parts.begin(), parts.end(), &cp);
            if (it != parts.end()) {
                // Bullet removes a child by swapping the last one into its place; so do we.
                size_t i = static_cast<size_t>(it - parts.begin());
                // With parts A, B and C, removing A leaves C and B on both sides, so child 0 still
                // leads to the right collider.
                cp.body->compound->removeChildShapeByIndex(static_cast<int>(i));
                parts[i] = parts.back();
                parts.pop_back();
            }
            // The remaining children are still placed correctly, but inertia and box have changed,
            // so the body is applied again without a rebuild.
            cp.body->needsApply = true;
        }
        RemoveObject(cp);
        cp.object.reset();
        cp.kind = ColliderKind::None;
        cp.havePose = false;
    }

    // ---- bodies ----

    void ReadBodyPose(BodyProxy& bp) {
        bp.pose = WorldPose(bp.rb->gameObject());
        bp.havePose = true;
        bp.objectFrame = ToBt(bp.pose.position, bp.pose.rotation);
    }

    // Bullet places a body by its centre of mass, so the offset is added on the way in. WriteBack
    // takes it off again, and RebuildCompound shifts the parts the opposite way, so the shapes
    // stay where the object has them.
    btTransform CenterOfMassFrame(const BodyProxy& bp) const {
        return bp.objectFrame * btTransform(btQuaternion::getIdentity(), ToBt(bp.rb->centerOfMass));
    }

    void RebuildCompound(BodyProxy& bp) {
        btCompoundShape& compound = *bp.compound;
        // The children must be out of the compound before UpdateShape below may free their shapes.
        // Removing from the end moves no other child.
        while (compound.getNumChildShapes() > 0)
            compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
        bp.parts.clear();
        // With the centre of mass at (0, -0.5, 0), a part at the object's origin lies at (0, 0.5,
        // 0) in the compound.
        btTransform toCom(btQuaternion::getIdentity(), ToBt(-bp.rb->centerOfMass));
        for (auto& up : colliders) {
            ColliderProxy& cp = *up;
            if (cp.kind != ColliderKind::Part || cp.body != &bp) continue;
            cp.relative = PlacementPose(cp);
            UpdateShape(cp, cp.relative.scale);
            cp.local = toCom * ShapeTransform(cp.relative, cp.center);
            compound.addChildShape(cp.local, cp.shape.get());
            bp.parts.push_back(&cp);
        }
        bp.compoundDirty = false;
        bp.needsApply = true;
    }

    // Puts the body into the world with its current shape, mass, flags and placement.
    void ApplyBody(BodyProxy& bp) {
        Rigidbody& rb = *bp.rb;
        btRigidBody* b = bp.body.get();
        // Bullet files a body by its group, mask and static or kinematic state at the moment it is
        // added, so the body has to leave before these change.
        if (bp.inWorld) {
            world.removeRigidBody(b);
            bp.inWorld = false;
        }
        bool kinematic = rb.isKinematic;
        // massApplied starts at -1, so the first application is no switch, and a dynamic body
        // keeps the velocity that Add gave it.
        bool switched = bp.massApplied >= 0 && kinematic != bp.kinematicApplied;
        bool solid = !bp.parts.empty();
        btCollisionShape* shape = solid ? static_cast<btCollisionShape*>(bp.compound.get())
                                        : static_cast<btCollisionShape*>(&bp.empty);
        if (solid) bp.compound->recalculateLocalAabb();
        b->setCollisionShape(shape);
        // Bullet takes mass 0 as static, so a mass of 0 or less counts as 0.001 for a dynamic
        // body.
        float mass = std::max(rb.mass, 0.001f);
        int flags = b->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (kinematic) {
            b->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            b->setMassProps(0, btVector3(0, 0, 0));
        } else {
            b->setCollisionFlags(flags);
            btVector3 inertia(0, 0, 0);
            // Without parts the inertia stays 0, which Bullet treats as infinite: forces move such
            // a body, but torques do not turn it.
            if (solid) shape->calculateLocalInertia(mass, inertia);
            b->setMassProps(mass, inertia);
        }
        b->setDamping(Clamp01(rb.drag), Clamp01(rb.angularDrag));
        // Zero gravity alone would not last: addRigidBody below gives the world's gravity to a
        // dynamic body that lacks this flag.
        if (rb.useGravity)
            b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        else
            b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(rb.useGravity && !kinematic ? world.getGravity() : btVector3(0, 0, 0));

        // Read again here, so the body enters the world where its object stands now.
        ReadBodyPose(bp);
        b->setCenterOfMassTransform(CenterOfMassFrame(bp));
        b->updateInertiaTensor();
        // A body that changes between dynamic and kinematic starts at rest. A dynamic one that is
        // just applied again keeps its velocity.
        if (switched || kinematic) {
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
        }
        b->clearForces();

        if (solid && !kinematic) {
            // Continuous collision for fast bodies, so a car cannot pass through a thin wall.
            btVector3 mn, mx;
            shape->getAabb(btTransform::getIdentity(), mn, mx);
            btVector3 ext = (mx - mn) * 0.5f;
            // Half-sizes of 0.9, 0.6 and 2 give 0.6: Bullet then sweeps a sphere of radius 0.24
            // whenever one step moves the body by more than 0.3.
            float minExtent = std::max(0.05f, std::min(ext.x(), std::min(ext.y(), ext.z())));
            b->setCcdMotionThreshold(minExtent * 0.5f);
            b->setCcdSweptSphereRadius(minExtent * 0.4f);
        } else {
            // Zero turns the sweep off.
            b->setCcdMotionThreshold(0);
        }

        // Group and mask 0 fail the filter against everything, so a body without parts moves but
        // meets nothing.
        int group = !solid ? 0 : kinematic ? kGroupKinematic : kGroupDynamic;
        int mask = !solid ? 0 : kinematic ? kMaskKinematic : kMaskDynamic;
        world.addRigidBody(b, group, mask);
        if (kinematic) {
            b->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            // A body that was kinematic still has deactivation disabled, and plain
            // setActivationState does not leave that state. Being awake also lets a resting body
            // react to its new mass or shape.
            b->forceActivationState(ACTIVE_TAG);
            b->setDeactivationTime(0);
        }
        bp.inWorld = true;
        bp.needsApply = false;
        bp.kinematicApplied = kinematic;
        // The raw field is stored and not the clamped mass, since SyncIn compares it with the
        // field: storing 0.001 for a mass of 0 would apply the body again in each step.
        bp.massApplied = rb.mass;
        bp.dragApplied = rb.drag;
        bp.angularDragApplied = rb.angularDrag;
        bp.gravityApplied = rb.useGravity;
        bp.comApplied = rb.centerOfMass;
    }

    // ---- the per-step read of placements and structure ----

    void SyncIn() {
        // The order below matters. Owners come first, then body poses, then colliders, which are
        // placed relative to those poses and may mark compounds dirty. Rebuilding and applying
        // come last, so several changes to one body cost a single pass.
        if (structureDirty || !ChainsValid()) RebuildStructure();

        for (auto& up : bodies) {
            BodyProxy& bp = *up;
            Rigidbody& rb = *bp.rb;
            if (rb.isKinematic != bp.kinematicApplied || rb.mass != bp.massApplied ||
                rb.drag != bp.dragApplied || rb.angularDrag != bp.angularDragApplied ||
                rb.useGravity != bp.gravityApplied)
                bp.needsApply = true;
            // A new centre of mass shifts each child within the compound, so applying the body
            // alone is not enough; RebuildCompound asks for that as well.
            if (!(rb.centerOfMass == bp.comApplied)) bp.compoundDirty = true;
            Pose p = WorldPose(rb.gameObject());
            // The body's scale goes into the shapes and placements of its parts.
            if (bp.havePose && !(p.scale == bp.pose.scale)) bp.compoundDirty = true;
            // WriteBack stores the pose it wrote, so the simulation's own motion compares equal
            // here and just a move from outside gets past.
            if (bp.havePose && p == bp.pose) continue;
            bool jump = !bp.havePose ||
                        (p.position - bp.pose.position).Length() > Rigidbody::kTeleportDistance;
            bp.pose = p;
            bp.havePose = true;
            bp.objectFrame = ToBt(p.position, p.rotation);
            if (!bp.inWorld) continue;
            btRigidBody* b = bp.body.get();
            btTransform t = CenterOfMassFrame(bp);
            if (bp.kinematicApplied) {
                // Followed: the step derives the velocity from the motion, unless it jumped.
                b->setWorldTransform(t);
                // Moving the previous transform along leaves no motion to derive a velocity from,
                // so a jump does not fling what the body touches.
                if (jump) b->setInterpolationWorldTransform(t);
            } else {
                // Moved from outside: teleport, keeping the velocity.
                b->setCenterOfMassTransform(t);
                // A sleeping body would otherwise hang at its new place without falling.
                b->activate(true);
            }
            // Queries may run before the next step, and they find a body through this box.
            world.updateSingleAabb(b);
        }

        for (auto& up : colliders) {
            ColliderProxy& cp = *up;
            if (cp.kind == ColliderKind::None) continue;
            Pose pose = PlacementPose(cp);
            ShapeDesc d = cp.collider->Describe(pose.scale);
            bool shapeChanged = !(d == cp.desc) || !(cp.center == cp.collider->center);
            if (cp.kind == ColliderKind::Part) {
                // RebuildCompound reads each part of a dirty body afresh, so there is nothing to
                // do here.
                if (cp.body->compoundDirty) continue;
                if (shapeChanged) {
                    cp.body->compoundDirty = true;
                } else if (pose != cp.relative) {
                    // A part that just moved is shifted in place: the body stays in the world,
                    // with mass and inertia as last applied.
                    cp.relative = pose;
                    auto& parts = cp.body->parts;
                    auto it = std::find(parts.begin(), parts.end(), &cp);
                    if (it == parts.end()) {
                        cp.body->compoundDirty = true;
                        continue;
                    }
                    btTransform toCom(btQuaternion::getIdentity(),
                                      ToBt(-cp.body->rb->centerOfMass));
                    cp.local = toCom * ShapeTransform(pose, cp.center);
                    cp.body->compound->updateChildTransform(static_cast<int>(it - parts.begin()),
                                                            cp.local, true);
                    if (cp.body->inWorld) world.updateSingleAabb(cp.body->body.get());
                }
                continue;
            }
            // The object leaves the world before its shape is freed and comes back with the new
            // one. Clearing havePose forces the placement below even at an unchanged pose, because
            // a new centre moves the shape.
            if (shapeChanged) {
                RemoveObject(cp);
                UpdateShape(cp, pose.scale);
                cp.object->setCollisionShape(cp.shape.get());
                AddObject(cp);
                cp.havePose = false;
            }
            if (cp.body) {
                // A trigger riding on a body: placed from the body's frame every step.
                cp.relative = pose;
                btTransform t = cp.body->objectFrame * ShapeTransform(pose, cp.center);
                cp.object->setWorldTransform(t);
                world.updateSingleAabb(cp.object.get());
                continue;
            }
            if (cp.havePose && pose == cp.pose) continue;
            bool jump = !cp.havePose ||
                        (pose.position - cp.pose.position).Length() > Rigidbody::kTeleportDistance;
            cp.pose = pose;
            cp.havePose = true;
            btTransform t = ShapeTransform(pose, cp.center);
            cp.object->setWorldTransform(t);
            // A kinematic object keeps its previous transform here, and Bullet derives its
            // velocity from the difference: 0.2 moved in a step of 0.02, if short of a jump, gives
            // a speed of 10.
            if (cp.kind != ColliderKind::Kinematic || jump)
                cp.object->setInterpolationWorldTransform(t);
            world.updateSingleAabb(cp.object.get());
        }

        for (auto& up : bodies) {
            BodyProxy& bp = *up;
            // Rebuilding sets needsApply, so it goes first and one application covers both.
            if (bp.compoundDirty) RebuildCompound(bp);
            if (bp.needsApply) ApplyBody(bp);
        }
    }

    void WriteBack() {
        for (auto& up : bodies) {
            BodyProxy& bp = *up;
            // Kinematic bodies follow their objects and not the reverse.
            if (!bp.inWorld || bp.kinematicApplied) continue;
            btRigidBody* b = bp.body.get();
            // A sleeping body has not moved, so its object is left untouched.
            if (!b->isActive()) continue;
            btTransform objectT =
                b->getCenterOfMassTransform() *
                btTransform(btQuaternion::getIdentity(), ToBt(-bp.rb->centerOfMass));
            engine::Transform& tr = bp.rb->transform();
            tr.SetRotation(FromBt(objectT.getRotation()));
            tr.SetPosition(FromBt(objectT.getOrigin()));
            // Read back from the object and not kept from Bullet: rounding on the way through the
            // parents' transforms would otherwise look like an outside move in the next SyncIn and
            // wake the body.
            bp.pose = WorldPose(bp.rb->gameObject());
            bp.objectFrame = ToBt(bp.pose.position, bp.pose.rotation);
        }
    }

    // ---- triggers ----

    void GatherTriggerContacts() {
        raw.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            // Two solids are no concern of triggers; one side without contact response is enough
            // to go on.
            if (o0->hasContactResponse() && o1->hasContactResponse()) continue;
            int points = m->getNumContacts();
            for (int j = 0; j < points; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                // Bullet makes contact points for shapes that are merely near, so a distance of 0
                // or more is not yet an overlap.
                if (pt.getDistance() >= 0) continue;
                ColliderProxy* a = ColliderOf(o0, pt.m_index0);
                ColliderProxy* b = ColliderOf(o1, pt.m_index1);
                if (!a || !b || a == b) continue;
                if (a->id > b->id) std::swap(a, b);
                raw.push_back({PairKey(a->id, b->id), a, b});
            }
        }
        // One pair can give several points: keys 7, 9, 7 become 7, 9. The sorted order is also
        // what the merge in UpdateTriggers relies on.
        std::sort(raw.begin(), raw.end());
        raw.erase(std::unique(raw.begin(), raw.end(),
                              [](const RawPair& x, const RawPair& y) { return x.key == y.key; }),
                  raw.end());
    }

    static void NotifyObject(GameObject& object, engine::Collider& other, bool enter) {
        // By index: a handler may add components to the object.
        const auto& comps = object.components();
        for (size_t k = 0; k < comps.size(); ++k) {
            engine::Component* c = comps[k].get();
            if (enter)
                c->OnTriggerEnter(other);
            else
                c->OnTriggerExit(other);
        }
    }

    static void Notify(engine::Collider& self, GameObject* reporter, engine::Collider& other,
                       bool enter) {
        GameObject& own = self.gameObject();
        NotifyObject(own, other, enter);
        if (reporter && reporter != &own) NotifyObject(*reporter, other, enter);
    }

    static void Deliver(const TriggerPair& p, bool enter) {
        engine::Collider* a = p.a.get();
        engine::Collider* b = p.b.get();
        // A collider that was destroyed can be handed to no one.
        if (!a || !b) return;
        Notify(*a, p.reporterA.get(), *b, enter);
        // The handlers just called may have destroyed either collider, so both Refs are read
        // again.
        a = p.a.get();
        b = p.b.get();
        if (!a || !b) return;
        Notify(*b, p.reporterB.get(), *a, enter);
    }

    // Merges the pairs of this step with those of the last in one walk over two sorted lists. Old
    // keys 3 and 5 against new keys 5 and 8 give an exit for 3, an entry for 8 and no event for 5.
    // next is filled in key order, so it is already sorted for the following step.
    void UpdateTriggers() {
        GatherTriggerContacts();
        next.clear();
        entered.clear();
        exited.clear();
        size_t i = 0, j = 0;
        while (i < raw.size() || j < current.size()) {
            if (j == current.size() || (i < raw.size() && raw[i].key < current[j].key)) {
                TriggerPair tp;
                tp.key = raw[i].key;
                tp.a = raw[i].a->collider;
                tp.b = raw[i].b->collider;
                tp.reporterA = raw[i].a->reporter;
                tp.reporterB = raw[i].b->reporter;
                entered.push_back(tp);
                next.push_back(std::move(tp));
                ++i;
            } else if (i == raw.size() || current[j].key < raw[i].key) {
                // A pair whose collider left the world lands here too, as its contacts are gone.
                // Deliver sends the exit if both colliders still exist.
                exited.push_back(std::move(current[j]));
                ++j;
            } else {
                next.push_back(std::move(current[j]));
                ++i;
                ++j;
            }
        }
        current.swap(next);
        next.clear();
        // Events go out after the bookkeeping: handlers may change the world freely.
        for (auto& p : exited) Deliver(p, false);
        // Entries follow the exits, so something passing straight from one trigger into another is
        // reported as leaving the first before entering the second.
        for (auto& p : entered) Deliver(p, true);
        exited.clear();
        entered.clear();
    }

    // ---- exact ray tests ----
    // Bullet's ray test against a convex shape iterates (subsimplex cast) and loses precision on
    // large shapes: a wheel ray over a 2 km ground box misses now and then. Boxes and spheres,
    // alone or in compounds, are therefore intersected exactly here; Bullet does the rest.

    struct RayResult {
        const btCollisionObject* object = nullptr;
        int child = -1;
        // Doubles as the limit a new hit has to beat, so it starts at the full length of the ray.
        float fraction = 1;
        btVector3 point{0, 0, 0}, normal{0, 1, 0};
    };

    // Collects the objects whose boxes the ray may cross and leaves the exact tests to RayClosest.
    // Triggers drop out by their groups, and so do bodies without parts, whose group is 0.
    struct RayCandidates : btBroadphaseRayCallback {
        std::vector<const btCollisionObject*>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            if ((proxy->m_collisionFilterGroup & kGroupSolid) == 0) return true;
            out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    };
    std::vector<const btCollisionObject*> rayCandidates;

    // Local-space ray (origin o, direction d over t in 0..1) against a centred box.
    static bool RayBox(const btVector3& o, const btVector3& d, const btVector3& half, float& t,
                       btVector3& normal) {
        // For each axis the ray lies between the two faces from t0 to t1, and it is inside the box
        // where the three ranges overlap. From (-3, 0, 0) along (4, 0, 0) with half-size 1, x
        // gives 0.5 to 1, so t is 0.5 and the normal (-1, 0, 0).
        float tEnter = -BT_LARGE_FLOAT, tExit = BT_LARGE_FLOAT;
        int axis = -1;
        float sign = 1;
        for (int k = 0; k < 3; ++k) {
            // A ray parallel to these faces never crosses them: it misses when outside, and
            // otherwise the axis sets no limit. This also avoids a division by zero.
            if (std::fabs(d[k]) < 1e-12f) {
                if (o[k] < -half[k] || o[k] > half[k]) return false;
                continue;
            }
            float inv = 1.0f / d[k];
            float t0 = (-half[k] - o[k]) * inv, t1 = (half[k] - o[k]) * inv;
            // The negative face is entered first, unless the swap shows that the ray runs in the
            // negative direction.
            float s = -1;
            if (t0 > t1) {
                std::swap(t0, t1);
                s = 1;
            }
            if (t0 > tEnter) {
                tEnter = t0;
                axis = k;
                sign = s;
            }
            tExit = std::min(tExit, t1);
            if (tEnter > tExit) return false;
        }
        // Starting inside (or behind) is no hit, as with Bullet's own ray tests.
        if (axis < 0 || tEnter < 0 || tEnter > 1) return false;
        t = tEnter;
        normal = btVector3(0, 0, 0);
        normal[axis] = sign;
        return true;
    }

    static bool RaySphere(const btVector3& o, const btVector3& d, float r, float& t,
                          btVector3& normal) {
        // Takes the smaller root of a*t^2 + 2*b*t + c = 0. From (-3, 0, 0) along (4, 0, 0) with
        // radius 1, a is 16, b is -12 and c is 8; disc is 16, so t = (12 - 4) / 16 = 0.5.
        float a = d.length2();
        if (a < 1e-20f) return false;
        float b = o.dot(d), c = o.length2() - r * r;
        if (c < 0) return false;  // inside
        float disc = b * b - a * c;
        if (disc < 0) return false;
        float hitT = (-b - std::sqrt(disc)) / a;
        if (hitT < 0 || hitT > 1) return false;
        t = hitT;
        normal = (o + d * hitT).normalized();
        return true;
    }

    // One shape at a world placement; true with a closer hit written to r.
    bool RayShape(const btVector3& from, const btVector3& to, const btCollisionObject* o,
                  const btCollisionShape* shape, const btTransform& t, int child, RayResult& r) {
        int type = shape->getShapeType();
        if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE) {
            // The test runs in the shape's own frame. The transform has no scale, so the fraction
            // along the ray is the same in both frames and only the normal has to be turned back.
            btTransform inv = t.inverse();
            btVector3 lo = inv(from), ld = inv(to) - lo;
            float hitT;
            btVector3 n;
            bool hit =
                type == BOX_SHAPE_PROXYTYPE
                    ? RayBox(lo, ld,
                             static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(),
                             hitT, n)
                    : RaySphere(lo, ld, static_cast<const btSphereShape*>(shape)->getRadius(), hitT,
                                n);
            // The comparison is strict: a hit exactly at the end of the ray does not count, and of
            // two equal hits the first one tested stays.
            if (!hit || hitT >= r.fraction) return false;
            r.fraction = hitT;
            r.object = o;
            r.child = child;
            r.point = from.lerp(to, hitT);
            r.normal = t.getBasis() * n;
            return true;
        }
        // Anything else (capsules): Bullet's test, which is precise for small shapes.
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        // Given the best fraction so far, Bullet can drop farther hits by itself.
        cb.m_closestHitFraction = r.fraction;
        btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
        btCollisionObjectWrapper wrap(nullptr, shape, o, t, -1, child);
        btCollisionWorld::rayTestSingleInternal(fromT, toT, &wrap, cb);
        if (!cb.hasHit() || cb.m_closestHitFraction >= r.fraction) return false;
        r.fraction = cb.m_closestHitFraction;
        r.object = o;
        r.child = child;
        r.point = from.lerp(to, r.fraction);
        r.normal = cb.m_hitNormalWorld;
        return true;
    }

    bool RayClosest(const btVector3& from, const btVector3& to, const btCollisionObject* ignore,
                    const GameObject* ignoreObject, RayResult& r) {
        btVector3 dir = to - from;
        // The length is squared, so rays shorter than 0.000001 count as a miss; they have no
        // usable direction to normalise.
        if (dir.length2() < 1e-12f) return false;
        RayCandidates cb;
        cb.out = &rayCandidates;
        rayCandidates.clear();
        btVector3 unit = dir.normalized();
        for (int k = 0; k < 3; ++k) {
            // Bullet's broadphase reads these inverses and signs for its box tests; the large
            // value stands in for a division by zero on an axis the ray does not move along.
            cb.m_rayDirectionInverse[k] = unit[k] == 0 ? BT_LARGE_FLOAT : 1.0f / unit[k];
            cb.m_signs[k] = cb.m_rayDirectionInverse[k] < 0;
        }
        // The direction is of unit length, so the limit is the ray's length and not 1.
        cb.m_lambda_max = unit.dot(dir);
        broadphase.rayTest(from, to, cb);
        // Starts afresh at fraction 1. Each RayShape call can only bring r nearer, so the order of
        // the candidates decides nothing but ties.
        r = RayResult();
        for (const btCollisionObject* o : rayCandidates) {
            if (o == ignore || !o->hasContactResponse()) continue;
            const btCollisionShape* shape = o->getCollisionShape();
            const btTransform& t = o->getWorldTransform();
            // Children are tested one by one, so that the hit names its child, which leads to the
            // collider, and so that ignoreObject can leave out single parts of a body.
            if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
                auto* compound = static_cast<const btCompoundShape*>(shape);
                for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                    if (ignoreObject && BelongsTo(ColliderOf(o, i), ignoreObject)) continue;
                    RayShape(from, to, o, compound->getChildShape(i),
                             t * compound->getChildTransform(i), i, r);
                }
                continue;
            }
            if (ignoreObject && BelongsTo(ColliderOf(o, -1), ignoreObject)) continue;
            RayShape(from, to, o, shape, t, -1, r);
        }
        return r.object != nullptr;
    }

    // Walks up from the collider's object, so ignoring an object leaves out its whole subtree.
    static bool BelongsTo(const ColliderProxy* cp, const GameObject* ignore) {
        if (!cp || !ignore) return false;
        for (const GameObject* o = &cp->collider->gameObject(); o; o = o->parent())
            if (o == ignore) return true;
        return false;
    }

    // Erasing shifts the entries, so this waits until the listener loops of Step are over.
    void CompactListeners() {
        if (!listenersHaveGaps) return;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
        listenersHaveGaps = false;
    }
};

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(engine::Engine& engine)
    : engine_(engine), impl_(std::make_unique<Impl>()) {}

// The caller owns the world; the engine is given a plain pointer, which the destructor takes back.
std::unique_ptr<PhysicsWorld> PhysicsWorld::Attach(engine::Engine& engine) {
    if (engine.service<PhysicsWorld>())
        engine.log().Warning(
            "PhysicsWorld::Attach: the engine already has a physics world; "
            "the new one replaces it");
    std::unique_ptr<PhysicsWorld> w(new PhysicsWorld(engine));
    engine.SetPhysics(w.get());
    engine.SetService<PhysicsWorld>(w.get());
    // Components that are already live join now.
    engine.ForEachComponent(
        [&](engine::Component* c) {
            if (!c->isActiveAndEnabled()) return;
            // Bodies and colliders may come in any order here, as owners are resolved in the next
            // SyncIn, after all have joined.
            if (auto* rb = dynamic_cast<Rigidbody*>(c))
                w->Add(*rb);
            else if (auto* sc = dynamic_cast<ShapeCollider*>(c))
                w->Add(*sc);
        },
        false);
    return w;
}

// Listeners are told while the world is still whole. Bullet objects are taken out before the
// proxies that own them are freed. The components must still exist at this point: their proxy_
// pointers are cleared, which makes a later Remove do nothing.
PhysicsWorld::~PhysicsWorld() {
    for (StepListener* l : impl_->listeners)
        if (l) l->OnWorldDestroyed();
    impl_->listeners.clear();
    for (auto& cp : impl_->colliders) {
        impl_->RemoveObject(*cp);
        cp->collider->proxy_ = nullptr;
    }
    for (auto& bp : impl_->bodies) {
        if (bp->inWorld) impl_->world.removeRigidBody(bp->body.get());
        bp->rb->proxy_ = nullptr;
    }
    impl_->colliders.clear();
    impl_->bodies.clear();
    // A world that has been replaced must not take away the registration of its successor.
    if (engine_.service<PhysicsWorld>() == this) {
        engine_.SetService<PhysicsWorld>(nullptr);
        engine_.SetPhysics(nullptr);
    }
}

// Objects moved in FixedUpdate are picked up by SyncIn, so PrePhysics finds Bullet in line with
// them. PostPhysics comes after the write-back and the trigger events and sees the final poses of
// the step.
void PhysicsWorld::Step(float dt) {
    Impl& m = *impl_;
    ++steps_;
    // By index, with the size read each time: a listener may add another, which then runs in the
    // same round, or remove one, which leaves a null.
    for (size_t i = 0; i < m.listeners.size(); ++i)
        if (StepListener* l = m.listeners[i]) l->FixedUpdate(dt);
    m.SyncIn();
    for (size_t i = 0; i < m.listeners.size(); ++i)
        if (StepListener* l = m.listeners[i]) l->PrePhysics(dt);
    // With 0 substeps Bullet advances once by the whole dt and keeps no remainder, so an even step
    // is up to the caller.
    m.world.stepSimulation(dt, 0, dt);
    // Knocks between solids: per body, the largest change of speed one contact pair caused.
    for (int i = 0, n = m.dispatcher.getNumManifolds(); i < n; ++i) {
        const btPersistentManifold* manifold = m.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o[2] = {manifold->getBody0(), manifold->getBody1()};
        if (!o[0]->hasContactResponse() || !o[1]->hasContactResponse()) continue;
        double impulse = 0;
        for (int j = 0; j < manifold->getNumContacts(); ++j)
            impulse += manifold->getContactPoint(j).getAppliedImpulse();
        if (impulse <= 0) continue;
        for (const btCollisionObject* side : o) {
            if (side->getUserIndex() != kTagBody) continue;
            auto* bp = static_cast<BodyProxy*>(side->getUserPointer());
            if (!bp || !bp->rb || !bp->body) continue;
            // An impulse of 3000 on a mass of 1000 changes the speed by 3. A kinematic body has
            // inverse mass 0 and gets 0.
            float dv = static_cast<float>(impulse * bp->body->getInvMass());
            // The value already there takes part, so a weaker knock, in this step or a later one,
            // does not hide a stronger.
            bp->rb->impact_ = std::max(bp->rb->impact_, dv);
        }
    }
    m.WriteBack();
    m.UpdateTriggers();
    for (size_t i = 0; i < m.listeners.size(); ++i)
        if (StepListener* l = m.listeners[i]) l->PostPhysics(dt);
    m.CompactListeners();
}

void PhysicsWorld::Sync() {
    impl_->SyncIn();
}

Vec3 PhysicsWorld::gravity() const {
    return FromBt(impl_->world.getGravity());
}

void PhysicsWorld::SetGravity(const Vec3& g) {
    impl_->world.setGravity(ToBt(g));
    // Each body holds its own gravity in Bullet, so it has to be applied again; the next SyncIn
    // does so and thereby wakes resting dynamic bodies.
    for (auto& bp : impl_->bodies) bp->needsApply = true;
}

size_t PhysicsWorld::bodyCount() const {
    return impl_->bodies.size();
}
size_t PhysicsWorld::colliderCount() const {
    return impl_->colliders.size();
}
size_t PhysicsWorld::triggerPairCount() const {
    return impl_->current.size();
}
btDiscreteDynamicsWorld& PhysicsWorld::bulletWorld() {
    return impl_->world;
}

void PhysicsWorld::AddListener(StepListener* listener) {
    if (!listener) return;
    auto& ls = impl_->listeners;
    // Listed twice, a listener would run twice in each phase of the step.
    if (std::find(ls.begin(), ls.end(), listener) != ls.end()) return;
    ls.push_back(listener);
}

void PhysicsWorld::RemoveListener(StepListener* listener) {
    auto& ls = impl_->listeners;
    auto it = std::find(ls.begin(), ls.end(), listener);
    if (it == ls.end()) return;
    // Left as a gap: the step may be walking the list right now.
    *it = nullptr;
    impl_->listenersHaveGaps = true;
}

// Prepares the Bullet body without putting it into the world. That waits for ApplyBody in the next
// SyncIn, when its parts are known; until then it has the empty shape.
void PhysicsWorld::Add(Rigidbody& rb) {
    if (rb.proxy_) return;
    Impl& m = *impl_;
    auto bp = std::make_unique<BodyProxy>();
    bp->world = this;
    bp->rb = &rb;
    bp->id = NextPhysicsId();
    bp->compound = std::make_unique<btCompoundShape>(false, 0);
    btRigidBody::btRigidBodyConstructionInfo ci(std::max(rb.mass, 0.001f), nullptr, &bp->empty);
    ci.m_friction = 0.6f;
    ci.m_restitution = 0.0f;
    bp->body = std::make_unique<btRigidBody>(ci);
    bp->body->setUserPointer(bp.get());
    bp->body->setUserIndex(kTagBody);
    // The same key that OwnerKey gives to the body's triggers, so the filter keeps them apart.
    bp->body->setUserIndex2(static_cast<int>(bp->id));
    // The first ApplyBody keeps these velocities unless the body is kinematic.
    bp->body->setLinearVelocity(ToBt(rb.pendingVelocity_));
    bp->body->setAngularVelocity(ToBt(rb.pendingAngular_));
    rb.proxy_ = bp.get();
    m.bodies.push_back(std::move(bp));
    m.structureDirty = true;
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    BodyProxy* bp = rb.proxy_;
    if (!bp) return;
    Impl& m = *impl_;
    // Colliders let go while the proxy still exists, because Detach reaches into its compound. The
    // next SyncIn finds them another owner or makes them stand alone.
    for (auto& cp : m.colliders) {
        if (cp->body != bp) continue;
        m.Detach(*cp);
        cp->body = nullptr;
    }
    if (bp->inWorld) m.world.removeRigidBody(bp->body.get());
    rb.proxy_ = nullptr;
    // Cleared so that a later Add does not start the body with a velocity from before.
    rb.pendingVelocity_ = {};
    rb.pendingAngular_ = {};
    m.bodies.erase(
        std::find_if(m.bodies.begin(), m.bodies.end(),
                     [&](const std::unique_ptr<BodyProxy>& p) { return p.get() == bp; }));
    m.structureDirty = true;
}

void PhysicsWorld::Add(ShapeCollider& c) {
    if (c.proxy_) return;
    Impl& m = *impl_;
    auto cp = std::make_unique<ColliderProxy>();
    cp->world = this;
    cp->collider = &c;
    // The id survives removal. A collider taken out and put back between two steps keeps its pair
    // keys, so a trigger it still touches sends no second enter event.
    if (!c.physicsId_) c.physicsId_ = NextPhysicsId();
    cp->id = c.physicsId_;
    c.proxy_ = cp.get();
    m.colliders.push_back(std::move(cp));
    m.structureDirty = true;
}

void PhysicsWorld::Remove(ShapeCollider& c) {
    ColliderProxy* cp = c.proxy_;
    if (!cp) return;
    Impl& m = *impl_;
    m.Detach(*cp);
    // Colliders that belonged to this character are resolved again.
    for (auto& other : m.colliders) {
        if (other->character != &c) continue;
        // Their Bullet objects carry this character's id as owner key, so they are made anew. The
        // character's own proxy matches as well, and a second Detach changes nothing.
        m.Detach(*other);
        other->character = nullptr;
    }
    c.proxy_ = nullptr;
    m.colliders.erase(
        std::find_if(m.colliders.begin(), m.colliders.end(),
                     [&](const std::unique_ptr<ColliderProxy>& p) { return p.get() == cp; }));
    m.structureDirty = true;
}

void PhysicsWorld::ApplyKinematic(Rigidbody& rb) {
    if (!rb.proxy_) return;
    // The sync sees that isKinematic differs from what was applied and applies the body at once;
    // other waiting changes go in with it.
    impl_->SyncIn();
}

// ---- queries ----

namespace {

// Finds the first solid that stops a moving shape, along with the collider it belongs to.
struct SolidSweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SolidSweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ign)
        : ClosestConvexResultCallback(from, to), ignore(ign), direction((to - from).normalized()) {
        // The masks of static objects list movers only, so the query poses as a dynamic body to be
        // accepted.
        m_collisionFilterGroup = kGroupDynamic;
        m_collisionFilterMask = kGroupSolid;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != ignore && o->hasContactResponse();
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        // Surfaces the shape moves away from (or along) do not stop it: it can leave an overlap.
        if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
        // Farther hits are dropped before hitCollider is set, so the collider and the fraction
        // kept belong to the same hit.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        // For a compound Bullet passes the child index in m_triangleIndex.
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        hitCollider = PhysicsWorld::Impl::ColliderOf(r.m_hitCollisionObject, index);
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
    const btCollisionObject* ignore;
    btVector3 direction;
    ColliderProxy* hitCollider = nullptr;
};

// Keeps the largest push per axis and direction instead of the sum: two contacts with one floor,
// 0.1 and 0.08 deep, lift the shape by 0.1 and not by 0.18.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    PenetrationCallback(const btCollisionObject* s, const btCollisionObject* ign)
        : self(s), ignore(ign) {
        m_collisionFilterGroup = kGroupDynamic;
        m_collisionFilterMask = kGroupSolid;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ContactResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != ignore && o != self && o->hasContactResponse();
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float d = cp.getDistance();
        if (d >= 0) return 0;
        // The normal points from the second object to the first.
        btVector3 push = cp.m_normalWorldOnB * -d;
        // Bullet may report the pair in either order; the push is turned round when the tested
        // shape is the second object.
        if (w0->getCollisionObject() != self) push = -push;
        for (int k = 0; k < 3; ++k) {
            if (push[k] > most[k]) most[k] = push[k];
            if (push[k] < least[k]) least[k] = push[k];
        }
        return 0;
    }
    const btCollisionObject* self;
    const btCollisionObject* ignore;
    btVector3 most{0, 0, 0}, least{0, 0, 0};
};

void FillHit(RaycastHit& hit, const btVector3& point, const btVector3& normal, float fraction,
             float length, ColliderProxy* cp) {
    hit.point = FromBt(point);
    hit.normal = FromBt(normal.fuzzyZero() ? btVector3(0, 1, 0) : normal.normalized());
    hit.fraction = fraction;
    hit.distance = fraction * length;
    hit.collider = cp ? cp->collider : nullptr;
    hit.rigidbody = cp && cp->body ? cp->body->rb : nullptr;
}

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& from, const Vec3& to, RaycastHit& hit,
                           const GameObject* ignore) {
    Impl& m = *impl_;
    // A collider that has just been added has no Bullet object until a sync.
    if (m.structureDirty) m.SyncIn();
    Impl::RayResult r;
    if (!m.RayClosest(ToBt(from), ToBt(to), nullptr, ignore, r)) return false;
    FillHit(hit, r.point, r.normal, r.fraction, (to - from).Length(),
            Impl::ColliderOf(r.object, r.child));
    hit.object = r.object;
    return true;
}

// Leaves out a single Bullet object with all its parts, where Raycast leaves out an object and its
// descendants.
bool PhysicsWorld::RaycastIgnoring(const Vec3& from, const Vec3& to, RaycastHit& hit,
                                   const btCollisionObject* ignore) {
    Impl& m = *impl_;
    if (m.structureDirty) m.SyncIn();
    Impl::RayResult r;
    if (!m.RayClosest(ToBt(from), ToBt(to), ignore, nullptr, r)) return false;
    FillHit(hit, r.point, r.normal, r.fraction, (to - from).Length(),
            Impl::ColliderOf(r.object, r.child));
    hit.object = r.object;
    return true;
}

bool PhysicsWorld::Sweep(const btConvexShape& shape, const Vec3& from, const Vec3& to,
                         const Quat& rotation, RaycastHit& hit, const btCollisionObject* ignore) {
    Impl& m = *impl_;
    if (m.structureDirty) m.SyncIn();
    btVector3 a = ToBt(from), b = ToBt(to);
    // Without motion there is no direction to compare surface normals with, so it counts as no
    // hit.
    if ((b - a).length2() < 1e-12f) return false;
    SolidSweepCallback cb(a, b, ignore);
    btQuaternion q = ToBt(rotation.Normalized());
    m.world.convexSweepTest(&shape, btTransform(q, a), btTransform(q, b), cb, 0);
    if (!cb.hasHit()) return false;
    FillHit(hit, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction, (b - a).length(),
            cb.hitCollider);
    return true;
}

Vec3 PhysicsWorld::Penetration(const btConvexShape& shape, const Vec3& position,
                               const Quat& rotation, const btCollisionObject* ignore) {
    Impl& m = *impl_;
    if (m.structureDirty) m.SyncIn();
    // contactTest needs a collision object around the shape. The probe never joins the world and
    // gets its shape and place anew in each call.
    m.probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    m.probe.setWorldTransform(ToBt(position, rotation));
    PenetrationCallback cb(&m.probe, ignore);
    m.world.contactTest(&m.probe, cb);
    // Opposite pushes on an axis partly cancel: 0.3 from one wall and -0.1 from the other give
    // 0.2.
    return FromBt(cb.most + cb.least);
}

}  // namespace physics
