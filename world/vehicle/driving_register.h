#pragma once

#include "core/registry.h"

namespace vehicle {

// Registers "CarController", "FollowCamera" and "DrivingControls" with their fields.
void register_driving_types(engine::Registry& registry);

}  // namespace vehicle
