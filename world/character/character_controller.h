#pragma once

#include "core/math.h"
#include "servers/physics/colliders.h"
#include "servers/physics/pose.h"

namespace character {

// A walking character: an upright capsule that walks, turns, steps over kerbs, slides along
// walls and keeps to the ground under gravity. It is kinematic: every move is swept against the
// static and dynamic solids of the world (never through a wall) and what it still overlaps
// afterwards pushes it out. Being a CapsuleCollider that counts as a character, it takes part in
// trigger events like any collider (OnTriggerEnter / OnTriggerExit on both sides) and stands in
// the way of cars. The object's origin is the character's feet.
class CharacterController : public physics::CapsuleCollider {
public:
    CharacterController();
    ~CharacterController() override;

    float walkSpeed = 4;       // metres per second at full input
    float turnSpeed = 150;     // degrees per second for TurnAt(1)
    float gravity = 20;        // metres per second squared
    float stepOffset = 0.35f;  // the highest kerb it steps onto
    float slopeLimit = 50;     // degrees: steeper ground is a wall

    // Walks this frame with forward and strafe input (-1..1 each) relative to its heading.
    void Walk(float forward, float strafe);
    // Moves by a world displacement now, sliding along what it meets.
    void Move(const engine::Vec3& displacement);
    // Turns about the vertical axis by degrees (positive: to the right).
    void Turn(float degrees);
    // Turns at a rate (-1..1) of turnSpeed for this frame.
    void TurnAt(float rate);
    bool isGrounded() const { return grounded_; }
    // World velocity over the last frame, m/s.
    engine::Vec3 velocity() const { return velocity_; }

    bool IsCharacter() const override { return true; }
    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;

private:
    void EnsureShape(const physics::Pose& pose);
    engine::Vec3 ShapeCenter(const engine::Vec3& feet) const;
    bool Sweep(const engine::Vec3& feet, const engine::Vec3& delta, float& travel,
               engine::Vec3& normal);
    engine::Vec3 Slide(engine::Vec3 feet, engine::Vec3 delta, bool horizontal);
    void Depenetrate(engine::Vec3& feet);

    // The capsule its moves are swept with (valid once haveShape_).
    physics::ShapeDesc shapeDesc_;
    bool haveShape_ = false;
    engine::Vec3 centerOffset_;
    float verticalSpeed_ = 0;
    bool grounded_ = false;
    engine::Vec3 velocity_;
    engine::Vec3 lastPosition_;
    bool haveLast_ = false;
};

}  // namespace character
