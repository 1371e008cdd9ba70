#pragma once

// Ground measures along the traffic's lanes, shared by the spawner's files (traffic_spawner,
// traffic_lanes, traffic_driver).

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The pieces of lane from..to (0 <= from <= to) as bits, one a piece, the 64th and later all in
// the last bit.
inline uint64_t ChunkBits(float from, float to) {
    int a = std::clamp(static_cast<int>(from / kChunk), 0, 63), b = std::clamp(static_cast<int>(to / kChunk), a, 63);
    uint64_t upTo = b == 63 ? ~0ull : (2ull << b) - 1;
    return upTo & ~((1ull << a) - 1);
}

}  // namespace traffic::geometry
