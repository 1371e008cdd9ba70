/*
 * Turns on-screen pointer input into the engine's shared throttle, steer and brake values. A
 * button adds its share on press and subtracts it on release, while the wheel and the tilt control
 * overwrite steer outright, so the last of them to write wins.
 */
#include "platform/vehicle/touch_controls.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace vehicle {

namespace {
float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }
}  // namespace

void DrivingButton::Apply(float sign) {
    engine::InputState& in = engine().input();
    in.throttle = Clamp1(in.throttle + sign * throttle);
    in.steer = Clamp1(in.steer + sign * steer);
    in.brake = Clamp1(in.brake + sign * brake);
}

void DrivingButton::OnPointerDown(const engine::PointerData&) {
    // A repeated press must not add the share twice; held_ pairs one addition with one
    // subtraction.
    if (held_) return;
    held_ = true;
    Apply(1);
}

void DrivingButton::OnPointerUp(const engine::PointerData&) {
    if (!held_) return;
    held_ = false;
    Apply(-1);
}

// Takes the release path, so a button disabled while pressed gives its share back; if not held,
// nothing changes.
void DrivingButton::OnDisable() { OnPointerUp({}); }

void SteeringWheel::OnDrag(const engine::PointerData& data) {
    dragging_ = true;
    // With the default fields, a 60 pixel drag turns the wheel 90 degrees, which is 0.5 steer.
    angle = std::clamp(angle + data.delta.x * degreesPerPixel, -maxAngle, maxAngle);
    engine().input().steer = Clamp1(angle / maxAngle);
}

void SteeringWheel::OnEndDrag(const engine::PointerData&) { dragging_ = false; }

void SteeringWheel::Update() {
    // A centred wheel returns before writing steer, leaving the value to other controls.
    if (dragging_ || angle == 0) return;
    float step = returnSpeed * engine().unscaledDeltaTime();
    // Clamping at zero keeps a long frame from swinging the wheel past centre.
    angle = angle > 0 ? std::max(0.0f, angle - step) : std::min(0.0f, angle + step);
    engine().input().steer = Clamp1(angle / maxAngle);
}

void SteeringWheel::OnDisable() {
    angle = 0;
    dragging_ = false;
}

void TiltSteering::Update() {
    // With range 0.4, a pointer at 0.7 gives 0.5 steer; the floor of 0.01 prevents dividing by
    // zero.
    float tilt = (engine().input().pointerX - 0.5f) / (range > 0.01f ? range : 0.01f);
    engine().input().steer = Clamp1(tilt);
}

void TiltSteering::OnDisable() { engine().input().steer = 0; }

void register_touch_controls(engine::Registry& r) {
    r.type<DrivingButton>("DrivingButton")
        .base<engine::Widget>()
        .field("throttle", &DrivingButton::throttle)
        .field("steer", &DrivingButton::steer)
        .field("brake", &DrivingButton::brake);
    r.type<SteeringWheel>("SteeringWheel")
        .base<engine::Widget>()
        .field("maxAngle", &SteeringWheel::maxAngle)
        .field("degreesPerPixel", &SteeringWheel::degreesPerPixel)
        .field("returnSpeed", &SteeringWheel::returnSpeed)
        .field("angle", &SteeringWheel::angle);
    r.type<TiltSteering>("TiltSteering").field("range", &TiltSteering::range);
}

}  // namespace vehicle
