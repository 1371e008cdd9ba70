#pragma once

#include "core/math.h"
#include "game/gameplay/pose_track.h"

// What the files of the best run (its recording, its ghost, its replay) share.
namespace bestrunparts {

// The time between two samples of a run's track.
inline constexpr float kSampleStep = 1.0f / track::PoseTrack::kRate;

inline engine::Vec3 Flat(engine::Vec3 v) {
    v.y = 0;
    return v;
}

}  // namespace bestrunparts
