#pragma once

#include "core/registry.h"

namespace city {

// Registers "CityGrid" and "RouteMarking".
void register_types(engine::Registry& registry);

}  // namespace city
