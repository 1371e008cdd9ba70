#pragma once

#include "core/math.h"

namespace engine {
class GameObject;
}

// A level's route, read from its objects: its "StartPoint", the points of its "Route" (checkpoint
// levels) or "Guide" (stunt levels) in driving order, then its "Finish".
namespace levelroute {

// Where a stranded car at `at` goes back to: the last gantry ("Sign..." objects) or checkpoint
// (the route's points of a checkpoint level) it has passed along the route, or the start point,
// facing along the route there. False when the level has no route.
bool ResetPoint(const engine::GameObject& level, const engine::Vec3& at, engine::Vec3& point,
                engine::Quat& facing);

}  // namespace levelroute
