#pragma once

#include "core/components.h"

namespace character {

// An on-screen stick for walking: the finger's way from where it came down, up to `radius`
// points, sets walkForward and walkStrafe; letting go stops. The optional `knob` widget follows
// the finger within `knobTravel` reference pixels of its rest place.
class WalkStick : public engine::Panel, public engine::PointerHoldHandler, public engine::DragHandler {
public:
    float radius = 50;
    // Below this share of the radius the walker stands (a resting thumb does not drift).
    float deadZone = 0.12f;
    engine::Ref<engine::GameObject> knob;
    float knobTravel = 60;

    void OnPointerDown(const engine::PointerData& data) override;
    void OnPointerUp(const engine::PointerData& data) override;
    void OnDrag(const engine::PointerData& data) override;
    void OnEndDrag(const engine::PointerData& data) override;
    void OnDisable() override;
    bool held() const { return held_; }

private:
    void Set(float forward, float strafe);
    bool held_ = false;
    engine::Vec3 origin_, knobRest_;
    bool knobRestKnown_ = false;
};

// A drag area for looking around: sideways turns the walker, up and down tilts the view, as the
// mouse does with its right button held. The drags since the last frame turn the view in the
// next frame only: what it added to the look input is taken back once that frame's updates ran.
class LookArea : public engine::Panel, public engine::DragHandler {
public:
    float degreesPerPoint = 0.3f;
    void OnDrag(const engine::PointerData& data) override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    float yaw_ = 0, pitch_ = 0;  // what this area has added to the look input
};

void register_touch_walk(engine::Registry& registry);

}  // namespace character
