#include "world/vehicle/gearbox.h"

#include <algorithm>
#include <cmath>

namespace vehicle {

namespace {

// First gear's red line as a share of the top speed: the fewer the gears, the longer each.
float FirstGearShare(int gears) {
    switch (gears) {
        case 1:
            return 1.0f;
        case 2:
            return 0.55f;
        case 3:
            return 0.42f;
        case 4:
            return 0.33f;
        case 5:
            return 0.27f;
        default:
            return 0.23f;
    }
}

// First gear pulls harder than a single fixed gear would, so a car keeps its pace off the line.
constexpr float kFirstGearPull = 1.45f;
// Upshift between these shares of the rev range, by throttle; downshift below the last.
constexpr float kShiftEasy = 0.6f, kShiftFloored = 0.95f, kShiftDown = 0.28f;
// How high the engine revs against a slipping clutch at full throttle (share of the range).
constexpr float kClutchShare = 0.42f;
// The limiter lets the drive back in this far under the red line.
constexpr float kLimiterBand = 60;
// It cuts in this close to the red line (the revs close on it, never quite meet it).
constexpr float kLimiterReach = 15;
constexpr float kAirDrag = 0.33f;

}  // namespace

void Gearbox::Configure(const Setup& setup) {
    setup_ = setup;
    setup_.gears = std::clamp(setup_.gears, 1, 6);
    if (!std::isfinite(setup_.idleRpm) || setup_.idleRpm < 300) setup_.idleRpm = 850;
    if (!std::isfinite(setup_.redlineRpm) || setup_.redlineRpm < setup_.idleRpm + 1000)
        setup_.redlineRpm = setup_.idleRpm + 1000;
    if (!std::isfinite(setup_.topSpeed) || setup_.topSpeed < 1) setup_.topSpeed = 1;
    if (!std::isfinite(setup_.shiftSeconds) || setup_.shiftSeconds < 0) setup_.shiftSeconds = 0;
    gear_ = std::clamp(gear_, -1, setup_.gears);
    if (gear_ == 0) gear_ = 1;
    rpm_ = std::clamp(rpm_, setup_.idleRpm, setup_.redlineRpm);
}

void Gearbox::KeepTopSpeeds() const {
    const int n = std::clamp(setup_.gears, 1, 6);
    topSpeedGears_ = n;
    topSpeedFor_ = setup_.topSpeed;
    const float first = FirstGearShare(n);
    for (int g = 1; g <= n; ++g) {
        if (n == 1) {
            topSpeeds_[g] = setup_.topSpeed;
            continue;
        }
        // Ratios in even steps from first to top.
        float step = std::pow(first, -1.0f / static_cast<float>(n - 1));
        topSpeeds_[g] = setup_.topSpeed * first * std::pow(step, static_cast<float>(g - 1));
    }
}

float Gearbox::GearTopSpeed(int g) const {
    if (setup_.gears != topSpeedGears_ || !(setup_.topSpeed == topSpeedFor_)) KeepTopSpeeds();
    return topSpeeds_[std::clamp(g, 1, topSpeedGears_)];
}

float Gearbox::GearPull(int g) const { return GearTopSpeed(1) / GearTopSpeed(g); }

float Gearbox::Torque(float revShare) {
    float x = std::clamp(revShare, 0.0f, 1.0f) - 0.62f;
    return 1.0f - 0.9f * x * x;
}

float Gearbox::RpmInGear(int g, float speedKmh) const {
    return setup_.redlineRpm * std::fabs(speedKmh) / GearTopSpeed(g);
}

void Gearbox::Idle(float dt) {
    shiftLeft_ = 0;
    limiting_ = false;
    gear_ = 1;
    rpm_ += (setup_.idleRpm - rpm_) * std::min(1.0f, dt * 6);
}

float Gearbox::Step(float dt, float speedKmh, float throttle, bool reverse) {
    const float idle = setup_.idleRpm, red = setup_.redlineRpm, range = red - idle;
    throttle = std::clamp(throttle, 0.0f, 1.0f);
    const float v = std::fabs(speedKmh);
    shiftLeft_ = std::max(0.0f, shiftLeft_ - dt);
    if (reverse) {
        gear_ = -1;
        shiftLeft_ = 0;
    } else if (gear_ < 1) {
        gear_ = 1;
    } else if (shiftLeft_ <= 0) {
        const float up = idle + range * (kShiftEasy + (kShiftFloored - kShiftEasy) * throttle);
        const float down = idle + range * kShiftDown;
        if (gear_ < setup_.gears && RpmInGear(gear_, v) >= up) {
            ++gear_;
            shiftLeft_ = setup_.shiftSeconds;
        } else if (gear_ > 1 && RpmInGear(gear_, v) < down) {
            // Straight down to the gear that keeps the engine in its range.
            int g = gear_ - 1;
            while (g > 1 && RpmInGear(g, v) < down) --g;
            gear_ = g;
            shiftLeft_ = setup_.shiftSeconds * 0.6f;
        }
    }
    const int ratioGear = gear_ < 1 ? 1 : gear_;
    float target = std::max(idle, RpmInGear(ratioGear, v));
    // In first or reverse the clutch slips at low speed: the engine revs up against the load.
    if (!shifting() && (gear_ == 1 || gear_ == -1)) target = std::max(target, idle + range * kClutchShare * throttle);
    // Free of the wheels during a shift the engine falls fast; in gear it follows them closely.
    rpm_ += (target - rpm_) * std::min(1.0f, dt * (shifting() ? 14.0f : 25.0f));
    rpm_ = std::clamp(rpm_, idle * 0.9f, red + 50);
    if (rpm_ >= red - kLimiterReach) limiting_ = true;
    else if (rpm_ < red - kLimiterBand) limiting_ = false;
    if (shifting() || limiting_) return 0;
    // Air resistance grows with the square of the speed: a third of top gear's pull at the top.
    const float air = kAirDrag * GearPull(setup_.gears) * std::pow(v / setup_.topSpeed, 2.0f);
    return std::max(0.0f, kFirstGearPull * (GearPull(ratioGear) * Torque((rpm_ - idle) / range) - air));
}

}  // namespace vehicle
