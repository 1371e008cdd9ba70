#pragma once

namespace engine {
class Registry;
}

namespace services {
// Registers the services' records and controllers by their exact names (records first: the
// advertising manager's fields hold them).
void register_types(engine::Registry& registry);
}  // namespace services
