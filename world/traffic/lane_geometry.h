#pragma once

// Ground measures along the traffic's lanes, shared by the spawner's files (traffic_spawner,
// traffic_lanes, traffic_driver).

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math.h"

namespace traffic::geometry {

using engine::Vec3;

// Metres of lane per entry of a lane's table of nearby lanes.
constexpr float kChunk = 24;

inline float Flat(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

inline float Wrap(float s, float length) {
    if (length <= 0) return 0;
    // Within a lap either side, the remainder is one exact addition or subtraction.
    if (s >= 0) {
        if (s < length) return s;
        if (s < 2 * length) return s - length;
    } else if (s >= -length) {
        float r = s + length;
        return r < length ? r : 0;
    }
    s = std::fmod(s, length);
    return s < 0 ? s + length : s;
}

// Left of a flat heading.
inline Vec3 LeftOf(const Vec3& f) {
    return {-f.z, 0, f.x};
}

inline size_t SegmentAt(const std::vector<float>& cumulative, size_t n, float s) {
    auto it = std::upper_bound(cumulative.begin(), cumulative.end(), s);
    size_t i = it == cumulative.begin() ? 0 : static_cast<size_t>(it - cumulative.begin()) - 1;
    return std::min(i, n - 1);
}

}  // namespace traffic::geometry
