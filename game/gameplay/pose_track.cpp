/*
 * Plays a recorded drive back between its evenly spaced samples, and packs it into a compact byte
 * string and back. Encode rounds each channel to whole steps, predicts it from the last two
 * samples and writes only the difference as a variable-length bit code; Decode makes the same
 * predictions and adds the differences back. The two must therefore agree on header layout,
 * channel order, steps and prediction. A checksum at the end covers all the bytes before it, and
 * Decode hands out a track only once its checks have passed.
 */
#include "game/gameplay/pose_track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace track {

namespace {

constexpr char kTag[4] = {'C', 'D', 'R', 'T'};
constexpr uint8_t kVersion = 1;
constexpr int kChannels = 9;  // x y z, qx qy qz qw, steer, airborne
// A position of 12.34 is stored as 1234. The steps are part of the format: with another step,
// stored numbers would decode to other poses.
constexpr double kPositionStep = 0.01;
// The parts of a unit quaternion lie between -1 and 1, so 16384 steps is the largest value and the
// limit below.
constexpr double kRotationStep = 1.0 / 16384.0;
constexpr double kSteerStep = 0.1;
// Quantised values past these are not a car's: a damaged track.
constexpr int64_t kLimit[kChannels] = {10'000'000, 10'000'000, 10'000'000, 16384, 16384, 16384, 16384, 3600, 1};

// Table-driven CRC-32 in its reflected form. The table is built on the first call and holds, for
// each byte value, the remainder after eight shifts.
uint32_t Crc32(const uint8_t* data, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Fills each byte from its highest bit down. Up to seven bits wait in `cur_`, so Finish must run
// before anything else is appended to `out`.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void Bit(bool b) {
        cur_ = static_cast<uint8_t>(cur_ | (b ? 1u : 0u) << (7 - used_));
        if (++used_ == 8) Flush();
    }
    // Exponential-Golomb code of v >= 0: as many zeros as v + 1 has bits less one, then v + 1.
    void Golomb(uint64_t v) {
        // For v = 4, n is 5 (binary 101) and bits is 2, which gives 00101. For v = 0 the code is
        // the single bit 1, so a perfect prediction costs one bit.
        const uint64_t n = v + 1;
        int bits = 0;
        while ((n >> bits) > 1) ++bits;
        for (int i = 0; i < bits; ++i) Bit(false);
        for (int i = bits; i >= 0; --i) Bit(((n >> i) & 1) != 0);
    }
    void Finish() {
        // The unused low bits of the last byte stay zero.
        if (used_) Flush();
    }

private:
    void Flush() {
        out_.push_back(static_cast<char>(cur_));
        cur_ = 0;
        used_ = 0;
    }
    std::string& out_;
    uint8_t cur_ = 0;
    int used_ = 0;
};

// Reads bits in the order BitWriter lays them down, and answers false once the data runs out.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t n) : data_(data), bits_(n * 8) {}
    bool Bit(bool& b) {
        if (pos_ >= bits_) return false;
        b = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return true;
    }
    bool Golomb(uint64_t& v) {
        int zeros = 0;
        bool b = false;
        while (true) {
            if (!Bit(b)) return false;
            if (b) break;
            // The cap also keeps n within 41 bits, so the shifts below cannot overflow.
            if (++zeros > 40) return false;  // no residual of a sound track is that long
        }
        // Starts from the 1 that ended the zeros: 00101 takes n through 1, 2 and 5, and v is 4.
        uint64_t n = 1;
        for (int i = 0; i < zeros; ++i) {
            if (!Bit(b)) return false;
            n = (n << 1) | (b ? 1u : 0u);
        }
        v = n - 1;
        return true;
    }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t pos_ = 0;
};

// Folds signs into small codes: 0, -1, 1, -2 become 0, 1, 2, 3. Adding one before negating keeps
// the lowest int64_t from overflowing.
uint64_t ZigZag(int64_t v) { return v >= 0 ? static_cast<uint64_t>(v) << 1 : (static_cast<uint64_t>(-(v + 1)) << 1) | 1; }
int64_t UnZigZag(uint64_t u) { return (u & 1) ? -static_cast<int64_t>(u >> 1) - 1 : static_cast<int64_t>(u >> 1); }

// Low byte first, whatever the machine's own order; Cursor::U32 reads it back the same way.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Walks the header with a bounds check on each read. A refused Take moves nothing, and after the
// header `p` and `left` describe the bit stream.
struct Cursor {
    const uint8_t* p;
    size_t left;
    bool Take(size_t n, const uint8_t*& at) {
        if (n > left) return false;
        at = p;
        p += n;
        left -= n;
        return true;
    }
    bool U8(uint32_t& v) {
        const uint8_t* at;
        if (!Take(1, at)) return false;
        v = at[0];
        return true;
    }
    bool U32(uint32_t& v) {
        const uint8_t* at;
        if (!Take(4, at)) return false;
        v = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
            static_cast<uint32_t>(at[3]) << 24;
        return true;
    }
};

int64_t Quantise(double v, double step, int64_t limit) {
    // NaN and infinity have no whole number to round to. Other results are held within the limit,
    // so Decode's range check accepts what Encode wrote.
    if (!std::isfinite(v)) return 0;
    return std::clamp<int64_t>(std::llround(v / step), -limit, limit);
}

}  // namespace

float PoseTrack::Duration() const {
    // The first sample lies at time 0, so n samples span n - 1 intervals.
    return poses.empty() ? 0.0f : static_cast<float>(poses.size() - 1) / kRate;
}

Pose PoseTrack::At(float seconds) const {
    if (poses.empty()) return {};
    // Written as a negation so that NaN also lands on the first pose.
    if (!(seconds > 0)) return poses.front();
    const float f = seconds * kRate;
    const size_t i = static_cast<size_t>(f);
    // Holds the last pose past the end, and guarantees that `i + 1` below exists.
    if (i + 1 >= poses.size()) return poses.back();
    const float t = f - static_cast<float>(i);
    const Pose& a = poses[i];
    const Pose& b = poses[i + 1];
    Pose p;
    p.position = a.position + (b.position - a.position) * t;
    p.rotation = engine::Slerp(a.rotation, b.rotation, t);
    p.steer = a.steer + (b.steer - a.steer) * t;
    // A flag cannot be blended, so the nearer sample decides.
    p.airborne = t < 0.5f ? a.airborne : b.airborne;
    return p;
}

std::string Encode(const PoseTrack& track) {
    // The order is tag, version, name length and name, car, sample count, split count, splits,
    // samples as bits, checksum.
    std::string out(kTag, kTag + 4);
    out.push_back(static_cast<char>(kVersion));
    const std::string level = track.level.substr(0, 255);
    out.push_back(static_cast<char>(level.size()));
    out += level;
    out.push_back(static_cast<char>(std::clamp(track.car, 0, 255)));
    const size_t count = std::min<size_t>(track.poses.size(), PoseTrack::kMaxSamples);
    PutU32(out, static_cast<uint32_t>(count));
    const size_t splits = std::min<size_t>(track.splits.size(), 255);
    out.push_back(static_cast<char>(splits));
    // Milliseconds plus one; 0 for a gate the run did not pass.
    for (size_t i = 0; i < splits; ++i) {
        const float s = track.splits[i];
        // 1.5 seconds is stored as 1501. The added one keeps a split at 0 seconds apart from a
        // gate not passed.
        PutU32(out, s >= 0 && std::isfinite(s) ? static_cast<uint32_t>(std::clamp(std::lround(s * 1000.0f) + 1, 1L, 0x7FFFFFFFL)) : 0u);
    }

    BitWriter bits(out);
    int64_t prev[kChannels] = {}, prev2[kChannels] = {};
    engine::Quat last;
    for (size_t i = 0; i < count; ++i) {
        const Pose& p = track.poses[i];
        engine::Quat q = p.rotation.Normalized();
        // q and -q are the same turn: keep the one nearer the last, so the values change little.
        if (i > 0 && q.Dot(last) < 0) q = {-q.x, -q.y, -q.z, -q.w};
        // Kept after the flip, so the next sample is compared with the sign actually written.
        last = q;
        const int64_t v[kChannels] = {
            Quantise(p.position.x, kPositionStep, kLimit[0]), Quantise(p.position.y, kPositionStep, kLimit[1]),
            Quantise(p.position.z, kPositionStep, kLimit[2]), Quantise(q.x, kRotationStep, kLimit[3]),
            Quantise(q.y, kRotationStep, kLimit[4]),          Quantise(q.z, kRotationStep, kLimit[5]),
            Quantise(q.w, kRotationStep, kLimit[6]),          Quantise(p.steer, kSteerStep, kLimit[7]),
            p.airborne ? 1 : 0};
        for (int c = 0; c < kChannels; ++c) {
            // Predicted from the last two samples: a car keeps its speed and its turn.
            const int64_t predicted = i == 0 ? 0 : i == 1 ? prev[c] : 2 * prev[c] - prev2[c];
            // Values 100, 110, 121 are predicted as 0, 100, 120, leaving 100, 10, 1. Predicting
            // from rounded values, which Decode has too, keeps rounding errors from adding up.
            bits.Golomb(ZigZag(v[c] - predicted));
            prev2[c] = prev[c];
            prev[c] = v[c];
        }
    }
    bits.Finish();
    // The bits must be flushed by now, or the checksum would miss the last byte.
    PutU32(out, Crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    return out;
}

bool Decode(const std::string& bytes, const std::string& level, PoseTrack& out, std::string& why) {
    out = PoseTrack{};
    auto fail = [&](const std::string& reason) {
        out = PoseTrack{};
        why = reason;
        return false;
    };
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // The fixed fields alone, with an empty name and no samples, take 16 bytes; below that the
    // reads of tag and checksum could run past the end.
    if (bytes.size() < 4 + 1 + 1 + 1 + 4 + 1 + 4) return fail("too short to be a recorded run");
    if (std::memcmp(data, kTag, 4) != 0) return fail("not a recorded run");
    const size_t body = bytes.size() - 4;
    uint32_t stored = 0;
    Cursor tail{data + body, 4};
    tail.U32(stored);
    if (Crc32(data, body) != stored) return fail("damaged (its check sum does not match)");
    Cursor in{data + 4, body - 4};
    uint32_t version = 0, nameLength = 0, car = 0, count = 0, splits = 0;
    if (!in.U8(version) || version != kVersion) return fail("written by another version (" + std::to_string(version) + ")");
    const uint8_t* name = nullptr;
    if (!in.U8(nameLength) || !in.Take(nameLength, name)) return fail("cut short");
    std::string own(reinterpret_cast<const char*>(name), nameLength);
    if (own != level) return fail("recorded on another level (" + own + ")");
    if (!in.U8(car) || !in.U32(count) || !in.U8(splits)) return fail("cut short");
    if (count > PoseTrack::kMaxSamples) return fail("longer than any run (" + std::to_string(count) + " samples)");
    PoseTrack t;
    t.level = own;
    t.car = static_cast<int>(car);
    for (uint32_t i = 0; i < splits; ++i) {
        uint32_t ms = 0;
        if (!in.U32(ms)) return fail("cut short");
        if (ms > 0x7FFFFFFFu) return fail("damaged: a split time out of range");
        t.splits.push_back(ms == 0 ? -1.0f : static_cast<float>(ms - 1) / 1000.0f);
    }
    // Every sample takes at least one bit a channel.
    if (static_cast<uint64_t>(count) * kChannels > static_cast<uint64_t>(in.left) * 8) return fail("cut short");
    t.poses.reserve(count);
    BitReader bits(in.p, in.left);
    int64_t prev[kChannels] = {}, prev2[kChannels] = {};
    for (uint32_t i = 0; i < count; ++i) {
        int64_t v[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            uint64_t code = 0;
            if (!bits.Golomb(code)) return fail("cut short at sample " + std::to_string(i));
            const int64_t predicted = i == 0 ? 0 : i == 1 ? prev[c] : 2 * prev[c] - prev2[c];
            v[c] = predicted + UnZigZag(code);
            // Checked before the value feeds the next prediction, which keeps that sum far from
            // overflow. Channel 8 is the airborne flag, so only 0 and 1 pass.
            if (v[c] < -kLimit[c] || v[c] > kLimit[c] || (c == 8 && v[c] < 0))
                return fail("damaged: a value out of range at sample " + std::to_string(i));
            prev2[c] = prev[c];
            prev[c] = v[c];
        }
        Pose p;
        p.position = {static_cast<float>(v[0] * kPositionStep), static_cast<float>(v[1] * kPositionStep),
                      static_cast<float>(v[2] * kPositionStep)};
        engine::Quat q{static_cast<float>(v[3] * kRotationStep), static_cast<float>(v[4] * kRotationStep),
                       static_cast<float>(v[5] * kRotationStep), static_cast<float>(v[6] * kRotationStep)};
        // Rounding leaves a unit quaternion's squared length close to 1; one near zero has no
        // direction to normalise.
        if (q.Dot(q) < 0.5f) return fail("damaged: a rotation that is none at sample " + std::to_string(i));
        p.rotation = q.Normalized();
        p.steer = static_cast<float>(v[7] * kSteerStep);
        p.airborne = v[8] != 0;
        t.poses.push_back(p);
    }
    // Waits until the poses are read, since Duration counts them. Gates not passed, held as -1,
    // pass the test.
    for (float s : t.splits)
        if (s > t.Duration() + 1.0f) return fail("damaged: a split after the run's end");
    out = std::move(t);
    why.clear();
    return true;
}

}  // namespace track
