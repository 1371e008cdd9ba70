// Engine placements and Bullet bodies kept in step: a body's compound, mass, damping, gravity and
// kinematic or dynamic flag applied to Bullet; each step, moved objects and changed colliders read
// in (kinematic bodies followed, dynamic ones teleported), and dynamic bodies written back.

#include <algorithm>

#include "servers/physics/physics_internal.h"

namespace physics {

using engine::GameObject;

namespace {

float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

}  // namespace

// The result is in the body's frame when there is a body and in the world otherwise, so callers
// must combine it with objectFrame in the first case. The body's pose has to be read beforehand,
// as its scale is used here.
Pose PhysicsWorld::Impl::PlacementPose(const ColliderProxy& cp) const {
    const GameObject& obj = cp.collider->gameObject();
    if (cp.body) return RelativePose(obj, cp.body->rb->gameObject(), cp.body->pose.scale);
    return WorldPose(obj);
}

// ---- bodies ----

void PhysicsWorld::Impl::ReadBodyPose(BodyProxy& bp) {
    bp.pose = WorldPose(bp.rb->gameObject());
    bp.havePose = true;
    // A btTransform here carries position and rotation only; scale reaches Bullet through the
    // sizes of the shapes.
    bp.objectFrame = ToBt(bp.pose.position, bp.pose.rotation);
}

btTransform PhysicsWorld::Impl::CenterOfMassFrame(const BodyProxy& bp) const {
    // Bullet places a body by its centre of mass, not by the object's origin. An unrotated object
    // at height 1 with a centre of mass at -0.5 puts the Bullet body at height 0.5.
    return bp.objectFrame * btTransform(btQuaternion::getIdentity(), ToBt(bp.rb->centerOfMass));
}

void PhysicsWorld::Impl::RebuildCompound(BodyProxy& bp) {
    btCompoundShape& compound = *bp.compound;
    // Children go from the last to the first, so no removal has to move another child.
    while (compound.getNumChildShapes() > 0)
        compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    bp.parts.clear();
    // Children are placed from the centre of mass, so they shift the opposite way: with a centre
    // at height -0.5, a part at the object's origin sits at +0.5 in the compound.
    btTransform toCom(btQuaternion::getIdentity(), ToBt(-bp.rb->centerOfMass));
    for (auto& up : colliders) {
        ColliderProxy& cp = *up;
        if (cp.kind != ColliderKind::Part || cp.body != &bp) continue;
        cp.relative = PlacementPose(cp);
        UpdateShape(cp, cp.relative.scale);
        cp.local = toCom * ShapeTransform(cp.relative, cp.center);
        compound.addChildShape(cp.local, cp.shape.get());
        // Pushed in the same order as the children, since SyncIn and Detach use the position in
        // parts as the child index.
        bp.parts.push_back(&cp);
    }
    bp.compoundDirty = false;
    // Inertia, bounds and the choice of shape depend on the parts, so the body has to be applied
    // again after each rebuild.
    bp.needsApply = true;
}

// Puts the body into the world with its current shape, mass, flags and placement.
void PhysicsWorld::Impl::ApplyBody(BodyProxy& bp) {
    Rigidbody& rb = *bp.rb;
    btRigidBody* b = bp.body.get();
    // Bullet sorts a body by its flags, group and mask when it is added, so it leaves the world
    // before these change and is added again at the end.
    if (bp.inWorld) {
        world.removeRigidBody(b);
        bp.inWorld = false;
    }
    bool kinematic = rb.isKinematic;
    // A negative massApplied counts as nothing applied yet, so the first call is not taken for a
    // switch.
    bool switched = bp.massApplied >= 0 && kinematic != bp.kinematicApplied;
    bool solid = !bp.parts.empty();
    btCollisionShape* shape = solid ? static_cast<btCollisionShape*>(bp.compound.get())
                                    : static_cast<btCollisionShape*>(&bp.empty);
    // Removing children by index leaves the compound's bounds as they were, and both the inertia
    // and the sweep size below are read from them.
    if (solid) bp.compound->recalculateLocalAabb();
    b->setCollisionShape(shape);
    // Bullet treats zero mass as immovable, so a dynamic body gets at least 0.001.
    float mass = std::max(rb.mass, 0.001f);
    int flags = b->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kinematic) {
        b->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b->setMassProps(0, btVector3(0, 0, 0));
    } else {
        b->setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        // Without parts the inertia stays zero, which Bullet takes as no rotation from torques.
        if (solid) shape->calculateLocalInertia(mass, inertia);
        b->setMassProps(mass, inertia);
    }
    b->setDamping(Clamp01(rb.drag), Clamp01(rb.angularDrag));
    // addRigidBody gives world gravity to a body without this flag, so setting gravity to zero
    // alone would be undone when the body is added.
    if (rb.useGravity)
        b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Comes after setMassProps because Bullet stores gravity as a force worked out from the
    // current mass.
    b->setGravity(rb.useGravity && !kinematic ? world.getGravity() : btVector3(0, 0, 0));

    ReadBodyPose(bp);
    b->setCenterOfMassTransform(CenterOfMassFrame(bp));
    b->updateInertiaTensor();
    // A body that becomes dynamic starts at rest. A dynamic body applied again for a new mass or
    // drag keeps its velocity.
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
        // Half extents of 1, 0.5 and 2 give 0.5, so sweeping starts at 0.25 of motion per step
        // with a sphere of radius 0.2. The floor of 0.05 keeps the threshold of a very thin body
        // above zero, which would turn sweeping off.
        float minExtent = std::max(0.05f, std::min(ext.x(), std::min(ext.y(), ext.z())));
        b->setCcdMotionThreshold(minExtent * 0.5f);
        b->setCcdSweptSphereRadius(minExtent * 0.4f);
    } else {
        b->setCcdMotionThreshold(0);
    }

    // Group and mask 0 let a body without parts move and fall without touching anything.
    int group = !solid ? 0 : kinematic ? kGroupKinematic : kGroupDynamic;
    int mask = !solid ? 0 : kinematic ? kMaskKinematic : kMaskDynamic;
    world.addRigidBody(b, group, mask);
    if (kinematic) {
        b->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // setActivationState would not leave DISABLE_DEACTIVATION, so a body that was kinematic
        // needs the forced call before it can sleep again.
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
    }
    bp.inWorld = true;
    bp.needsApply = false;
    bp.kinematicApplied = kinematic;
    // The field's own value is kept, not the raised one. A mass of 0 is applied as 0.001 but
    // stored as 0, so SyncIn does not see a change every step.
    bp.massApplied = rb.mass;
    bp.dragApplied = rb.drag;
    bp.angularDragApplied = rb.angularDrag;
    bp.gravityApplied = rb.useGravity;
    bp.comApplied = rb.centerOfMass;
}

// ---- the per-step read of placements and structure ----

void PhysicsWorld::Impl::SyncIn() {
    // The broadphase may change below: a batch of rays found before it no longer stands.
    EndRayBatch();
    const long generation = engine->hierarchyGeneration();
    // Chains are walked only when the hierarchy's generation changed, and a rebuild follows only
    // if a collider's own chain differs. A change elsewhere in the scene costs just the check.
    if (structureDirty || (generation != seenGeneration && !ChainsValid())) RebuildStructure();
    seenGeneration = generation;
    // No watched transform moved since the last read: every standalone collider stands where
    // it stood, and only the fields of its shape can have changed.
    const uint64_t watchedMoves = engine->watchedMoves();
    // Read after the rebuild, which resets seenWatchedMoves so that this comes out false.
    const bool standalonesStill = watchedMoves == seenWatchedMoves;
    seenWatchedMoves = watchedMoves;

    for (auto& up : bodies) {
        BodyProxy& bp = *up;
        Rigidbody& rb = *bp.rb;
        if (!rb.simulated()) {
            // Out of the simulation: taken out of Bullet once, put back whole when on again.
            if (bp.inWorld) {
                world.removeRigidBody(bp.body.get());
                bp.inWorld = false;
            }
            bp.havePose = false;
            continue;
        }
        if (rb.isKinematic != bp.kinematicApplied || rb.mass != bp.massApplied ||
            rb.drag != bp.dragApplied || rb.angularDrag != bp.angularDragApplied ||
            rb.useGravity != bp.gravityApplied)
            bp.needsApply = true;
        // Children are placed from the centre of mass, so moving it shifts all of them. The
        // rebuild also sets needsApply.
        if (!(rb.centerOfMass == bp.comApplied)) bp.compoundDirty = true;
        Pose p = WorldPose(rb.gameObject());
        // The parts' sizes include the body's scale, so a new scale needs new shapes.
        if (bp.havePose && !(p.scale == bp.pose.scale)) bp.compoundDirty = true;
        if (bp.havePose && p == bp.pose) continue;
        bool jump =
            !bp.havePose || (p.position - bp.pose.position).Length() > Rigidbody::kTeleportDistance;
        bp.pose = p;
        bp.havePose = true;
        // Updated even for a body outside the world, because triggers riding on it are placed from
        // this frame below.
        bp.objectFrame = ToBt(p.position, p.rotation);
        if (!bp.inWorld) continue;
        btRigidBody* b = bp.body.get();
        btTransform t = CenterOfMassFrame(bp);
        if (bp.kinematicApplied) {
            // Followed: the step derives the velocity from the motion, unless it jumped.
            b->setWorldTransform(t);
            // Equal transforms give zero velocity, so a jump does not fling whatever the body
            // touches.
            if (jump) b->setInterpolationWorldTransform(t);
        } else {
            // Moved from outside: teleport, keeping the velocity.
            b->setCenterOfMassTransform(t);
            // A sleeping body would otherwise hang where it was put, with nothing to make it fall.
            b->activate(true);
        }
        world.updateSingleAabb(b);
    }

    // Runs after the bodies, since the placements of parts and riding triggers use the poses just
    // read.
    for (auto& up : colliders) {
        ColliderProxy& cp = *up;
        if (cp.kind == ColliderKind::None) continue;
        if (cp.kind == ColliderKind::Part && cp.body && !cp.body->rb->simulated()) continue;
        const bool standalone = cp.Standalone();
        if (standalone && cp.havePose &&
            (standalonesStill || cp.ChainVersion() == cp.chainVersion)) {
            // Nothing on the way to the root moved: only the shape's own fields can have changed.
            if (cp.collider->Describe(cp.pose.scale) == cp.desc && cp.center == cp.collider->center) continue;
        }
        Pose pose = PlacementPose(cp);
        if (standalone) cp.chainVersion = cp.ChainVersion();
        ShapeDesc d = cp.collider->Describe(pose.scale);
        bool shapeChanged = !(d == cp.desc) || !(cp.center == cp.collider->center);
        if (cp.kind == ColliderKind::Part) {
            // RebuildCompound reads each part's placement and shape again, so a small update here
            // would be wasted.
            if (cp.body->compoundDirty) continue;
            if (shapeChanged) {
                cp.body->compoundDirty = true;
            } else if (pose != cp.relative) {
                cp.relative = pose;
                auto& parts = cp.body->parts;
                auto it = std::find(parts.begin(), parts.end(), &cp);
                // The position in parts is the child index; a part not listed yet has no child to
                // move, so the whole compound is rebuilt.
                if (it == parts.end()) {
                    cp.body->compoundDirty = true;
                    continue;
                }
                btTransform toCom(btQuaternion::getIdentity(), ToBt(-cp.body->rb->centerOfMass));
                cp.local = toCom * ShapeTransform(pose, cp.center);
                cp.body->compound->updateChildTransform(static_cast<int>(it - parts.begin()),
                                                        cp.local, true);
                if (cp.body->inWorld) world.updateSingleAabb(cp.body->body.get());
            }
            continue;
        }
        if (shapeChanged) {
            // The object leaves the world before its shape is replaced, so Bullet drops the pairs
            // and contacts built on the old one.
            RemoveObject(cp);
            UpdateShape(cp, pose.scale);
            cp.object->setCollisionShape(cp.shape.get());
            AddObject(cp);
            // Forces the placement below even when the pose is the same, as a new centre moves the
            // shape by itself. It also counts as a jump, so a kinematic object gets no velocity
            // from it.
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
        // After a short move a kinematic object keeps its old interpolation transform, and Bullet
        // derives its velocity from the gap. Moving from 0 to 0.1 in a step of 0.02 gives a speed
        // of 5, if 0.1 is within kTeleportDistance.
        if (cp.kind != ColliderKind::Kinematic || jump)
            cp.object->setInterpolationWorldTransform(t);
        world.updateSingleAabb(cp.object.get());
    }

    // The loops above mostly mark bodies, so many changed parts cost one rebuild. The compound
    // comes first, because rebuilding it sets needsApply for the next line.
    for (auto& up : bodies) {
        BodyProxy& bp = *up;
        if (!bp.rb->simulated()) continue;
        if (bp.compoundDirty) RebuildCompound(bp);
        if (bp.needsApply) ApplyBody(bp);
    }
}

// ---- the per-step write-back of dynamic bodies ----

void PhysicsWorld::Impl::WriteBack() {
    for (auto& up : bodies) {
        BodyProxy& bp = *up;
        // Kinematic bodies are placed by the engine, so writing them back would only return its
        // own values.
        if (!bp.inWorld || bp.kinematicApplied) continue;
        btRigidBody* b = bp.body.get();
        // A sleeping body has not moved, and leaving its transform alone avoids needless change
        // marks.
        if (!b->isActive()) continue;
        // Undoes CenterOfMassFrame: a Bullet body at height 0.5 with a centre of mass at -0.5 puts
        // the object back at height 1.
        btTransform objectT = b->getCenterOfMassTransform() *
                              btTransform(btQuaternion::getIdentity(), ToBt(-bp.rb->centerOfMass));
        engine::Transform& tr = bp.rb->transform();
        tr.SetRotation(FromBt(objectT.getRotation()));
        tr.SetPosition(FromBt(objectT.getOrigin()));
        // Read back through WorldPose, as SyncIn will do, and not taken from Bullet, since
        // rounding on the way could make them differ. SyncIn would then take the body for one
        // moved from outside, teleport it and keep it awake.
        bp.pose = WorldPose(bp.rb->gameObject());
        bp.objectFrame = ToBt(bp.pose.position, bp.pose.rotation);
    }
}

}  // namespace physics
