// The world itself: its lifetime, the order of one step, listeners, and components joining and
// leaving. What a step does to bodies, triggers and queries lives in physics_sync.cpp,
// physics_triggers.cpp and physics_queries.cpp; how colliders become Bullet objects in
// physics_structure.cpp.

#include "servers/physics/physics_world.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "servers/physics/physics_internal.h"

namespace physics {

using engine::Vec3;

namespace {

// Ids of bodies and colliders, unique in the process (they double as owner keys of the filter).
uint32_t NextPhysicsId() {
    static std::atomic<uint32_t> next{1};
    return next++;
}

}  // namespace

PhysicsWorld::Impl::Impl() {
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Static objects' boxes are refreshed when they move, not every step.
    world.setForceUpdateAllAabbs(false);
    // A moving box's leaf in the broadphase reaches a quarter of its size ahead of where it
    // goes, so a car's box is refiled every few steps rather than at every one.
    broadphase.setVelocityPrediction(0.5f);
}

void PhysicsWorld::Impl::CompactListeners() {
    if (!listenersHaveGaps) return;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
    listenersHaveGaps = false;
}

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(engine::Engine& engine)
    : engine_(engine), impl_(std::make_unique<Impl>()) {
    impl_->engine = &engine;
}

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
            if (auto* rb = dynamic_cast<Rigidbody*>(c))
                w->Add(*rb);
            else if (auto* sc = dynamic_cast<ShapeCollider*>(c))
                w->Add(*sc);
        },
        false);
    return w;
}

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
    if (engine_.service<PhysicsWorld>() == this) {
        engine_.SetService<PhysicsWorld>(nullptr);
        engine_.SetPhysics(nullptr);
    }
}

void PhysicsWorld::Step(float dt) {
    Impl& m = *impl_;
    ++steps_;
    for (size_t i = 0; i < m.listeners.size(); ++i)
        if (StepListener* l = m.listeners[i]) l->FixedUpdate(dt);
    m.SyncIn();
    for (size_t i = 0; i < m.listeners.size(); ++i)
        if (StepListener* l = m.listeners[i]) l->PrePhysics(dt);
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
            float dv = static_cast<float>(impulse * bp->body->getInvMass());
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

void PhysicsWorld::AddListener(StepListener* listener) {
    if (!listener) return;
    auto& ls = impl_->listeners;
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
    bp->body->setUserIndex2(static_cast<int>(bp->id));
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
    for (auto& cp : m.colliders) {
        if (cp->body != bp) continue;
        m.Detach(*cp);
        cp->body = nullptr;
    }
    if (bp->inWorld) m.world.removeRigidBody(bp->body.get());
    rb.proxy_ = nullptr;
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
    impl_->SyncIn();
}

}  // namespace physics
