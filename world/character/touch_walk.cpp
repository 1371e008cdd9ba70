/*
 * Turns pointer drags on two widgets into the shared input state. WalkStick writes values that
 * stay until the next drag or release, whereas LookArea adds each movement and withdraws it in
 * LateUpdate, once Update has had its chance to read it.
 */
#include "world/character/touch_walk.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"

namespace character {

void WalkStick::Set(float forward, float strafe) {
    engine::InputState& in = engine().input();
    in.walkForward = forward;
    in.walkStrafe = strafe;
    if (auto* k = knob.get() ? knob->GetComponent<engine::Widget>() : nullptr) {
        // The rest offset is taken once, before the knob first moves, so later placements do not
        // add up.
        if (!knobRestKnown_) {
            knobRest_ = k->offset;
            knobRestKnown_ = true;
        }
        // Offsets run down the screen: walking forward lifts the knob.
        k->offset = {knobRest_.x + strafe * knobTravel, knobRest_.y - forward * knobTravel, knobRest_.z};
    }
}

void WalkStick::OnPointerDown(const engine::PointerData& data) {
    held_ = true;
    origin_ = data.position;
    Set(0, 0);
}

void WalkStick::OnDrag(const engine::PointerData& data) {
    if (!held_) return;
    float r = radius > 1 ? radius : 1;
    float x = (data.position.x - origin_.x) / r, y = (data.position.y - origin_.y) / r;
    float length = std::hypot(x, y);
    // Beyond the radius only the direction counts: (3, 4) becomes (0.6, 0.8).
    if (length > 1) {
        x /= length;
        y /= length;
        length = 1;
    }
    if (length < deadZone) x = y = 0;
    Set(y, x);
}

void WalkStick::OnEndDrag(const engine::PointerData&) {}

void WalkStick::OnPointerUp(const engine::PointerData&) {
    // Without a press there is nothing to release, and walk input set elsewhere is left alone.
    if (!held_) return;
    held_ = false;
    Set(0, 0);
}

// Disabling a held stick counts as a release; otherwise the walk input would remain set.
void WalkStick::OnDisable() { OnPointerUp({}); }

void LookArea::OnDrag(const engine::PointerData& data) {
    engine::InputState& in = engine().input();
    // Summed over every move that arrives before the frame.
    float yaw = data.delta.x * degreesPerPoint, pitch = -data.delta.y * degreesPerPoint;
    in.lookYaw += yaw;
    in.lookPitch += pitch;
    yaw_ += yaw;
    pitch_ += pitch;
}

// Subtracts only this area's own share, so look input added by others survives.
void LookArea::LateUpdate() {
    if (yaw_ == 0 && pitch_ == 0) return;
    engine::InputState& in = engine().input();
    in.lookYaw -= yaw_;
    in.lookPitch -= pitch_;
    yaw_ = pitch_ = 0;
}

void LookArea::OnDisable() { LateUpdate(); }

void register_touch_walk(engine::Registry& r) {
    r.type<WalkStick>("WalkStick")
        .base<engine::Widget>()
        .field("radius", &WalkStick::radius)
        .field("deadZone", &WalkStick::deadZone)
        .field("knob", &WalkStick::knob)
        .field("knobTravel", &WalkStick::knobTravel);
    r.type<LookArea>("LookArea").base<engine::Widget>().field("degreesPerPoint", &LookArea::degreesPerPoint);
}

}  // namespace character
