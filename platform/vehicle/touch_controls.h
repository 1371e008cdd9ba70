#pragma once

#include "platform/engine/components.h"

namespace vehicle {

// An on-screen pedal or arrow: while the pointer is held on it, it sets its share of the driving
// input (throttle, steer, brake), and gives it back on release.
class DrivingButton : public engine::Panel, public engine::PointerHoldHandler {
public:
    float throttle = 0, steer = 0, brake = 0;
    void OnPointerDown(const engine::PointerData&) override;
    void OnPointerUp(const engine::PointerData&) override;
    void OnDisable() override;
    bool held() const { return held_; }

private:
    void Apply(float sign);
    bool held_ = false;
};

// An on-screen steering wheel: dragging sideways turns it, and it springs back when let go.
class SteeringWheel : public engine::Panel, public engine::DragHandler {
public:
    // Degrees of wheel for full lock, and pixels of drag per degree.
    float maxAngle = 180;
    float degreesPerPixel = 1.5f;
    // Degrees a second it returns to centre once released.
    float returnSpeed = 360;
    float angle = 0;
    void OnDrag(const engine::PointerData& data) override;
    void OnEndDrag(const engine::PointerData& data) override;
    void Update() override;
    void OnDisable() override;

private:
    bool dragging_ = false;
};

// Tilt steering where the device has no motion sensor: the pointer's place across the screen
// stands for the tilt.
class TiltSteering : public engine::Component {
public:
    // The middle of the screen plus or minus this share is full lock.
    float range = 0.4f;
    void Update() override;
    void OnDisable() override;
};

void register_touch_controls(engine::Registry& registry);

}  // namespace vehicle
