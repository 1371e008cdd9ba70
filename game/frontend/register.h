#pragma once

namespace engine {
class Registry;
}

namespace frontend {
// Registers the front end's controllers (splash, mainmenu) by their exact names.
void register_types(engine::Registry& registry);
}  // namespace frontend
