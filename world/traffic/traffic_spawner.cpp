#include "world/traffic/traffic_spawner.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "core/components.h"
#include "core/engine.h"
#include "core/scene_loader.h"
#include "servers/physics/colliders.h"
#include "servers/physics/pose.h"
#include "servers/physics/rigidbody.h"
#include "world/traffic/traffic_signal.h"
#include "world/vehicle/car_model.h"

namespace traffic {

using engine::GameObject;
using engine::Vec3;

namespace {

const engine::Color kPalette[] = {{0.85f, 0.1f, 0.1f, 1},   {0.1f, 0.3f, 0.8f, 1},
                                  {0.95f, 0.95f, 0.95f, 1}, {0.15f, 0.15f, 0.15f, 1},
                                  {0.9f, 0.75f, 0.1f, 1},   {0.2f, 0.6f, 0.3f, 1},
                                  {0.6f, 0.6f, 0.65f, 1},   {0.45f, 0.2f, 0.6f, 1}};

float Flat(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

float Wrap(float s, float length) {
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
Vec3 LeftOf(const Vec3& f) {
    return {-f.z, 0, f.x};
}

size_t SegmentAt(const std::vector<float>& cumulative, size_t n, float s) {
    auto it = std::upper_bound(cumulative.begin(), cumulative.end(), s);
    size_t i = it == cumulative.begin() ? 0 : static_cast<size_t>(it - cumulative.begin()) - 1;
    return std::min(i, n - 1);
}

void CollectSignals(GameObject* o, std::vector<engine::Ref<TrafficSignal>>& out) {
    if (!o) return;
    for (auto& c : o->components())
        if (auto* s = dynamic_cast<TrafficSignal*>(c.get())) out.emplace_back(s);
    for (auto& ch : o->children()) CollectSignals(ch.get(), out);
}

}  // namespace

TrafficSpawner::TrafficSpawner() = default;

TrafficSpawner::~TrafficSpawner() {
    if (listening_) listening_->RemoveListener(this);
}

void TrafficSpawner::Listen() {
    physics::PhysicsWorld* w = isActiveAndEnabled() ? physics::PhysicsWorld::Of(engine()) : nullptr;
    if (w == listening_) return;
    if (listening_) listening_->RemoveListener(this);
    listening_ = w;
    if (w) w->AddListener(this);
}

void TrafficSpawner::Start() {
    CheckTuning();
    BuildSignals();
    BuildLanes();
    EnsureCars();
    built_ = true;
    Listen();
}

// A tuning number a scene gives out of its range is named in the log and takes its default.
void TrafficSpawner::CheckTuning() {
    const Tuning defaults;
    auto positive = [&](float& v, float fallback, const char* name) {
        if (std::isfinite(v) && v > 0) return;
        engine().log().Warning("TrafficSpawner: " + std::string(name) + " must be above 0; using " +
                               std::to_string(fallback));
        v = fallback;
    };
    auto atLeastOne = [&](int& v, int fallback, const char* name) {
        if (v >= 1) return;
        engine().log().Warning("TrafficSpawner: " + std::string(name) + " must be 1 or more; using " +
                               std::to_string(fallback));
        v = fallback;
    };
    Tuning& t = tuning;
    positive(t.sampleStep, defaults.sampleStep, "sampleStep");
    positive(t.minSpawnDistance, defaults.minSpawnDistance, "minSpawnDistance");
    positive(t.clearance, defaults.clearance, "clearance");
    positive(t.carLength, defaults.carLength, "carLength");
    positive(t.carWidth, defaults.carWidth, "carWidth");
    positive(t.carHeight, defaults.carHeight, "carHeight");
    positive(t.accel, defaults.accel, "accel");
    positive(t.brake, defaults.brake, "brake");
    positive(t.comfortBrake, defaults.comfortBrake, "comfortBrake");
    positive(t.reverseSpeed, defaults.reverseSpeed, "reverseSpeed");
    positive(t.backOff, defaults.backOff, "backOff");
    positive(t.minBumper, defaults.minBumper, "minBumper");
    positive(t.laneHalf, defaults.laneHalf, "laneHalf");
    positive(t.around, defaults.around, "around");
    positive(t.sideRate, defaults.sideRate, "sideRate");
    positive(t.cornerSpeed, defaults.cornerSpeed, "cornerSpeed");
    atLeastOne(t.lookEvery, defaults.lookEvery, "lookEvery");
    positive(t.cell, defaults.cell, "cell");
    atLeastOne(t.searchPause, defaults.searchPause, "searchPause");
    positive(t.mergeGap, defaults.mergeGap, "mergeGap");
    positive(t.bodyRange, defaults.bodyRange, "bodyRange");
}

void TrafficSpawner::OnEnable() {
    haveHere_ = false;
    Listen();
}

void TrafficSpawner::OnDisable() {
    if (listening_) listening_->RemoveListener(this);
    listening_ = nullptr;
    HideAll();
}

void TrafficSpawner::OnDestroy() {
    if (listening_) listening_->RemoveListener(this);
    listening_ = nullptr;
    for (Car& c : cars_)
        if (GameObject* o = c.object.get()) engine().Destroy(o);
    cars_.clear();
}

void TrafficSpawner::OnWorldDestroyed() {
    listening_ = nullptr;
}

void TrafficSpawner::HideAll() {
    for (Car& c : cars_) {
        c.placed = false;
        if (GameObject* o = c.object.get(); o && !o->destroyPending()) o->SetActive(false);
    }
}

Vec3 TrafficSpawner::Here() const {
    return transform().position();
}

GameObject* TrafficSpawner::car(int i) const {
    return i >= 0 && i < carCount() ? cars_[static_cast<size_t>(i)].object.get() : nullptr;
}

const vehicle::CarControl* TrafficSpawner::control(int i) const {
    return i >= 0 && i < carCount() ? &cars_[static_cast<size_t>(i)].control : nullptr;
}

int TrafficSpawner::activeCount() const {
    int n = 0;
    for (const Car& c : cars_)
        if (c.placed && c.object && c.object->activeSelf()) ++n;
    return n;
}

int TrafficSpawner::CountWithin(float distance) const {
    Vec3 here = Here();
    int n = 0;
    for (const Car& c : cars_)
        if (c.placed && c.object && c.object->activeSelf() &&
            Flat(c.object->transform.position(), here) <= distance)
            ++n;
    return n;
}

void TrafficSpawner::BuildSignals() {
    signals_.clear();
    CollectSignals(signals.get(), signals_);
}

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
    size_t n = lane.points.size();
    float best = -1;
    float pos = from;
    // Each pass covers the rest of one segment.
    for (int guard = 0; pos < to && guard < 64; ++guard) {
        float w = Wrap(pos, lane.length);
        size_t i = SegmentAt(lane.cumulative, n, w);
        float segStart = lane.cumulative[i], segEnd = lane.cumulative[i + 1];
        float spanEnd = std::min(segEnd, w + (to - pos));
        const Vec3& a = lane.points[i];
        if (lane.flatLength[i] > 1e-4f) {
            const Vec3& d = lane.unit[i];
            float rx = p.x - a.x, rz = p.z - a.z;
            float t = rx * d.x + rz * d.z;
            float left = -rx * d.z + rz * d.x;
            float at = segStart + t;
            if (at >= w - 0.5f && at <= spanEnd + 0.5f && std::fabs(left - lat) <= half) {
                float along = pos + (at - w) - from;
                if (along >= -0.5f && (best < 0 || along < best)) best = std::max(along, 0.0f);
            }
        }
        float advance = spanEnd - w;
        pos += advance > 1e-4f ? advance : 1e-3f;
    }
    return best;
}

void TrafficSpawner::BuildGrid() {
    gridFresh_ = true;
    if (cellHead_.empty()) return;
    std::fill(cellHead_.begin(), cellHead_.end(), -1);
    cellNext_.assign(cars_.size(), -1);
    for (size_t i = 0; i < cars_.size(); ++i) {
        const Car& c = cars_[i];
        if (!c.placed) continue;
        int cx = std::clamp(static_cast<int>((c.position.x - gridMinX_) / tuning.cell), 0, gridW_ - 1);
        int cz = std::clamp(static_cast<int>((c.position.z - gridMinZ_) / tuning.cell), 0, gridH_ - 1);
        size_t cell = static_cast<size_t>(cz * gridW_ + cx);
        cellNext_[i] = cellHead_[cell];
        cellHead_[cell] = static_cast<int>(i);
    }
}

template <class F>
void TrafficSpawner::ForNear(const Vec3& p, float reach, F&& f) const {
    if (cellHead_.empty()) return;
    int x0 = std::clamp(static_cast<int>((p.x - reach - gridMinX_) / tuning.cell), 0, gridW_ - 1);
    int x1 = std::clamp(static_cast<int>((p.x + reach - gridMinX_) / tuning.cell), 0, gridW_ - 1);
    int z0 = std::clamp(static_cast<int>((p.z - reach - gridMinZ_) / tuning.cell), 0, gridH_ - 1);
    int z1 = std::clamp(static_cast<int>((p.z + reach - gridMinZ_) / tuning.cell), 0, gridH_ - 1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            for (int i = cellHead_[static_cast<size_t>(z * gridW_ + x)]; i >= 0;
                 i = cellNext_[static_cast<size_t>(i)])
                f(cars_[static_cast<size_t>(i)]);
}

// ---- cars by lane ----

namespace {

constexpr float kChunk = 24;  // metres of lane per entry of its table of nearby lanes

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
                        a.links.push_back({static_cast<int>(bl), lo, hi, gap, sameWay, at});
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

void TrafficSpawner::BuildBuckets() {
    onLane_.resize(lanes_.size());
    laneLat_.assign(lanes_.size(), 0);
    for (auto& b : onLane_) b.clear();
    for (size_t i = 0; i < cars_.size(); ++i) {
        const Car& c = cars_[i];
        if (!c.placed || c.lane < 0) continue;
        onLane_[static_cast<size_t>(c.lane)].push_back({c.s, static_cast<int>(i)});
        float& lat = laneLat_[static_cast<size_t>(c.lane)];
        lat = std::max(lat, c.lat + 0.5f);
    }
    for (auto& b : onLane_) std::sort(b.begin(), b.end());
    seen_.resize(cars_.size(), 0);
    wideSeen_.resize(cars_.size(), 0);
}

template <class F>
void TrafficSpawner::ForOnStretch(int laneIndex, float from, float to, float side, F&& f) const {
    ForOnStretch(laneIndex, from, to, side, side, [&](const Car& c, bool) {
        f(c);
        return false;
    });
}

template <class F>
void TrafficSpawner::ForOnStretch(int laneIndex, float from, float to, float side, float wide, F&& f) const {
    const Lane& lane = lanes_[static_cast<size_t>(laneIndex)];
    const int chunks = static_cast<int>(lane.chunkStart.size()) - 1;
    if (chunks <= 0) return;
    ++visit_;
    // The stretch, a metre more each way, walked chunk by chunk from where it starts on the loop.
    float span = std::min(to - from + 2, lane.length + kChunk);
    float pos = Wrap(from - 1, lane.length);
    bool first = true;
    while (span > 0) {
        int k = std::min(static_cast<int>(pos / kChunk), chunks - 1);
        for (int l = lane.chunkStart[static_cast<size_t>(k)]; l < lane.chunkStart[static_cast<size_t>(k) + 1]; ++l) {
            const Link& link = lane.links[static_cast<size_t>(l)];
            if (link.gap - laneLat_[static_cast<size_t>(link.lane)] > wide + 0.6f) continue;
            const auto& bucket = onLane_[static_cast<size_t>(link.lane)];
            // Along a lane going the same way, the cars more than a couple of metres short of
            // where the stretch starts are behind it.
            float start = link.from;
            if (first && link.sameWay) start += std::max(0.0f, pos - link.at - 2);
            auto it = std::lower_bound(bucket.begin(), bucket.end(), std::make_pair(start, -1));
            for (; it != bucket.end() && it->first <= link.to; ++it) {
                size_t i = static_cast<size_t>(it->second);
                const Car& c = cars_[i];
                if (seen_[i] == visit_) continue;
                float off = link.gap - c.lat;
                bool enough = false;
                if (off <= side + 0.6f) {
                    seen_[i] = visit_;
                    enough = f(c, true);
                } else if (off <= wide + 0.6f && wideSeen_[i] != visit_) {
                    wideSeen_[i] = visit_;
                    enough = f(c, false);
                }
                // Along a lane going this lane's way, cars farther along come after.
                if (enough && link.sameWay) break;
            }
        }
        float next = (k == chunks - 1) ? lane.length : (k + 1) * kChunk;
        span -= next - pos;
        pos = next >= lane.length ? 0 : next;
        first = false;
    }
}

float TrafficSpawner::Ahead(const Car& car, float reach, float* leaderSpeed) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    float best = 1e9f;
    if (leaderSpeed) *leaderSpeed = 0;
    // Cars on the lane or on the way sideways to it (going around, or coming back).
    float mid = car.lat * 0.5f, half = tuning.laneHalf + std::fabs(car.lat) * 0.5f;
    // Straight across is never longer than along the lane and across it, so a car farther off
    // than that cannot be on the stretch ahead: it is passed over before its projection.
    const float farthest = reach + std::fabs(car.lat) + std::fabs(mid) + half + 1;
    // Those nearer than the lane's reach are measured by their centres and tails; those within
    // half a car more, by their tails alone.
    ForOnStretch(car.lane, car.s, car.s + reach, std::fabs(mid) + half,
                 std::fabs(mid) + half + tuning.carLength * 0.5f, [&](const Car& other, bool near) {
        if (&other == &car || Flat(other.position, car.position) > farthest + tuning.carLength * 0.5f) return false;
        float d = near ? Project(lane, car.s, car.s + reach, other.position, mid, half) : -1;
        // A car turning off ahead still has its tail across the lane after its centre has left it.
        float tail = Project(lane, car.s, car.s + reach,
                             other.position - other.forward * (tuning.carLength * 0.5f), mid, half);
        if (tail >= 0 && (d < 0 || tail + tuning.carLength * 0.5f < d)) d = tail + tuning.carLength * 0.5f;
        if (d > 0.01f && d < best) {
            best = d;
            if (leaderSpeed) *leaderSpeed = other.v;
        }
        return d > 0.01f;
    });
    return best;
}

float TrafficSpawner::Behind(const Car& car, float reach) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    float best = 1e9f;
    float mid = car.lat * 0.5f, half = tuning.laneHalf + std::fabs(car.lat) * 0.5f;
    const float farthest = reach + std::fabs(car.lat) + std::fabs(mid) + half + 1;
    ForOnStretch(car.lane, car.s - reach, car.s, std::fabs(mid) + half, [&](const Car& other) {
        if (&other == &car || Flat(other.position, car.position) > farthest) return;
        float d = Project(lane, car.s - reach, car.s, other.position, mid, half);
        if (d >= 0 && reach - d > 0.01f) best = std::min(best, reach - d);
    });
    return best;
}

// Whether the lane `lat` metres to the left is free of traffic from a little behind to well
// ahead, and holds nothing solid where the car would pass.
bool TrafficSpawner::SideClear(const Car& car, float lat) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    bool clear = true;
    ForOnStretch(car.lane, car.s - 15, car.s + 30, std::fabs(lat) + tuning.laneHalf + 0.5f, [&](const Car& other) {
        if (&other == &car || !clear) return;
        if (Project(lane, car.s - 15, car.s + 30, other.position, lat, tuning.laneHalf + 0.5f) >= 0)
            clear = false;
    });
    if (!clear || !listening_) return clear;
    Vec3 side = car.position + LeftOf(car.forward) * lat + Vec3{0, 0.8f, 0};
    physics::RaycastHit hit;
    GameObject* self = car.object.get();
    if (listening_->Raycast(car.position + Vec3{0, 0.8f, 0}, side, hit, self)) return false;
    return !listening_->Raycast(side, side + car.forward * 25, hit, self);
}

// Whether the car may move sideways to `lat`: no traffic car it would move towards lies beside
// it there, from a little behind to a little ahead.
bool TrafficSpawner::SideFree(const Car& car, float lat) const {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    bool free = true;
    ForOnStretch(car.lane, car.s - 12, car.s + 8, std::fabs(lat) + tuning.carWidth + 0.4f, [&](const Car& other) {
        if (&other == &car || !free) return;
        if (Project(lane, car.s - 12, car.s + 8, other.position, lat, tuning.carWidth + 0.4f) < 0) return;
        // Sideways place of the other car, measured as Project does, from the lane.
        Vec3 dir = DirectionAt(lane, car.s);
        Vec3 rel = other.position - PointAt(lane, car.s);
        float side = -rel.x * dir.z + rel.z * dir.x;
        if (std::fabs(side - lat) < std::fabs(side - car.lat)) free = false;
    });
    return free;
}

GameObject* TrafficSpawner::MakeCar(int index) {
    GameObject* o = engine().CreateObject("TrafficCar" + std::to_string(index));
    o->tag = "Traffic";
    o->SetActive(false);
    auto* rb = o->AddComponent<physics::Rigidbody>();
    rb->SetSimulated(false);  // until something that moves comes near (FixedUpdate)
    rb->mass = 1200;
    rb->isKinematic = true;
    const Vec3 carSize{tuning.carWidth, tuning.carHeight, tuning.carLength};
    auto* box = o->AddComponent<physics::BoxCollider>();
    box->size = carSize;
    box->center = {0, carSize.y * 0.5f + 0.15f, 0};
    GameObject* body = engine().CreateObject("Body", o);
    auto* mesh = body->AddComponent<engine::MeshRenderer>();
    mesh->color = kPalette[engine().RandomRange(0, static_cast<int>(std::size(kPalette)))];
    // The look of one of the scene's car models, whole in one mesh; a plain box without one.
    if (!vehicle::WearCarModel(*mesh, models, static_cast<size_t>(index))) {
        body->transform.localPosition = box->center;
        body->transform.localScale = carSize;
        mesh->mesh = "box";
    }
    return o;
}

void TrafficSpawner::EnsureCars() {
    int want = std::max(count, 0);
    while (static_cast<int>(cars_.size()) > want) {
        if (GameObject* o = cars_.back().object.get()) engine().Destroy(o);
        cars_.pop_back();
    }
    // Cars destroyed from outside are made again.
    for (size_t i = 0; i < cars_.size(); ++i)
        if (!cars_[i].object) {
            cars_[i] = Car();
            cars_[i].object = MakeCar(static_cast<int>(i));
        }
    while (static_cast<int>(cars_.size()) < want) {
        Car c;
        c.object = MakeCar(static_cast<int>(cars_.size()));
        cars_.push_back(c);
    }
    nextSearch_ = 0;
}

bool TrafficSpawner::Place(Car& car, bool ahead) {
    if (samples_.empty()) return false;
    if (!gridFresh_) BuildGrid();
    ++searches_;
    Vec3 here = Here();
    float inner = ahead ? std::max(tuning.minSpawnDistance, radius * 0.4f) : tuning.minSpawnDistance;
    float outer = radius * 0.95f;
    // Widest choice first; relaxed when nothing fits.
    for (int pass = 0; pass < 3; ++pass) {
        candidates_.clear();
        for (size_t i = 0; i < samples_.size(); ++i) {
            const Sample& smp = samples_[i];
            if (smp.inJunction) continue;
            float d = Flat(smp.position, here);
            if (d < (pass == 2 ? tuning.minSpawnDistance : inner) || d > outer) continue;
            if (ahead && pass == 0) {
                Vec3 to = smp.position - here;
                to.y = 0;
                if (heading_.Dot(to) < 0.3f * d) continue;
            }
            bool clear = true;
            ForNear(smp.position, tuning.clearance, [&](const Car& other) {
                if (&other != &car && Flat(other.position, smp.position) < tuning.clearance)
                    clear = false;
            });
            if (clear) candidates_.push_back(static_cast<int>(i));
        }
        if (!candidates_.empty()) break;
    }
    if (candidates_.empty()) return false;
    const Sample& pick = samples_[static_cast<size_t>(candidates_[static_cast<size_t>(
        engine().RandomRange(0, static_cast<int>(candidates_.size())))])];
    car.lane = pick.lane;
    car.s = pick.s;
    car.cruise = speed * (0.8f + 0.05f * static_cast<float>(engine().RandomRange(0, 9)));
    car.v = car.cruise * 0.5f;
    car.lat = 0;
    car.obstacle = 1e9f;
    car.blocked = 0;
    car.mode = Mode::Drive;
    car.control = {};
    car.placed = true;
    PlaceTransform(car);
    if (GameObject* o = car.object.get()) o->SetActive(true);
    // Later cars this step see it.
    BuildGrid();
    BuildBuckets();
    return true;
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

// Whether `car`, coming to where its lane joins another, must wait: a traffic car stands or drives
// on the other lane's last stretch before the join (whichever lane it follows itself), within the
// merge gap, and does not already have `car` ahead of it.
bool TrafficSpawner::GiveWay(const Car& car, const Merge& merge) const {
    const Lane& other = lanes_[static_cast<size_t>(merge.lane)];
    bool wait = false;
    ForOnStretch(merge.lane, merge.laneAt - tuning.mergeGap, merge.laneAt + 0.5f, tuning.laneHalf,
                 [&](const Car& o) {
        if (wait || &o == &car) return;
        if (Project(other, merge.laneAt - tuning.mergeGap, merge.laneAt + 0.5f, o.position, 0,
                    tuning.laneHalf) < 0)
            return;
        const Lane& own = lanes_[static_cast<size_t>(o.lane)];
        if (Project(own, o.s, o.s + tuning.mergeGap + tuning.carLength, car.position, o.lat * 0.5f,
                    tuning.laneHalf + o.lat * 0.5f) >= 0)
            return;  // it keeps its gap to this car already
        wait = true;
    });
    return wait;
}

void TrafficSpawner::PlaceTransform(Car& car) {
    GameObject* o = car.object.get();
    if (!o || car.lane < 0) return;
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    Vec3 dir = DirectionAt(lane, car.s);
    Vec3 at = PointAt(lane, car.s) + LeftOf(dir) * car.lat;
    // Heading from a little behind to a little ahead rounds the corners off.
    Vec3 look = PointAt(lane, car.s + 3) - PointAt(lane, car.s - 1);
    look.y = 0;
    car.position = at;
    if (look.Length() > 1e-3f) car.forward = look.Normalized();
    o->transform.SetPosition(at);
    o->transform.SetRotation(physics::LookRotation(car.forward));
}

void TrafficSpawner::Look(Car& car) {
    car.obstacle = 1e9f;
    GameObject* o = car.object.get();
    physics::PhysicsWorld* w = listening_;
    if (!o || !w) return;
    float reach = 6 + car.cruise * 1.6f;
    // Only a driven car or a walker stops traffic: with none within reach of the rays (and a
    // few metres to spare for how far they move in a step), the rays would find nothing to stop for.
    if (car.moverDistance > tuning.carLength * 0.5f + 0.1f + reach + 0.7f + 5) return;
    Vec3 fwd = car.forward, right = -LeftOf(car.forward);
    Vec3 nose = car.position + fwd * (tuning.carLength * 0.5f + 0.1f) + Vec3{0, 0.8f, 0};
    for (float side : {-0.7f, 0.7f}) {
        physics::RaycastHit hit;
        Vec3 from = nose + right * side;
        if (!w->Raycast(from, from + fwd * reach, hit, o)) continue;
        // Only what moves on its own stops traffic: a driven car or a walking character.
        bool blocking = (hit.rigidbody && !hit.rigidbody->kinematic());
        if (auto* sc = dynamic_cast<physics::ShapeCollider*>(hit.collider); sc && sc->IsCharacter())
            blocking = true;
        if (blocking) car.obstacle = std::min(car.obstacle, hit.distance);
    }
}

// The kinematic car answering its control record over one step, as a car on wheels answers the
// same record from a player or a replay: throttle and brake change its speed along the lane
// (never backwards faster than the reverse speed), steer its sideways offset from the lane (0 to
// one lane to the left, and only where no traffic car is in the way).
void TrafficSpawner::DriveByControl(Car& car, const vehicle::CarControl& ctl, float dt) {
    float v0 = car.v;
    if (ctl.throttle != 0) car.v += ctl.throttle * tuning.accel * dt;
    if (ctl.brake > 0) {
        float dv = ctl.brake * tuning.brake * dt;
        if (std::fabs(car.v) <= dv)
            car.v = 0;
        else
            car.v -= car.v > 0 ? dv : -dv;
    }
    if (v0 >= 0 && ctl.throttle >= 0) car.v = std::max(car.v, 0.0f);
    car.v = std::max(car.v, -tuning.reverseSpeed);
    float lat = engine::Clamp(car.lat - ctl.steer * tuning.sideRate * dt, 0, tuning.around);
    if (lat != car.lat && SideFree(car, lat)) car.lat = lat;
}

void TrafficSpawner::Drive(Car& car, size_t index, float dt) {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    if ((steps_ + static_cast<long>(index)) % tuning.lookEvery == 0) Look(car);

    float reach = std::max(40.0f, car.v * car.v / (2 * tuning.comfortBrake) + followGap + 15);
    float leaderSpeed = 0;
    float ahead = Ahead(car, reach, &leaderSpeed);
    float desired = car.cruise;
    // The car ahead: keep the gap.
    desired = std::min(desired, std::max(0.0f, (ahead - followGap) / 1.2f + leaderSpeed * 0.5f));
    if (ahead < followGap) desired = 0;

    // Corners: slow for a sharp turn coming up.
    {
        size_t n = lane.points.size();
        size_t i = SegmentAt(lane.cumulative, n, car.s);
        for (size_t k = 1; k <= 2; ++k) {
            size_t ci = i + k;  // the waypoint that ends segment ci - 1
            float at = ci <= n ? lane.cumulative[ci] : lane.length + lane.cumulative[ci - n];
            float dist = at - car.s;
            if (lane.sharp[ci % n])
                desired = std::min(desired, std::sqrt(tuning.cornerSpeed * tuning.cornerSpeed +
                                                      2 * tuning.comfortBrake * std::max(0.0f, dist - 2)));
        }
    }

    // The junctions: the next stop line ahead, unless the car is already past it.
    float lineLimit = 1e9f;  // the farthest the car may go this step before a line it must keep
    for (const Stop& stop : lane.stops) {
        float toLine = Wrap(stop.line - car.s, lane.length);
        float toExit = Wrap(stop.exit - car.s, lane.length);
        if (toExit < toLine) continue;  // between the line and the way out: going through
        if (toLine > reach) continue;
        TrafficSignal* sig = signals_[static_cast<size_t>(stop.signal)].get();
        if (!sig) continue;
        Aspect a = sig->aspect(stop.alongX);
        bool stopHere = false;
        if (a == Aspect::Red) {
            stopHere = true;
        } else if (a == Aspect::Amber) {
            // Stop when that is comfortable; otherwise clear the junction.
            stopHere = car.v * car.v / (2 * tuning.comfortBrake) < toLine + 0.3f;
        }
        // Do not enter while the way out is queued up.
        if (!stopHere && ahead < toExit + tuning.carLength + tuning.minBumper + 1 && leaderSpeed < 2)
            stopHere = true;
        if (stopHere) {
            lineLimit = std::min(lineLimit, toLine);
            desired = std::min(desired, std::sqrt(2 * tuning.comfortBrake * std::max(0.0f, toLine - 0.3f)));
        }
    }

    // Joining another lane: wait short of it, clear of that lane, while a car comes along it.
    const float hold = (tuning.carLength + tuning.carWidth) * 0.5f + 0.5f;
    for (const Merge& m : lane.merges) {
        float toStop = Wrap(m.at - car.s, lane.length) - hold;
        if (toStop < 0 || toStop > reach || !GiveWay(car, m)) continue;
        lineLimit = std::min(lineLimit, toStop);
        desired = std::min(desired, std::sqrt(2 * tuning.comfortBrake * std::max(0.0f, toStop - 0.3f)));
    }

    // The player or the walker in the way.
    bool obstructed = car.obstacle < 8;
    if (car.mode == Mode::Drive || car.mode == Mode::Around)
        desired = std::min(desired, std::max(0.0f, (car.obstacle - 3.0f) / 1.0f));
    if (car.mode == Mode::Drive && obstructed && car.v < 0.5f) {
        car.blocked += dt;
        if (car.blocked >= patience) {
            car.mode = Mode::Back;
            car.reversed = 0;
            car.blocked = 0;
        }
    } else if (car.mode == Mode::Drive && !obstructed) {
        car.blocked = std::max(0.0f, car.blocked - dt);
    }
    float behind = 1e9f;
    if (car.mode == Mode::Back) {
        behind = Behind(car, 12);
        if (car.obstacle >= 10 || car.reversed >= tuning.backOff || behind < tuning.carLength + tuning.minBumper + 1) {
            car.mode = Mode::Wait;
            car.blocked = 0;
        } else {
            desired = -tuning.reverseSpeed;
        }
    }
    if (car.mode == Mode::Wait) {
        desired = 0;
        if (car.obstacle > 14) {
            car.blocked += dt;
            if (car.blocked > 1) car.mode = Mode::Drive, car.blocked = 0;
        } else {
            car.blocked += dt;
            if (car.blocked > patience && SideClear(car, tuning.around)) {
                car.mode = Mode::Around;
                car.aroundEnd = Wrap(car.s + std::min(car.obstacle, 12.0f) + 14, lane.length);
                car.blocked = 0;
            }
        }
    }
    float latTarget = 0;
    if (car.mode == Mode::Around && ahead < followGap + 4) {
        // Traffic in the way on the other lane: back into its own lane and wait.
        car.mode = Mode::Wait;
        car.blocked = 0;
    }
    if (car.mode == Mode::Around) {
        latTarget = tuning.around;
        desired = std::min(desired, car.lat > tuning.around - 0.3f ? 5.0f : 1.0f);
        if (Wrap(car.s - car.aroundEnd, lane.length) < lane.length * 0.5f) car.mode = Mode::Drive;
    }
    if (car.mode == Mode::Drive && car.lat > 0.05f) desired = std::min(desired, 5.0f);

    // The driver's hands: the control record that moves the car.
    vehicle::CarControl& ctl = car.control;
    ctl = {};
    if (desired >= 0 && car.v >= -0.05f) {
        if (desired > car.v)
            ctl.throttle = engine::Clamp((desired - car.v) * 0.8f, 0, 1);
        else
            ctl.brake = engine::Clamp((car.v - desired) * 0.6f + (desired == 0 ? 0.3f : 0), 0, 1);
    } else if (desired < 0) {
        if (car.v > 0.05f)
            ctl.brake = 1;
        else
            ctl.throttle = engine::Clamp((desired - car.v) * 0.8f, -1, 0);
    } else {
        ctl.brake = 1;  // rolling back while it wants to go on: stop first
    }
    ctl.steer = engine::Clamp((car.lat - latTarget) / 1.5f, -1, 1);

    // The car answers its controls.
    DriveByControl(car, ctl, dt);

    float step = car.v * dt;
    // Hard limits that planning only approaches: never into the car ahead or behind, never over
    // a line that must be kept.
    float room = std::max(0.0f, ahead - tuning.carLength - tuning.minBumper);
    if (step > room) step = room, car.v = std::min(car.v, room / dt);
    if (step > lineLimit) step = std::max(0.0f, lineLimit), car.v = 0;
    if (step < 0) {
        if (behind > 1e8f) behind = Behind(car, 12);
        float back = std::max(0.0f, behind - tuning.carLength - tuning.minBumper);
        if (-step > back) step = -back, car.v = 0;
        car.reversed += -step;
    }
    car.s = Wrap(car.s + step, lane.length);
    PlaceTransform(car);
}

void TrafficSpawner::FixedUpdate(float dt) {
    if (!isActiveAndEnabled() || gameObject().destroyPending()) return;
    ++steps_;
    if (!built_) return;
    if (roads.get() != lanesFrom_) {
        BuildSignals();
        BuildLanes();
        HideAll();
    }
    if (static_cast<int>(cars_.size()) != std::max(count, 0)) EnsureCars();
    for (Car& c : cars_)
        if (!c.object) {
            EnsureCars();
            break;
        }

    Vec3 here = Here();
    if (haveHere_) {
        Vec3 moved = here - lastHere_;
        moved.y = 0;
        if (moved.Length() > 0.02f)
            heading_ = (heading_ * 0.9f + moved.Normalized() * 0.1f).Normalized();
    } else {
        Vec3 f = transform().forward();
        f.y = 0;
        heading_ = f.Length() > 1e-3f ? f.Normalized() : Vec3{0, 0, 1};
    }
    bool firstPlacement = !haveHere_;
    lastHere_ = here;
    haveHere_ = true;
    if (lanes_.empty()) return;

    BuildBuckets();
    gridFresh_ = false;
    // Placing: everything at the start, spread all round; later one car a step at most, coming
    // from ahead, and after a search that found no room, none for a while.
    if (firstPlacement) {
        for (Car& c : cars_)
            if (!c.placed && !Place(c, false)) {
                nextSearch_ = steps_ + tuning.searchPause;
                break;
            }
    } else if (steps_ >= nextSearch_ && !cars_.empty()) {
        for (size_t k = 0; k < cars_.size(); ++k) {
            size_t i = (nextToPlace_ + k) % cars_.size();
            Car& c = cars_[i];
            if (!c.object) continue;
            bool waiting = !c.placed;
            bool behind = c.placed && Flat(c.position, here) > radius;
            if (!waiting && !behind) continue;
            nextToPlace_ = i + 1;
            // A car left behind keeps its place until a new one is found.
            if (!Place(c, true)) nextSearch_ = steps_ + tuning.searchPause;
            break;
        }
    }

    // A car far from everything that moves on its own drives on its lane without a body in the
    // physics world: nothing could meet it there, and it looks the same. It takes its body back
    // well before anything can reach it.
    if (listening_)
        listening_->MovingBoxes(movers_);
    else
        movers_.clear();
    for (size_t i = 0; i < cars_.size(); ++i) {
        Car& c = cars_[i];
        if (!c.placed || !c.object) continue;
        c.moverDistance = MoverDistance(c.position);
        Drive(c, i, dt);
        if (auto* rb = c.object->GetComponent<physics::Rigidbody>())
            rb->SetSimulated(c.moverDistance <= tuning.bodyRange);
    }
}

float TrafficSpawner::MoverDistance(const Vec3& p) const {
    float best = 1e9f;
    for (const physics::WorldBox& b : movers_) {
        float dx = std::max({b.min.x - p.x, 0.0f, p.x - b.max.x});
        float dz = std::max({b.min.z - p.z, 0.0f, p.z - b.max.z});
        best = std::min(best, std::sqrt(dx * dx + dz * dz));
    }
    return best;
}

}  // namespace traffic
