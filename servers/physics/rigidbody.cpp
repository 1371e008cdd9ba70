/*
 * Carries the component's calls to its Bullet body through proxy_, which PhysicsWorld::Add sets
 * and Remove clears. Enabling joins the engine's world if there is one; disabling or destroying
 * leaves it. Without a proxy, velocities wait in the pending fields, while forces and impulses are
 * dropped.
 */
#include "servers/physics/rigidbody.h"

#include "servers/physics/physics_internal.h"
#include "servers/physics/physics_world.h"

namespace physics {

void Rigidbody::OnEnable() {
    if (auto* w = PhysicsWorld::Of(engine())) w->Add(*this);
}

void Rigidbody::OnDisable() {
    if (proxy_) proxy_->world->Remove(*this);
}

void Rigidbody::OnDestroy() {
    // Does nothing after OnDisable has run, since Remove nulls proxy_.
    if (proxy_) proxy_->world->Remove(*this);
}

void Rigidbody::SetSimulated(bool simulated) {
    if (simulated_ == simulated) return;
    simulated_ = simulated;
    if (proxy_) proxy_->needsApply = true;
}

void Rigidbody::SetKinematic(bool k) {
    if (isKinematic == k) return;
    isKinematic = k;
    if (proxy_) proxy_->world->ApplyKinematic(*this);
}

engine::Vec3 Rigidbody::velocity() const {
    return proxy_ ? FromBt(proxy_->body->getLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::SetVelocity(const engine::Vec3& v) {
    if (!proxy_) {
        // PhysicsWorld::Add hands this to the new body; Remove resets it to zero.
        pendingVelocity_ = v;
        return;
    }
    if (proxy_->kinematicApplied) return;
    proxy_->body->setLinearVelocity(ToBt(v));
    // Bullet does not move a sleeping body, so without this the new velocity would have no effect
    // until something else woke it.
    proxy_->body->activate(true);
}

engine::Vec3 Rigidbody::angularVelocity() const {
    return proxy_ ? FromBt(proxy_->body->getAngularVelocity()) : pendingAngular_;
}

void Rigidbody::SetAngularVelocity(const engine::Vec3& w) {
    if (!proxy_) {
        pendingAngular_ = w;
        return;
    }
    if (proxy_->kinematicApplied) return;
    proxy_->body->setAngularVelocity(ToBt(w));
    proxy_->body->activate(true);
}

void Rigidbody::AddForce(const engine::Vec3& force) {
    if (!proxy_ || proxy_->kinematicApplied) return;
    proxy_->body->applyCentralForce(ToBt(force));
    proxy_->body->activate(true);
}

void Rigidbody::AddImpulse(const engine::Vec3& impulse) {
    if (!proxy_ || proxy_->kinematicApplied) return;
    proxy_->body->applyCentralImpulse(ToBt(impulse));
    proxy_->body->activate(true);
}

void Rigidbody::WakeUp() {
    if (proxy_ && !proxy_->kinematicApplied) proxy_->body->activate(true);
}

bool Rigidbody::IsSleeping() const {
    return proxy_ && proxy_->body->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace physics
