#pragma once

#include "core/registry.h"

namespace traffic {

// Registers "TrafficSpawner" (count, radius, roads, speed, followGap).
void register_types(engine::Registry& registry);

}  // namespace traffic
