#pragma once

namespace vehicle {

// An automatic gearbox and the engine behind it, worked out from the car's road speed and the
// driver's throttle at every physics step. The gears are spaced so that the top one reaches the
// red line at the car's top speed; the engine's revs follow the wheels in gear, fall at each
// upshift, climb against the clutch when the wheels cannot turn (a wall, a launch), and the
// limiter cuts the drive at the red line. `Step` says how much of the engine's force reaches the
// wheels (the car's motorForce times it): high in first gear, less in each gear above, shaped
// by the torque curve, none while a shift is under way or the limiter is cutting.
class Gearbox {
public:
    struct Setup {
        int gears = 5;         // forward gears, 3 to 6
        float idleRpm = 850;
        float redlineRpm = 6500;
        float topSpeed = 180;  // km/h: the top gear at the red line
        float shiftSeconds = 0.22f;
    };

    void Configure(const Setup& setup);
    const Setup& setup() const { return setup_; }

    // One step: `speedKmh` signed along the car, `throttle` 0..1 forwards, `reverse` when the
    // driver backs up. Returns the share of the car's motorForce at the wheels.
    float Step(float dt, float speedKmh, float throttle, bool reverse);
    // The engine held at idle, out of gear (the car switched off or not driven).
    void Idle(float dt);

    // 1..gears forwards, -1 reverse.
    int gear() const { return gear_; }
    float rpm() const { return rpm_; }
    bool shifting() const { return shiftLeft_ > 0; }
    bool limiting() const { return limiting_; }
    // The road speed at which gear g (1..gears) reaches the red line, km/h.
    float GearTopSpeed(int g) const;
    // The wheels' force in gear g at the red-line end of first gear is 1; each gear above gives
    // less, in proportion to its ratio.
    float GearPull(int g) const;
    // The torque curve over the rev range (0 idle .. 1 red line): a broad peak past the middle.
    static float Torque(float revShare);

private:
    float RpmInGear(int g, float speedKmh) const;
    // Each gear's top speed (index 1..gears), worked out again when the setup changes: the
    // steps ask for it several times each.
    void KeepTopSpeeds() const;
    mutable float topSpeeds_[7] = {};
    mutable int topSpeedGears_ = 0;
    mutable float topSpeedFor_ = -1;
    Setup setup_;
    int gear_ = 1;
    float rpm_ = 850;
    float shiftLeft_ = 0;
    bool limiting_ = false;
};

}  // namespace vehicle
