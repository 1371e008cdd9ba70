/*
 * Describes the spawner and the signal to the registry as named fields. The spawner's main
 * settings are its own members and go in by member pointer, while its finer numbers sit inside
 * `tuning` and go in through the macro, which makes a small accessor for each.
 */
#include "world/traffic/register.h"

#include "world/traffic/traffic_signal.h"
#include "world/traffic/traffic_spawner.h"

namespace traffic {

// A tuning number as a field of the spawner under the member's own name.
#define TUNING_FIELD(T, name) \
    fieldAt<T>(#name, [](TrafficSpawner& s) -> T& { return s.tuning.name; })

void register_types(engine::Registry& r) {
    // A plain member pointer cannot name a member of the nested `tuning`, so each TUNING_FIELD
    // passes a lambda returning a reference into it. For `accel` it expands to
    // fieldAt<float>("accel", ...), so renaming the member also renames the registered field. The
    // type given must match the member's exactly, since a float& cannot bind to an int.
    r.type<TrafficSpawner>("TrafficSpawner")
        .field("count", &TrafficSpawner::count)
        .field("radius", &TrafficSpawner::radius)
        .field("roads", &TrafficSpawner::roads)
        .field("speed", &TrafficSpawner::speed)
        .field("signals", &TrafficSpawner::signals)
        .field("followGap", &TrafficSpawner::followGap)
        .field("models", &TrafficSpawner::models)
        .field("patience", &TrafficSpawner::patience)
        .TUNING_FIELD(float, sampleStep)
        .TUNING_FIELD(float, minSpawnDistance)
        .TUNING_FIELD(float, clearance)
        .TUNING_FIELD(float, carLength)
        .TUNING_FIELD(float, carWidth)
        .TUNING_FIELD(float, carHeight)
        .TUNING_FIELD(float, accel)
        .TUNING_FIELD(float, brake)
        .TUNING_FIELD(float, comfortBrake)
        .TUNING_FIELD(float, reverseSpeed)
        .TUNING_FIELD(float, backOff)
        .TUNING_FIELD(float, minBumper)
        .TUNING_FIELD(float, laneHalf)
        .TUNING_FIELD(float, around)
        .TUNING_FIELD(float, sideRate)
        .TUNING_FIELD(float, cornerSpeed)
        .TUNING_FIELD(int, lookEvery)
        .TUNING_FIELD(float, cell)
        .TUNING_FIELD(int, searchPause)
        .TUNING_FIELD(float, mergeGap)
        .TUNING_FIELD(float, bodyRange)
        .TUNING_FIELD(float, detailRange)
        .TUNING_FIELD(int, sliceSteps);
    // These are direct members, so no accessor is needed.
    r.type<TrafficSignal>("TrafficSignal")
        .field("size", &TrafficSignal::size)
        .field("green", &TrafficSignal::green)
        .field("amber", &TrafficSignal::amber)
        .field("allRed", &TrafficSignal::allRed)
        .field("offset", &TrafficSignal::offset);
}

#undef TUNING_FIELD

}  // namespace traffic
