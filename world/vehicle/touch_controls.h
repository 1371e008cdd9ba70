#pragma once

#include "core/components.h"

namespace vehicle {

// An on-screen pedal or arrow: while a finger (or the mouse) is held on it, it adds its share of
// the driving input (throttle, steer, brake) to the on-screen controls' share, and takes it back
// on release. Each control keeps to its own share, so several work at once.
class DrivingButton : public engine::Panel, public engine::PointerHoldHandler {
public:
    float throttle = 0, steer = 0, brake = 0;
    void OnPointerDown(const engine::PointerData&) override;
    void OnPointerUp(const engine::PointerData&) override;
    void OnDisable() override;
    bool held() const { return holds_ > 0; }

private:
    void Apply(float sign);
    int holds_ = 0;
};

// An on-screen steering wheel: dragging sideways turns it, and it springs back when let go. It is
// drawn turned by `angle`, which shows the car's steering from every source, so the keys and a
// pad turn the drawn wheel too.
class SteeringWheel : public engine::Figure, public engine::DragHandler {
public:
    SteeringWheel() { shape = "wheel"; }
    // Degrees of wheel for full lock, and pixels of drag per degree.
    float maxAngle = 180;
    float degreesPerPixel = 1.5f;
    // Degrees a second it returns to centre once released.
    float returnSpeed = 360;
    void OnDrag(const engine::PointerData& data) override;
    void OnEndDrag(const engine::PointerData& data) override;
    void Update() override;
    void OnDisable() override;

private:
    void Share();
    // The drawn wheel shows the car's whole steering (keys, pad and finger together).
    void ShowSteering();
    bool dragging_ = false;
    float finger_ = 0;  // degrees the finger has turned the wheel
    float share_ = 0;
};

// Tilt steering. The device's motion sensor where it has one; with a mouse, the pointer's place
// across the screen stands for the tilt. The first sensor reading after the controls appear is
// straight ahead (a sensor may start late: until it answers nothing steers). On a touch screen
// with no reading within kSensorWaitSeconds, VehicleSettings' tiltUnavailable sends the player
// to the touch buttons. The steering sensitivity scales how far a tilt steers.
class TiltSteering : public engine::Component {
public:
    // This much tilt from the neutral position (a share of the screen, or of a quarter turn of
    // the device) is full lock at sensitivity 1.
    float range = 0.4f;
    // The neutral position taken when the controls appeared.
    float neutral = 0.5f;
    static constexpr float kSensorWaitSeconds = 1.0f;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    void Steer(float now);
    float share_ = 0;
    bool neutralFromSensor_ = false, neutralFromPointer_ = false;
    float waited_ = 0;
};

void register_touch_controls(engine::Registry& registry);

}  // namespace vehicle
