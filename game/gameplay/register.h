#pragma once

namespace engine {
class Registry;
}

namespace gameplay {
// Registers the gameplay and stunt scene controllers by their exact names.
void register_types(engine::Registry& registry);
}  // namespace gameplay
