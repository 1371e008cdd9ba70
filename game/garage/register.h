#pragma once

namespace engine {
class Registry;
}

namespace garage {
// Registers the shop records and the garage's controllers. Records first: component fields that
// hold them look them up while registering.
void register_records(engine::Registry& registry);
void register_types(engine::Registry& registry);
}  // namespace garage
