/*
 * Keeps a percentage within its bounds and hands it on as a factor, so 125 becomes 1.25. Apply
 * clamps but does not save; its callers write percent_ afterwards, so the stored value is the
 * clamped one.
 */
#include "game/frontend/steering_setting.h"

#include <algorithm>

#include "game/gamestate/prefs.h"
#include "world/vehicle/settings.h"

void steeringsensitivity::Apply(int percent) {
    // Bounds given in the wrong order are swapped, and the low one is at least 1.
    int lo = std::max(1, std::min(lowest, highest)), hi = std::max(lowest, highest);
    percent_ = std::clamp(percent, lo, hi);
    vehicle::VehicleSettings::Instance().steeringSensitivity = static_cast<float>(percent_) / 100.0f;
    if (label) label->text = std::to_string(percent_) + " %";
}

void steeringsensitivity::Start() {
    int saved = prefs::Get(engine(), keys::steersensitivity);
    Apply(saved);
    // A saved value out of range (an older or edited save) is put right, not kept.
    if (saved != percent_) prefs::Set(engine(), keys::steersensitivity, percent_);
}

void steeringsensitivity::less() {
    // A step of zero or less still moves by 1.
    Apply(percent_ - std::max(1, step));
    prefs::Set(engine(), keys::steersensitivity, percent_);
}

void steeringsensitivity::more() {
    Apply(percent_ + std::max(1, step));
    prefs::Set(engine(), keys::steersensitivity, percent_);
}
