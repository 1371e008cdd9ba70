/*
 * Moves an upright capsule by sweeping it through the physics world and placing the object where
 * the sweeps end. Walk and Move act at the moment of the call, while Update applies gravity and
 * looks for ground; with a physics world present, both paths finish by pushing the capsule out of
 * what it still overlaps. They share the fall speed and the grounded flag, which also decides
 * whether a move may climb a step. LateUpdate then derives a velocity from the change in position,
 * whatever caused it.
 */
#include "world/character/character_controller.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/pose.h"

namespace character {

using engine::Quat;
using engine::Vec3;

namespace {
// Moves stop this far from what they meet, so the next sweep starts clear of it.
constexpr float kSkin = 0.02f;
// While grounded the character looks this far down for the ground, and keeps to it.
constexpr float kGroundProbe = 0.12f;
}  // namespace

CharacterController::CharacterController() {
    radius = 0.4f;
    height = 1.8f;
    center = {0, 0.9f, 0};
}

CharacterController::~CharacterController() = default;

// Forgets earlier motion, so a character enabled somewhere else starts with no fall speed, and the
// first LateUpdate records a position instead of reporting the jump as velocity.
void CharacterController::OnEnable() {
    CapsuleCollider::OnEnable();
    verticalSpeed_ = 0;
    grounded_ = false;
    haveLast_ = false;
    velocity_ = {};
}

// Runs at the start of each Move and Update, because Sweep and Depenetrate do nothing until a
// shape exists and the scale may have changed since.
void CharacterController::EnsureShape(const physics::Pose& pose) {
    physics::ShapeDesc d = Describe(pose.scale);
    centerOffset_ = center.Scaled(pose.scale);
    // Never thinner than a centimetre, whatever the scale.
    d.radius = std::max(d.radius, 0.01f);
    shapeDesc_ = d;
    haveShape_ = true;
}

// Only the yaw turns the offset, matching the unrotated capsule used in sweeps, so a tilted object
// still collides upright.
Vec3 CharacterController::ShapeCenter(const Vec3& feet) const {
    return feet + physics::YawOnly(transform().rotation()) * centerOffset_;
}

// Travel is a length along delta, the full length when nothing is hit; normal is set only on a
// hit. A hit halfway through a 0.1 m move gives 0.05 - 0.02 = 0.03 m, and one closer than the skin
// gives 0, never a step back.
bool CharacterController::Sweep(const Vec3& feet, const Vec3& delta, float& travel, Vec3& normal) {
    float len = delta.Length();
    travel = len;
    physics::PhysicsWorld* w = physics::PhysicsWorld::Of(engine());
    if (!w || !haveShape_ || len < 1e-6f) return false;
    physics::RaycastHit hit;
    Vec3 c = ShapeCenter(feet);
    if (!w->Sweep(shapeDesc_, c, c + delta, Quat{}, hit, this)) return false;
    travel = std::max(0.0f, hit.fraction * len - kSkin);
    normal = hit.normal;
    return true;
}

Vec3 CharacterController::Slide(Vec3 feet, Vec3 delta, bool horizontal) {
    float cosSlope = std::cos(slopeLimit * engine::kDegToRad);
    for (int i = 0; i < 4; ++i) {
        float len = delta.Length();
        if (len < 1e-5f) break;
        Vec3 dir = delta / len;
        float travel;
        Vec3 n;
        bool hit = Sweep(feet, delta, travel, n);
        feet += dir * travel;
        if (!hit) break;
        Vec3 rest = dir * (len - travel);
        if (horizontal && n.y < cosSlope) {
            // A wall: slide along it, never up it.
            n.y = 0;
            // A ceiling's normal has no sideways part left once flattened, so the slide ends here
            // instead of normalising a near-zero vector.
            if (n.Length() < 1e-4f) break;
            n = n.Normalized();
        }
        // Removes the part of the remainder that runs into the surface: (1, 0, 1) against normal
        // (-1, 0, 0) leaves (0, 0, 1) for the next pass.
        delta = rest - n * rest.Dot(n);
    }
    return feet;
}

void CharacterController::Depenetrate(Vec3& feet) {
    physics::PhysicsWorld* w = physics::PhysicsWorld::Of(engine());
    if (!w || !haveShape_) return;
    // One push can drive the capsule into something else, hence up to three rounds, each going 2
    // mm further than asked.
    for (int i = 0; i < 3; ++i) {
        Vec3 push = w->Penetration(shapeDesc_, ShapeCenter(feet), Quat{}, this);
        float len = push.Length();
        if (len < 1e-4f) break;
        feet += push + push / len * 0.002f;
    }
}

void CharacterController::Move(const Vec3& displacement) {
    physics::Pose pose = physics::WorldPose(gameObject());
    Vec3 feet = pose.position;
    if (!physics::PhysicsWorld::Of(engine())) {
        transform().SetPosition(feet + displacement);
        return;
    }
    EnsureShape(pose);
    float cosSlope = std::cos(slopeLimit * engine::kDegToRad);
    Vec3 horizontal{displacement.x, 0, displacement.z};
    if (horizontal.Length() > 1e-6f) {
        // Up by the step height, across, and down again: kerbs are climbed, steps walked down.
        float raised = 0;
        Vec3 n;
        if (grounded_ && stepOffset > 0) {
            Sweep(feet, {0, stepOffset, 0}, raised, n);
            feet.y += raised;
        }
        feet = Slide(feet, horizontal, true);
        if (raised > 0) {
            float down;
            // With raised at 0.35 this reaches 0.70 down: the first half undoes the lift, the
            // second follows a step downwards.
            bool hit = Sweep(feet, {0, -(raised + stepOffset), 0}, down, n);
            // A steep contact is still accepted above the starting height, as on a kerb's edge:
            // lifted 0.35 over a 0.15 kerb, down is about 0.20.
            if (hit && (n.y >= cosSlope || down < raised))
                feet.y -= down;
            else
                feet.y -= raised;  // over an edge: gravity takes it from here
        }
    }
    if (displacement.y != 0) {
        float travel;
        Vec3 n;
        bool hit = Sweep(feet, {0, displacement.y, 0}, travel, n);
        feet.y += displacement.y > 0 ? travel : -travel;
        if (hit && displacement.y > 0) verticalSpeed_ = std::min(verticalSpeed_, 0.0f);
        if (hit && displacement.y < 0) {
            grounded_ = n.y >= cosSlope;
            if (grounded_) verticalSpeed_ = 0;
        }
    }
    Depenetrate(feet);
    transform().SetPosition(feet);
}

void CharacterController::Walk(float forward, float strafe) {
    float dt = engine().deltaTime();
    if (dt <= 0) return;
    Quat heading = physics::YawOnly(transform().rotation());
    Vec3 dir = heading * Vec3{engine::Clamp(strafe, -1, 1), 0, engine::Clamp(forward, -1, 1)};
    // Full forward and strafe together have length 1.41 and are cut to 1, so diagonals are no
    // faster; smaller inputs keep their slower pace.
    if (dir.Length() > 1) dir = dir.Normalized();
    if (dir.Length() < 1e-4f) return;
    Move(dir * (walkSpeed * dt));
}

void CharacterController::Turn(float degrees) {
    if (degrees == 0) return;
    transform().SetRotation(
        (Quat::AxisAngle({0, 1, 0}, degrees) * transform().rotation()).Normalized());
}

void CharacterController::TurnAt(float rate) {
    Turn(engine::Clamp(rate, -1, 1) * turnSpeed * engine().deltaTime());
}

void CharacterController::Update() {
    float dt = engine().deltaTime();
    if (dt <= 0) return;
    physics::PhysicsWorld* w = physics::PhysicsWorld::Of(engine());
    if (!w) return;
    physics::Pose pose = physics::WorldPose(gameObject());
    EnsureShape(pose);
    Vec3 feet = pose.position;
    float cosSlope = std::cos(slopeLimit * engine::kDegToRad);
    verticalSpeed_ = std::max(verticalSpeed_ - gravity * dt, -50.0f);
    float dy = verticalSpeed_ * dt;
    if (dy < 0) {
        // At 60 frames a second the first fall step is under 6 mm, too short to follow a downward
        // slope, so a grounded character probes further.
        float probe = grounded_ ? std::max(-dy, kGroundProbe) : -dy;
        float travel;
        Vec3 n;
        bool hit = Sweep(feet, {0, -probe, 0}, travel, n);
        if (hit) {
            feet.y -= travel;
            grounded_ = n.y >= cosSlope;
            if (grounded_) {
                verticalSpeed_ = 0;
            } else {
                // Too steep to stand on: slide down it.
                float rest = -dy - travel;
                if (rest > 0) feet = Slide(feet, {0, -rest, 0}, false);
            }
        } else {
            feet.y += dy;
            grounded_ = false;
        }
    } else if (dy > 0) {
        float travel;
        Vec3 n;
        if (Sweep(feet, {0, dy, 0}, travel, n)) verticalSpeed_ = 0;
        feet.y += travel;
        grounded_ = false;
    }
    Depenetrate(feet);
    transform().SetPosition(feet);
}

void CharacterController::LateUpdate() {
    Vec3 now = transform().position();
    float dt = engine().deltaTime();
    if (haveLast_ && dt > 0) velocity_ = (now - lastPosition_) / dt;
    lastPosition_ = now;
    haveLast_ = true;
}

}  // namespace character
