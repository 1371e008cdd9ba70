// The raycast vehicle behind VehicleBody: Bullet's btRaycastVehicle on the body's btRigidBody,
// with wheel rays that take any solid as ground.

#include "servers/physics/vehicle_body.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>

#include "servers/physics/physics_internal.h"

namespace physics {

using engine::Vec3;

namespace {

// Bullet's own raycaster returns "no ground" for whatever it hits that is not a rigid body with
// contact response, so a wheel over a trigger pad (a ghost object) loses the ground and the car
// sinks. This one looks through triggers and the car itself and takes any solid as ground; it
// uses the world's exact ray test, which stays precise over very large ground boxes.
class SolidGroundRaycaster : public btVehicleRaycaster {
public:
    SolidGroundRaycaster(PhysicsWorld::Impl& world, const btCollisionObject* chassis)
        : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        RaycastHit hit;
        const btCollisionObject* object = nullptr;
        if (!world_.ClosestHit(FromBt(from), FromBt(to), chassis_, nullptr, hit, &object))
            return nullptr;
        result.m_hitPointInWorld = ToBt(hit.point);
        result.m_hitNormalInWorld = ToBt(hit.normal);
        result.m_distFraction = hit.fraction;
        return const_cast<btCollisionObject*>(object);
    }

private:
    PhysicsWorld::Impl& world_;
    const btCollisionObject* chassis_;
};

}  // namespace

struct VehicleBody::Impl {
    Impl(PhysicsWorld::Impl& world, btRigidBody* body)
        : world(world),
          body(body),
          raycaster(world, body),
          vehicle(btRaycastVehicle::btVehicleTuning(), body, &raycaster) {
        vehicle.setCoordinateSystem(0, 1, 2);
    }
    PhysicsWorld::Impl& world;
    btRigidBody* body;
    SolidGroundRaycaster raycaster;
    btRaycastVehicle vehicle;
    float brake[kMaxWheels] = {};
    btRigidBody* chassis() const { return body; }
    bool Has(int i) const { return i >= 0 && i < vehicle.getNumWheels(); }
};

std::unique_ptr<VehicleBody> VehicleBody::Create(PhysicsWorld& world, Rigidbody& body,
                                                 const WheelSetup* wheels, int count) {
    if (!body.proxy_ || body.proxy_->world != &world || !wheels || count < 1 ||
        count > kMaxWheels)
        return nullptr;
    auto impl = std::make_unique<Impl>(*world.impl_, body.proxy_->body.get());
    for (int i = 0; i < count; ++i) {
        const WheelSetup& s = wheels[i];
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = s.stiffness;
        tuning.m_suspensionCompression = s.compression;
        tuning.m_suspensionDamping = s.damping;
        tuning.m_frictionSlip = s.friction;
        tuning.m_maxSuspensionTravelCm = s.maxTravel * 100.0f;
        tuning.m_maxSuspensionForce = s.maxForce;
        btWheelInfo& w = impl->vehicle.addWheel(ToBt(s.hardpoint), btVector3(0, -1, 0),
                                                btVector3(-1, 0, 0), s.restLength, s.radius,
                                                tuning, s.steered);
        w.m_rollInfluence = s.rollInfluence;
    }
    impl->vehicle.resetSuspension();
    return std::unique_ptr<VehicleBody>(new VehicleBody(std::move(impl)));
}

VehicleBody::VehicleBody(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VehicleBody::~VehicleBody() = default;

bool VehicleBody::RidesOn(const Rigidbody& body) const {
    return body.proxy_ && body.proxy_->body.get() == impl_->chassis();
}

int VehicleBody::wheelCount() const {
    return impl_->vehicle.getNumWheels();
}

bool VehicleBody::simulated() const {
    return impl_->chassis()->getInvMass() != 0;
}

float VehicleBody::mass() const {
    float inv = impl_->chassis()->getInvMass();
    return inv != 0 ? 1.0f / inv : 0.0f;
}

float VehicleBody::linearSpeed() const {
    return impl_->chassis()->getLinearVelocity().length();
}

bool VehicleBody::awake() const {
    return impl_->chassis()->isActive();
}

void VehicleBody::WakeUp() {
    impl_->chassis()->activate(true);
}

void VehicleBody::LimitSpeed(float top) {
    btRigidBody* b = impl_->chassis();
    btVector3 vel = b->getLinearVelocity();
    if (vel.length() > top) b->setLinearVelocity(vel * (top / vel.length()));
}

void VehicleBody::ApplyDrive(int i, float force, float brake, float steer) {
    if (!impl_->Has(i)) return;
    impl_->vehicle.applyEngineForce(force, i);
    impl_->brake[i] = brake;
    impl_->vehicle.setSteeringValue(steer, i);
}

void VehicleBody::Step(float dt) {
    btRaycastVehicle& v = impl_->vehicle;
    // Bullet's brake is the largest rolling-friction impulse per wheel and step.
    for (int i = 0; i < v.getNumWheels(); ++i) v.setBrake(impl_->brake[i] * dt, i);
    if (!impl_->chassis()->isActive()) return;
    // Every wheel ray starts at its hard point and reaches its rest length and radius down: all
    // lie within this of the chassis's centre, so the broadphase is walked once for the four.
    float reach = 0;
    for (int i = 0; i < v.getNumWheels(); ++i) {
        const btWheelInfo& w = v.getWheelInfo(i);
        reach = std::max(reach, w.m_chassisConnectionPointCS.length() + w.getSuspensionRestLength() + w.m_wheelsRadius);
    }
    impl_->world.BeginRayBatch(impl_->chassis()->getCenterOfMassTransform().getOrigin(), reach);
    v.updateVehicle(dt);
    impl_->world.EndRayBatch();
}

float VehicleBody::forwardSpeedKmh() const {
    return static_cast<float>(impl_->vehicle.getCurrentSpeedKmHour());
}

void VehicleBody::PlaceWheels(bool keepContact) {
    btRaycastVehicle& v = impl_->vehicle;
    for (int i = 0; i < v.getNumWheels(); ++i) {
        btWheelInfo& w = v.getWheelInfo(i);
        // Bullet clears the contact flag here; it belongs to the last ray, so keep it if asked.
        bool contact = keepContact && w.m_raycastInfo.m_isInContact;
        v.updateWheelTransform(i, false);
        w.m_raycastInfo.m_isInContact = contact;
    }
}

void VehicleBody::ResetSuspension() {
    impl_->vehicle.resetSuspension();
}

WheelState VehicleBody::wheel(int i) const {
    WheelState s;
    if (!impl_->Has(i)) return s;
    const btWheelInfo& w = impl_->vehicle.getWheelInfo(i);
    s.contact = w.m_raycastInfo.m_isInContact;
    s.contactPoint = FromBt(w.m_raycastInfo.m_contactPointWS);
    s.suspensionLength = static_cast<float>(w.m_raycastInfo.m_suspensionLength);
    s.grip = static_cast<float>(w.m_skidInfo);
    s.position = FromBt(w.m_worldTransform.getOrigin());
    s.steer = static_cast<float>(w.m_steering);
    s.spin = static_cast<float>(w.m_rotation);
    return s;
}

bool VehicleBody::wheelContact(int i) const {
    return impl_->Has(i) ? impl_->vehicle.getWheelInfo(i).m_raycastInfo.m_isInContact : WheelState{}.contact;
}

engine::Vec3 VehicleBody::wheelContactPoint(int i) const {
    return impl_->Has(i) ? FromBt(impl_->vehicle.getWheelInfo(i).m_raycastInfo.m_contactPointWS) : WheelState{}.contactPoint;
}

float VehicleBody::wheelGrip(int i) const {
    return impl_->Has(i) ? static_cast<float>(impl_->vehicle.getWheelInfo(i).m_skidInfo) : WheelState{}.grip;
}

engine::Vec3 VehicleBody::wheelPosition(int i) const {
    return impl_->Has(i) ? FromBt(impl_->vehicle.getWheelInfo(i).m_worldTransform.getOrigin()) : WheelState{}.position;
}

float VehicleBody::wheelSpin(int i) const {
    return impl_->Has(i) ? static_cast<float>(impl_->vehicle.getWheelInfo(i).m_rotation) : WheelState{}.spin;
}

engine::Quat VehicleBody::wheelRotation(int i) const {
    if (!impl_->Has(i)) return {};
    return FromBt(impl_->vehicle.getWheelInfo(i).m_worldTransform.getRotation());
}

}  // namespace physics
