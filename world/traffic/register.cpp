#include "world/traffic/register.h"

#include "world/traffic/traffic_signal.h"
#include "world/traffic/traffic_spawner.h"

namespace traffic {

void register_types(engine::Registry& r) {
    r.type<TrafficSpawner>("TrafficSpawner")
        .field("count", &TrafficSpawner::count)
        .field("radius", &TrafficSpawner::radius)
        .field("roads", &TrafficSpawner::roads)
        .field("speed", &TrafficSpawner::speed)
        .field("signals", &TrafficSpawner::signals)
        .field("followGap", &TrafficSpawner::followGap)
        .field("models", &TrafficSpawner::models)
        .field("patience", &TrafficSpawner::patience);
    r.type<TrafficSignal>("TrafficSignal")
        .field("size", &TrafficSignal::size)
        .field("green", &TrafficSignal::green)
        .field("amber", &TrafficSignal::amber)
        .field("allRed", &TrafficSignal::allRed)
        .field("offset", &TrafficSignal::offset);
}

}  // namespace traffic
