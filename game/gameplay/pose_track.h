#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math.h"

// A run's pose track: the driven car's placement twenty times a second, and the times it passed
// the level's split gates. It is what a ghost drives and a replay shows, and what the save keeps
// of a level's best run, packed small.
namespace track {

struct Pose {
    engine::Vec3 position;
    engine::Quat rotation;
    float steer = 0;        // front wheels, degrees, positive to the right
    bool airborne = false;  // no wheel on the ground
};

struct PoseTrack {
    static constexpr float kRate = 20;  // samples a second
    // The longest run kept: an hour.
    static constexpr uint32_t kMaxSamples = 72000;

    std::string level;  // the level's track key; a track of another level is foreign there
    int car = 0;        // car index of the run
    std::vector<Pose> poses;
    // Seconds from the start at which each split gate was passed, in gate order; -1 for a gate
    // the run did not pass.
    std::vector<float> splits;

    float Duration() const;
    // The pose at `seconds` from the start, between the samples either side; the first or the
    // last outside the track. An empty track gives the default pose.
    Pose At(float seconds) const;
};

// The packed form: a header (tag, version, level, car, counts, split times), then per channel the
// change of the change from sample to sample of the quantised values (1 cm, 1/16384 of a
// quaternion unit, 0.1 degree of steer), each an exponential-Golomb code, and a CRC-32 of all.
std::string Encode(const PoseTrack& track);

// Reads a packed track. False, with the reason in `why`, for bytes that are not a whole, sound
// track of level `level` (damaged, cut short, another version, another level's); `out` is then
// left empty. Never reads past the bytes given, whatever they hold.
bool Decode(const std::string& bytes, const std::string& level, PoseTrack& out, std::string& why);

}  // namespace track
