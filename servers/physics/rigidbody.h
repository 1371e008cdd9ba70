#pragma once

#include "core/math.h"
#include "core/object.h"

namespace physics {

struct BodyProxy;
class PhysicsWorld;

// A simulated body. Colliders on its object and on descendants without a Rigidbody of their own
// make up its shape. Dynamic bodies write their world placement back to the Transform after
// every physics step; a placement set from outside (Transform::SetPosition) since then is taken
// as a teleport at the next step. Kinematic bodies follow their Transform every step (their
// velocity is derived from the motion, except for jumps longer than kTeleportDistance).
class Rigidbody : public engine::Component {
public:
    // A kinematic body that moves farther than this in one step is teleported (no velocity).
    static constexpr float kTeleportDistance = 5.0f;

    float mass = 1;
    // Bullet damping: the fraction of linear / angular velocity lost per second (0..1).
    float drag = 0;
    float angularDrag = 0.05f;
    bool isKinematic = false;
    bool useGravity = true;
    // Centre of mass, from the object's origin along its own axes (metres, unscaled).
    engine::Vec3 centerOfMass;

    // Takes effect at once; switching either way stops the body (velocities become zero).
    void SetKinematic(bool kinematic);
    bool kinematic() const { return isKinematic; }

    // World-space velocity (m/s) and angular velocity (radians/s).
    engine::Vec3 velocity() const;
    void SetVelocity(const engine::Vec3& v);
    engine::Vec3 angularVelocity() const;
    void SetAngularVelocity(const engine::Vec3& w);
    // Force in newtons at the centre of mass during the next step; impulse in N·s at once.
    void AddForce(const engine::Vec3& force);
    void AddImpulse(const engine::Vec3& impulse);
    void WakeUp();
    bool IsSleeping() const;
    // The hardest knock the body took from another solid since the last call, as the change of
    // speed it caused (m/s); 0 when none. The sound of a collision reads it.
    float TakeImpact() {
        float v = impact_;
        impact_ = 0;
        return v;
    }
    // True while the body takes part in a physics world (active object, enabled component).
    bool inWorld() const { return proxy_ != nullptr; }
    // Off: the body leaves the simulation (no ray, contact or trigger meets it) and nothing of it
    // is read or moved at the steps, while it stays in the world's count; on again, it takes its
    // Transform's placement at the next step, at rest. For kinematic bodies far from anything
    // they could meet.
    void SetSimulated(bool simulated);
    bool simulated() const { return simulated_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    friend class VehicleBody;
    BodyProxy* proxy_ = nullptr;
    engine::Vec3 pendingVelocity_, pendingAngular_;
    float impact_ = 0;
    bool simulated_ = true;
};

}  // namespace physics
