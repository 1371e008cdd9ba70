// The traffic's lanes as the spawner reads them from the scene: points, lengths, the stretches
// through each junction and their stop lines, the spawn points, where one lane turns into
// another's stretch, and for each piece of lane the stretches of lanes near it.
#include "world/traffic/traffic_spawner.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/scene_loader.h"
#include "world/traffic/lane_geometry.h"
#include "world/traffic/traffic_signal.h"

namespace traffic {

using engine::GameObject;
using engine::Vec3;
using namespace geometry;

void TrafficSpawner::BuildLanes() {
    lanes_.clear();
    samples_.clear();
    lanesFrom_ = roads.get();
    if (!lanesFrom_) return;
    // Each junction's box read once: the walks below test thousands of points against it.
    struct Box {
        bool present = false;
        Vec3 c, size;
        bool Contains(const Vec3& p, float margin = 0) const {
            return std::fabs(p.x - c.x) <= size.x * 0.5f + margin &&
                   std::fabs(p.z - c.z) <= size.z * 0.5f + margin;
        }
    };
    std::vector<Box> boxes(signals_.size());
    for (size_t j = 0; j < signals_.size(); ++j)
        if (TrafficSignal* sig = signals_[j].get()) boxes[j] = {true, sig->transform().position(), sig->size};
    std::vector<std::vector<Vec3>> input;
    input.reserve(lanesFrom_->children().size());
    for (auto& laneObject : lanesFrom_->children()) {
        std::vector<Vec3> points;
        points.reserve(laneObject->children().size());
        for (auto& wp : laneObject->children()) points.push_back(wp->transform.position());
        input.push_back(std::move(points));
    }
    // What the walks found, kept for the process by the lane points and junction boxes they
    // started from, so a reload of the same roads takes them as they are.
    struct Kept {
        std::vector<std::vector<Vec3>> input;
        std::vector<Box> boxes;
        std::vector<Lane> lanes;
        std::vector<Sample> samples;
        float minX, minZ, maxX, maxZ;
        float carLength, sampleStep, linkReach;
    };
    static std::mutex keptMutex;
    static std::vector<Kept> kept;
    static const bool forgettable = (engine::KeepsForProcess([] {
                                         std::lock_guard<std::mutex> lock(keptMutex);
                                         kept.clear();
                                     }),
                                     true);
    (void)forgettable;
    auto sameBoxes = [](const std::vector<Box>& a, const std::vector<Box>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].present != b[i].present || !(a[i].c == b[i].c) || !(a[i].size == b[i].size)) return false;
        return true;
    };
    float minX = 1e9f, minZ = 1e9f, maxX = -1e9f, maxZ = -1e9f;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        for (const Kept& k : kept)
            if (k.input == input && sameBoxes(k.boxes, boxes) && k.carLength == tuning.carLength &&
                k.sampleStep == tuning.sampleStep && k.linkReach == LinkReach()) {
                lanes_ = k.lanes;
                samples_ = k.samples;
                minX = k.minX, minZ = k.minZ, maxX = k.maxX, maxZ = k.maxZ;
                found = true;
                break;
            }
    }
    for (size_t laneInput = 0; !found && laneInput < input.size(); ++laneInput) {
        Lane lane;
        lane.points = input[laneInput];
        if (lane.points.size() < 2) continue;
        size_t n = lane.points.size();
        lane.cumulative.resize(n + 1);
        lane.cumulative[0] = 0;
        for (size_t i = 0; i < n; ++i)
            lane.cumulative[i + 1] =
                lane.cumulative[i] + Distance(lane.points[i], lane.points[(i + 1) % n]);
        lane.length = lane.cumulative[n];
        if (lane.length < 1) continue;
        lane.sharp.assign(n, 0);
        for (size_t corner = 0; corner < n; ++corner) {
            Vec3 in = lane.points[corner] - lane.points[(corner + n - 1) % n];
            Vec3 out = lane.points[(corner + 1) % n] - lane.points[corner];
            in.y = out.y = 0;
            if (in.Length() < 1e-3f || out.Length() < 1e-3f) continue;
            lane.sharp[corner] = in.Normalized().Dot(out.Normalized()) < 0.8f;
        }
        lane.unit.resize(n);
        lane.flatLength.resize(n);
        for (size_t i = 0; i < n; ++i) {
            Vec3 d = lane.points[(i + 1) % n] - lane.points[i];
            d.y = 0;
            lane.flatLength[i] = d.Length();
            lane.unit[i] = lane.flatLength[i] > 1e-4f ? d * (1 / lane.flatLength[i]) : Vec3{};
        }
        for (const Vec3& p : lane.points) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
        // Where the lane runs through each junction, found by walking it in half-metre steps.
        for (size_t j = 0; j < signals_.size(); ++j) {
            const Box* sig = boxes[j].present ? &boxes[j] : nullptr;
            if (!sig) continue;
            constexpr float kStep = 0.5f;
            // Start outside the box, so a stretch is never split across the loop's seam.
            float start = 0;
            while (start < lane.length && sig->Contains(PointAt(lane, start))) start += kStep;
            bool inside = false;
            Stop stop;
            Vec3 c = sig->c;
            float hx = sig->size.x * 0.5f + 1, hz = sig->size.z * 0.5f + 1;
            for (float d = 0; d <= lane.length + kStep; d += kStep) {
                float s = start + d;
                if (!inside) {
                    // A whole segment clear of the box is stepped over at once.
                    float w = Wrap(s, lane.length);
                    size_t i = SegmentAt(lane.cumulative, n, w);
                    const Vec3& a = lane.points[i];
                    const Vec3& b = lane.points[(i + 1) % n];
                    if (std::min(a.x, b.x) > c.x + hx || std::max(a.x, b.x) < c.x - hx ||
                        std::min(a.z, b.z) > c.z + hz || std::max(a.z, b.z) < c.z - hz) {
                        d += std::max(0.0f, lane.cumulative[i + 1] - w - kStep);
                        continue;
                    }
                }
                bool in = sig->Contains(PointAt(lane, s));
                if (in && !inside) {
                    // The edge itself, to a centimetre: the line puts the front bumper on it.
                    float lo = s - kStep, hi = s;
                    while (hi - lo > 0.01f) {
                        float mid = 0.5f * (lo + hi);
                        (sig->Contains(PointAt(lane, mid)) ? hi : lo) = mid;
                    }
                    stop = Stop{};
                    stop.entry = Wrap(hi, lane.length);
                    stop.line = Wrap(lo - tuning.carLength * 0.5f - 0.02f, lane.length);
                    stop.signal = static_cast<int>(j);
                    Vec3 dir = DirectionAt(lane, s + 1);
                    stop.alongX = std::fabs(dir.x) > std::fabs(dir.z);
                } else if (!in && inside) {
                    stop.exit = Wrap(s, lane.length);
                    lane.stops.push_back(stop);
                }
                inside = in;
            }
        }
        int laneIndex = static_cast<int>(lanes_.size());
        lanes_.push_back(std::move(lane));
        const Lane& added = lanes_.back();
        for (float s = 0; s < added.length; s += tuning.sampleStep) {
            Vec3 p = PointAt(added, s);
            bool junction = false;
            for (const Box& box : boxes)
                if (box.present && box.Contains(p, tuning.carLength + 2)) {
                    junction = true;
                    break;
                }
            samples_.push_back({laneIndex, s, p, junction});
        }
    }
    if (!found) {
        FindMerges();
        BuildLinks(LinkReach());
    }
    if (!found) {
        std::lock_guard<std::mutex> lock(keptMutex);
        if (kept.size() >= 4) kept.erase(kept.begin());
        kept.push_back({std::move(input), std::move(boxes), lanes_, samples_, minX, minZ, maxX, maxZ,
                        tuning.carLength, tuning.sampleStep, LinkReach()});
    }
    candidates_.reserve(samples_.size());
    // The spawn points in runs of a few along their lanes, each run's ground circle: a search
    // steps over a run wholly outside its ring at once.
    sampleRuns_.clear();
    for (size_t i = 0; i < samples_.size(); i += kSampleRun) {
        size_t end = std::min(samples_.size(), i + kSampleRun);
        float minX = 1e30f, minZ = 1e30f, maxX = -1e30f, maxZ = -1e30f;
        for (size_t j = i; j < end; ++j) {
            const Vec3& p = samples_[j].position;
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
        Vec3 c{(minX + maxX) * 0.5f, 0, (minZ + maxZ) * 0.5f};
        float r = 0;
        for (size_t j = i; j < end; ++j) r = std::max(r, Flat(samples_[j].position, c));
        sampleRuns_.push_back({c, r + 0.01f});
    }
    if (lanes_.empty()) return;
    float reach = std::max(radius, 0.0f) + 50;
    gridMinX_ = minX - reach;
    gridMinZ_ = minZ - reach;
    gridW_ = std::min(512, static_cast<int>((maxX - minX + 2 * reach) / tuning.cell) + 1);
    gridH_ = std::min(512, static_cast<int>((maxZ - minZ + 2 * reach) / tuning.cell) + 1);
    cellHead_.assign(static_cast<size_t>(gridW_ * gridH_), -1);
}

Vec3 TrafficSpawner::PointAt(const Lane& lane, float s) const {
    s = Wrap(s, lane.length);
    size_t n = lane.points.size();
    size_t i = SegmentAt(lane.cumulative, n, s);
    float span = lane.cumulative[i + 1] - lane.cumulative[i];
    float t = span > 1e-6f ? (s - lane.cumulative[i]) / span : 0;
    const Vec3& a = lane.points[i];
    const Vec3& b = lane.points[(i + 1) % n];
    return a + (b - a) * t;
}

Vec3 TrafficSpawner::DirectionAt(const Lane& lane, float s) const {
    s = Wrap(s, lane.length);
    size_t n = lane.points.size();
    size_t i = SegmentAt(lane.cumulative, n, s);
    Vec3 d = lane.points[(i + 1) % n] - lane.points[i];
    d.y = 0;
    return d.Length() > 1e-6f ? d.Normalized() : Vec3{0, 0, 1};
}

float TrafficSpawner::Project(const Lane& lane, float from, float to, const Vec3& p, float lat,
                              float half) const {
    Stretch stretch;
    Cut(lane, from, to, stretch);
    return Project(lane, stretch, p, lat, half);
}

void TrafficSpawner::Cut(const Lane& lane, float from, float to, Stretch& out) const {
    size_t n = lane.points.size();
    out.count = 0;
    out.from = from;
    float pos = from;
    // Each piece covers the rest of one segment.
    for (int guard = 0; pos < to && guard < 64; ++guard) {
        float w = Wrap(pos, lane.length);
        size_t i = SegmentAt(lane.cumulative, n, w);
        float segEnd = lane.cumulative[i + 1];
        float spanEnd = std::min(segEnd, w + (to - pos));
        if (lane.flatLength[i] > 1e-4f) out.pieces[out.count++] = {i, lane.cumulative[i], w, spanEnd, pos};
        float advance = spanEnd - w;
        pos += advance > 1e-4f ? advance : 1e-3f;
    }
}

float TrafficSpawner::Project(const Lane& lane, const Stretch& stretch, const Vec3& p, float lat,
                              float half) const {
    float best = -1;
    for (int k = 0; k < stretch.count; ++k) {
        const Stretch::Piece& piece = stretch.pieces[k];
        const Vec3& a = lane.points[piece.segment];
        const Vec3& d = lane.unit[piece.segment];
        float rx = p.x - a.x, rz = p.z - a.z;
        float t = rx * d.x + rz * d.z;
        float left = -rx * d.z + rz * d.x;
        float at = piece.segStart + t;
        if (at >= piece.w - 0.5f && at <= piece.spanEnd + 0.5f && std::fabs(left - lat) <= half) {
            float along = piece.pos + (at - piece.w) - stretch.from;
            if (along >= -0.5f && (best < 0 || along < best)) best = std::max(along, 0.0f);
        }
    }
    return best;
}

// ---- cars by lane ----

namespace {

float PointSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    float ex = b.x - a.x, ez = b.z - a.z, len2 = ex * ex + ez * ez;
    float t = len2 > 1e-9f ? engine::Clamp01(((p.x - a.x) * ex + (p.z - a.z) * ez) / len2) : 0;
    float dx = p.x - (a.x + ex * t), dz = p.z - (a.z + ez * t);
    return std::sqrt(dx * dx + dz * dz);
}

float Cross(float ax, float az, float bx, float bz) { return ax * bz - az * bx; }

// Ground distance between two segments.
float SegmentSegment(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    float d1 = Cross(b.x - a.x, b.z - a.z, c.x - a.x, c.z - a.z);
    float d2 = Cross(b.x - a.x, b.z - a.z, d.x - a.x, d.z - a.z);
    float d3 = Cross(d.x - c.x, d.z - c.z, a.x - c.x, a.z - c.z);
    float d4 = Cross(d.x - c.x, d.z - c.z, b.x - c.x, b.z - c.z);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
    return std::min(std::min(PointSegment(a, c, d), PointSegment(b, c, d)),
                    std::min(PointSegment(c, a, b), PointSegment(d, a, b)));
}

// The part t0..t1 (of 0..1) of segment a→b inside the box; false when none.
bool Clip(const Vec3& a, const Vec3& b, float minX, float minZ, float maxX, float maxZ, float& t0, float& t1) {
    t0 = 0, t1 = 1;
    const float d[2] = {b.x - a.x, b.z - a.z}, o[2] = {a.x, a.z}, lo[2] = {minX, minZ}, hi[2] = {maxX, maxZ};
    for (int k = 0; k < 2; ++k) {
        if (std::fabs(d[k]) < 1e-9f) {
            if (o[k] < lo[k] || o[k] > hi[k]) return false;
            continue;
        }
        float u0 = (lo[k] - o[k]) / d[k], u1 = (hi[k] - o[k]) / d[k];
        if (u0 > u1) std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

// For every stretch of kChunk metres of every lane, the stretches of lanes (itself too) that come
// within `reach` of it, and how near: a car whose lane point is on none of them cannot be within
// reach of the stretch, whichever lane it drives.
void TrafficSpawner::BuildLinks(float reach) {
    for (Lane& a : lanes_) {
        a.links.clear();
        int chunks = std::max(1, static_cast<int>(std::ceil(a.length / kChunk)));
        a.chunkStart.assign(static_cast<size_t>(chunks) + 1, 0);
        const size_t na = a.points.size();
        std::vector<Vec3> piece;
        for (int k = 0; k < chunks; ++k) {
            a.chunkStart[static_cast<size_t>(k)] = static_cast<int>(a.links.size());
            float from = k * kChunk, to = std::min(a.length, from + kChunk);
            piece.clear();
            piece.push_back(PointAt(a, from));
            for (size_t i = 0; i < na; ++i)
                if (a.cumulative[i] > from && a.cumulative[i] < to) piece.push_back(a.points[i]);
            piece.push_back(PointAt(a, to - 1e-4f));
            float minX = 1e30f, minZ = 1e30f, maxX = -1e30f, maxZ = -1e30f;
            for (const Vec3& p : piece) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
            }
            minX -= reach, minZ -= reach, maxX += reach, maxZ += reach;
            for (size_t bl = 0; bl < lanes_.size(); ++bl) {
                const Lane& b = lanes_[bl];
                const size_t nb = b.points.size();
                for (size_t j = 0; j < nb; ++j) {
                    const Vec3& p0 = b.points[j];
                    const Vec3& p1 = b.points[(j + 1) % nb];
                    float t0, t1;
                    if (!Clip(p0, p1, minX, minZ, maxX, maxZ, t0, t1)) continue;
                    float segLen = b.cumulative[j + 1] - b.cumulative[j];
                    // A metre more each way: cars move along while the step goes on.
                    float s0 = b.cumulative[j] + t0 * segLen - 1, s1 = b.cumulative[j] + t1 * segLen + 1;
                    // The other lane's stretch as it runs, round the corners at either end.
                    Vec3 path[4];
                    int np = 0;
                    path[np++] = PointAt(b, s0);
                    if (s0 < b.cumulative[j]) path[np++] = p0;
                    if (s1 > b.cumulative[j + 1]) path[np++] = p1;
                    path[np++] = PointAt(b, s1);
                    float gap = 1e30f;
                    for (size_t i = 0; i + 1 < piece.size(); ++i)
                        for (int q = 0; q + 1 < np; ++q)
                            gap = std::min(gap, SegmentSegment(piece[i], piece[i + 1], path[q], path[q + 1]));
                    Vec3 along = piece.back() - piece.front(), their = p1 - p0;
                    along.y = their.y = 0;
                    bool sameWay = along.Length() > 1e-3f && their.Length() > 1e-3f &&
                                   along.Normalized().Dot(their.Normalized()) > 0.99f;
                    Vec3 unitAlong = along.Length() > 1e-3f ? along.Normalized() : Vec3{};
                    auto add = [&](float lo, float hi) {
                        // Where `lo` lies along this lane, for the stretch's first car ahead.
                        Vec3 q = PointAt(b, lo) - piece.front();
                        float at = from + q.x * unitAlong.x + q.z * unitAlong.z;
                        a.links.push_back({static_cast<int>(bl), lo, hi, gap, sameWay, at, ChunkBits(lo, hi)});
                    };
                    if (s0 < 0) {
                        add(s0 + b.length, b.length);
                        add(0, s1);
                    } else if (s1 >= b.length) {
                        add(s0, b.length);
                        add(0, s1 - b.length);
                    } else {
                        add(s0, s1);
                    }
                }
            }
        }
        a.chunkStart[static_cast<size_t>(chunks)] = static_cast<int>(a.links.size());
        // Nearest first in each piece: a walk stops at the first too far off to matter.
        for (int k = 0; k < chunks; ++k)
            std::stable_sort(a.links.begin() + a.chunkStart[static_cast<size_t>(k)],
                             a.links.begin() + a.chunkStart[static_cast<size_t>(k) + 1],
                             [](const Link& x, const Link& y) { return x.gap < y.gap; });
    }
}

// How far sideways of a lane's line a car can be while one of the traffic's questions about that
// lane takes it in (going around, half a car's length for a tail, half a metre along past a
// corner), from its own lane's line (its own offset): the reach of the table of nearby lanes.
float TrafficSpawner::LinkReach() const {
    const Tuning& t = tuning;
    float side = t.around + std::max({t.laneHalf + t.carLength * 0.5f, t.laneHalf + 0.5f, t.carWidth + 0.4f});
    return side + 0.5f + t.around + 1.5f;
}

// Where each lane turns into a stretch that another lane already drives, going the same way
// (a T-junction's turn into the main road): a car there gives way to one coming along the other.
// Where both turn in, the lane listed later gives way.
void TrafficSpawner::FindMerges() {
    struct Shared {
        int other;
        float from, to, otherAt;  // along this lane, and where `from` lies along the other
    };
    constexpr float kOn = 0.3f;  // metres: a point this near another lane's line is on it
    for (size_t a = 0; a < lanes_.size(); ++a) {
        Lane& la = lanes_[a];
        la.merges.clear();
        std::vector<Shared> shared;
        const size_t na = la.points.size();
        for (size_t i = 0; i < na; ++i) {
            Vec3 a0 = la.points[i], d = la.points[(i + 1) % na] - a0;
            d.y = 0;
            float len = d.Length();
            if (len < 1e-3f) continue;
            d = d * (1 / len);
            for (size_t b = 0; b < lanes_.size(); ++b) {
                if (b == a) continue;
                const Lane& lb = lanes_[b];
                const size_t nb = lb.points.size();
                for (size_t j = 0; j < nb; ++j) {
                    Vec3 b0 = lb.points[j], e = lb.points[(j + 1) % nb] - b0;
                    e.y = 0;
                    float lenB = e.Length();
                    if (lenB < 1e-3f || e.Dot(d) < 0.99f * lenB) continue;
                    auto across = [&](const Vec3& p) { return std::fabs(-(p.x - a0.x) * d.z + (p.z - a0.z) * d.x); };
                    Vec3 b1 = b0 + e;
                    if (across(b0) > kOn || across(b1) > kOn) continue;
                    float t0 = (b0.x - a0.x) * d.x + (b0.z - a0.z) * d.z;
                    float t1 = (b1.x - a0.x) * d.x + (b1.z - a0.z) * d.z;
                    float lo = std::max(0.0f, t0), hi = std::min(len, t1);
                    if (hi - lo < kOn) continue;
                    shared.push_back({static_cast<int>(b), la.cumulative[i] + lo, la.cumulative[i] + hi,
                                      lb.cumulative[j] + (lo - t0)});
                }
            }
        }
        for (const Shared& sh : shared) {
            // A stretch that carries on one before it (also across the loop's seam) is no join.
            bool continues = false;
            for (const Shared& before : shared)
                if (before.other == sh.other && &before != &sh) {
                    float gap = Wrap(sh.from - before.to, la.length);
                    if (gap < 0.5f || gap > la.length - 0.5f) continues = true;
                }
            if (continues) continue;
            const Lane& lb = lanes_[static_cast<size_t>(sh.other)];
            auto turns = [&](const Lane& l, float at) { return DirectionAt(l, at - 1).Dot(DirectionAt(l, at + 1)) < 0.9f; };
            bool turnsIn = turns(la, sh.from), otherTurns = turns(lb, sh.otherAt);
            if (turnsIn && (!otherTurns || sh.other < static_cast<int>(a)))
                la.merges.push_back({sh.from, sh.other, sh.otherAt});
        }
    }
}

}  // namespace traffic
