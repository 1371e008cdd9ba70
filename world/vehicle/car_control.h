#pragma once

#include "core/car_control.h"

namespace vehicle {

// A car's control record is the engine's own (core/car_control.h), so the player's input, the
// traffic driver and a replay hand the car the same record. A CarController applies it through
// its vehicle body at each physics step; traffic cars are kinematic and move by the traffic
// driver's own integrator from the same record (TrafficSpawner::DriveByControl, the one place a
// CarControl turns into kinematic motion; TrafficSpawner::control reads a car's record).
using engine::CarControl;

}  // namespace vehicle
