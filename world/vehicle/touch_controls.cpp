/*
 * Feeds the on-screen pedals, steering wheel and tilt into one shared touch input. Each control
 * adds only the change in its own contribution, so several can act together and each can withdraw
 * without disturbing the rest. That depends on every control giving back exactly what it added,
 * which is why the OnDisable methods release whatever is still held. Tilt also reports a missing
 * sensor through VehicleSettings.
 */
#include "world/vehicle/touch_controls.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "world/vehicle/settings.h"

namespace vehicle {

namespace {
float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Moves one control's contribution in a shared value from `was` to `now`; what rounding leaves
// once every control has let go reads as exactly nothing.
void MoveShare(float& value, float was, float now) {
    // Going from 0.25 to 0.75 adds 0.5 and leaves other controls' shares in place. The sum isn't
    // clamped here.
    value += now - was;
    if (std::fabs(value) < 1e-5f) value = 0;
}
}  // namespace

// A sign of 1 adds the fields and -1 subtracts them. Release uses their current values, so
// changing them during a hold would leave a remainder behind.
void DrivingButton::Apply(float sign) {
    engine::CarControl& in = engine().input().touch;
    MoveShare(in.throttle, 0, sign * throttle);
    MoveShare(in.steer, 0, sign * steer);
    MoveShare(in.brake, 0, sign * brake);
}

// Two fingers on one pedal hold it until the last one lifts.
void DrivingButton::OnPointerDown(const engine::PointerData&) {
    if (holds_++ == 0) Apply(1);
}

void DrivingButton::OnPointerUp(const engine::PointerData&) {
    // A finger may lift after OnDisable has already cleared the count; without this check it would
    // go negative and the next press would add nothing.
    if (holds_ == 0) return;
    if (--holds_ == 0) Apply(-1);
}

void DrivingButton::OnDisable() {
    if (holds_ > 0) Apply(-1);
    holds_ = 0;
}

void SteeringWheel::Share() {
    // With the defaults, a 60 pixel drag turns the wheel 90 degrees, which is half lock (0.5).
    float now = maxAngle > 0 ? Clamp1(finger_ / maxAngle) : 0;
    MoveShare(engine().input().touch.steer, share_, now);
    share_ = now;
}

void SteeringWheel::ShowSteering() { angle = std::max(0.0f, maxAngle) * Clamp1(engine().input().Drive().steer); }

void SteeringWheel::OnDrag(const engine::PointerData& data) {
    dragging_ = true;
    finger_ = std::clamp(finger_ + data.delta.x * degreesPerPixel, -maxAngle, maxAngle);
    Share();
    ShowSteering();
}

void SteeringWheel::OnEndDrag(const engine::PointerData&) { dragging_ = false; }

void SteeringWheel::Update() {
    if (!dragging_ && finger_ != 0) {
        // Unscaled time lets the wheel spring back at the same rate whatever the game's time
        // scale.
        float step = returnSpeed * engine().unscaledDeltaTime();
        finger_ = finger_ > 0 ? std::max(0.0f, finger_ - step) : std::min(0.0f, finger_ + step);
        Share();
    }
    ShowSteering();
}

// finger_ must be zeroed before Share, which then works out a share of 0 and withdraws the old
// one.
void SteeringWheel::OnDisable() {
    finger_ = 0;
    dragging_ = false;
    Share();
    angle = 0;
}

void TiltSteering::OnEnable() {
    const engine::InputState& in = engine().input();
    neutralFromSensor_ = in.tiltSensor;
    neutralFromPointer_ = !in.tiltSensor && !in.touchPointer;
    if (neutralFromSensor_) neutral = in.tilt;
    else if (neutralFromPointer_) neutral = in.pointerX;
    waited_ = 0;
}

void TiltSteering::Steer(float now) {
    MoveShare(engine().input().touch.steer, share_, now);
    share_ = now;
}

void TiltSteering::Update() {
    const engine::InputState& in = engine().input();
    float reading;
    if (in.tiltSensor) {
        // The first real reading is level, whatever the pointer stood for before it.
        if (!neutralFromSensor_) neutral = in.tilt;
        // From here on the pointer can't take over: if the sensor stops answering, steering goes
        // to 0 instead.
        neutralFromSensor_ = true;
        reading = in.tilt;
    } else if (!in.touchPointer && !neutralFromSensor_) {
        if (!neutralFromPointer_) neutral = in.pointerX;
        neutralFromPointer_ = true;
        reading = in.pointerX;
    } else {
        // A finger is no tilt: wait for the sensor, and give up on it after a second.
        Steer(0);
        // Paused time doesn't count towards the wait, nor does a sensor that has answered since
        // the controls were enabled.
        if (!neutralFromSensor_ && !engine().paused()) {
            waited_ += engine().unscaledDeltaTime();
            if (waited_ >= kSensorWaitSeconds) VehicleSettings::Instance().tiltUnavailable = true;
        }
        return;
    }
    float sensitivity = VehicleSettings::Instance().steeringSensitivity;
    // With range 0.4, neutral 0.5 and sensitivity 1, a reading of 0.7 steers 0.5. The floor of
    // 0.01 avoids dividing by zero.
    Steer(Clamp1((reading - neutral) * sensitivity / (range > 0.01f ? range : 0.01f)));
}

void TiltSteering::OnDisable() {
    MoveShare(engine().input().touch.steer, share_, 0);
    share_ = 0;
}

void register_touch_controls(engine::Registry& r) {
    r.type<DrivingButton>("DrivingButton")
        .base<engine::Widget>()
        .field("throttle", &DrivingButton::throttle)
        .field("steer", &DrivingButton::steer)
        .field("brake", &DrivingButton::brake);
    r.type<SteeringWheel>("SteeringWheel")
        .base<engine::Figure>()
        .field("maxAngle", &SteeringWheel::maxAngle)
        .field("degreesPerPixel", &SteeringWheel::degreesPerPixel)
        .field("returnSpeed", &SteeringWheel::returnSpeed);
    r.type<TiltSteering>("TiltSteering")
        .field("range", &TiltSteering::range)
        .field("neutral", &TiltSteering::neutral);
}

}  // namespace vehicle
