/*
 * Registers TrafficSpawner and five of its fields with the given registry, pairing each name with
 * the member it reads and writes.
 */
#include "platform/traffic/register.h"

#include "platform/traffic/traffic_spawner.h"

namespace traffic {

void register_types(engine::Registry& r) {
    r.type<TrafficSpawner>("TrafficSpawner")
        .field("count", &TrafficSpawner::count)
        .field("radius", &TrafficSpawner::radius)
        .field("roads", &TrafficSpawner::roads)
        .field("speed", &TrafficSpawner::speed)
        .field("followGap", &TrafficSpawner::followGap);
}

}  // namespace traffic
