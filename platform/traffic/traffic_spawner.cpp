/*
 * Keeps a pool of kinematic cars circulating on closed lanes around the spawner. BuildLanes turns
 * the children of roads into lanes and sample points, Place puts a car on a free sample, and Drive
 * moves it along its lane by distance s. FixedUpdate ties these together: it repairs lanes and
 * pool, tracks the spawner's heading, recycles cars beyond the radius and drives the rest. It does
 * nothing useful until Start has set built_, and a car's lane index is valid only for the current
 * lanes_.
 */
#include "platform/traffic/traffic_spawner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/components.h"
#include "platform/engine/engine.h"
#include "platform/physics/colliders.h"
#include "platform/physics/pose.h"
#include "platform/physics/rigidbody.h"

namespace traffic {

using engine::GameObject;
using engine::Vec3;

namespace {

constexpr float kSampleStep = 6;         // candidate spawn points along the lanes, metres
constexpr float kMinSpawnDistance = 20;  // never closer to the spawner than this
constexpr float kClearance = 14;         // from any other traffic car when placed
constexpr float kCarLength = 4.4f;
const Vec3 kCarSize{1.9f, 1.5f, kCarLength};
constexpr float kAccel = 3, kBrake = 9;  // m/s²
constexpr int kLookEvery = 4;            // steps between a car's looks ahead

const engine::Color kPalette[] = {{0.85f, 0.1f, 0.1f, 1},   {0.1f, 0.3f, 0.8f, 1},
                                  {0.95f, 0.95f, 0.95f, 1}, {0.15f, 0.15f, 0.15f, 1},
                                  {0.9f, 0.75f, 0.1f, 1},   {0.2f, 0.6f, 0.3f, 1},
                                  {0.6f, 0.6f, 0.65f, 1},   {0.45f, 0.2f, 0.6f, 1}};

// Distance on the ground plane; a height difference does not make a car count as far away.
float Flat(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Brings a lane distance back onto the loop, also from below zero: on a 40 m lane, -1 becomes 39.
float Wrap(float s, float length) {
    if (length <= 0) return 0;
    s = std::fmod(s, length);
    return s < 0 ? s + length : s;
}

}  // namespace

TrafficSpawner::TrafficSpawner() = default;

TrafficSpawner::~TrafficSpawner() {
    // The world holds a plain pointer to this listener, so it must be removed before the object
    // goes.
    if (listening_) listening_->RemoveListener(this);
}

// Brings the registration in line with the current state: an inactive spawner wants no world, and
// an unchanged world returns early, so repeated calls do not register twice.
void TrafficSpawner::Listen() {
    physics::PhysicsWorld* w = isActiveAndEnabled() ? physics::PhysicsWorld::Of(engine()) : nullptr;
    if (w == listening_) return;
    if (listening_) listening_->RemoveListener(this);
    listening_ = w;
    if (w) w->AddListener(this);
}

void TrafficSpawner::Start() {
    BuildLanes();
    EnsureCars();
    built_ = true;
    Listen();
}

void TrafficSpawner::OnEnable() {
    // Makes the next step count as a first placement: heading is taken afresh from the transform
    // and cars spread all round.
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
    // The cars are created without a parent, so they have to be destroyed here explicitly.
    for (Car& c : cars_)
        if (GameObject* o = c.object.get()) engine().Destroy(o);
    cars_.clear();
}

void TrafficSpawner::OnWorldDestroyed() {
    // The world is going away, so the pointer is just dropped; later RemoveListener calls are then
    // skipped.
    listening_ = nullptr;
}

void TrafficSpawner::HideAll() {
    for (Car& c : cars_) {
        // Unplaced cars are left out of spacing checks and counts, and FixedUpdate looks for a new
        // spot for them.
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

// Each child of roads is a lane and its children are the waypoints, read once in world space. A
// lane is a loop: cumulative has one entry more than there are points, the last covering the way
// back to the start. Four points on a 10 m square give 0, 10, 20, 30, 40 and samples at 0, 6, up
// to 36.
void TrafficSpawner::BuildLanes() {
    lanes_.clear();
    samples_.clear();
    lanesFrom_ = roads.get();
    if (!lanesFrom_) return;
    for (auto& laneObject : lanesFrom_->children()) {
        Lane lane;
        for (auto& wp : laneObject->children()) lane.points.push_back(wp->transform.position());
        if (lane.points.size() < 2) continue;
        size_t n = lane.points.size();
        lane.cumulative.resize(n + 1);
        lane.cumulative[0] = 0;
        for (size_t i = 0; i < n; ++i)
            lane.cumulative[i + 1] =
                lane.cumulative[i] + Distance(lane.points[i], lane.points[(i + 1) % n]);
        lane.length = lane.cumulative[n];
        // Drops lanes too short to drive on, which also keeps the length used by Wrap above zero.
        if (lane.length < 1) continue;
        int laneIndex = static_cast<int>(lanes_.size());
        for (float s = 0; s < lane.length; s += kSampleStep) samples_.push_back({laneIndex, s, {}});
        lanes_.push_back(std::move(lane));
    }
    for (Sample& smp : samples_)
        smp.position = PointAt(lanes_[static_cast<size_t>(smp.lane)], smp.s);
    candidates_.reserve(samples_.size());
}

Vec3 TrafficSpawner::PointAt(const Lane& lane, float s) const {
    s = Wrap(s, lane.length);
    size_t n = lane.points.size();
    // The segment whose span holds s.
    auto it = std::upper_bound(lane.cumulative.begin(), lane.cumulative.end(), s);
    // upper_bound finds the first entry greater than s, so the segment starts one before it. On
    // the 40 m square, s = 25 stops at 30 (index 3), giving segment 2 and t = 0.5.
    size_t i =
        it == lane.cumulative.begin() ? 0 : static_cast<size_t>(it - lane.cumulative.begin()) - 1;
    // Rounding in Wrap can yield exactly the lane length, which would otherwise select a segment
    // past the last.
    if (i >= n) i = n - 1;
    float span = lane.cumulative[i + 1] - lane.cumulative[i];
    float t = span > 1e-6f ? (s - lane.cumulative[i]) / span : 0;
    const Vec3& a = lane.points[i];
    const Vec3& b = lane.points[(i + 1) % n];
    return a + (b - a) * t;
}

GameObject* TrafficSpawner::MakeCar(int index) {
    GameObject* o = engine().CreateObject("TrafficCar" + std::to_string(index));
    o->tag = "Traffic";
    // Stays hidden until Place finds it a spot.
    o->SetActive(false);
    auto* rb = o->AddComponent<physics::Rigidbody>();
    rb->mass = 1200;
    // Kinematic because PlaceTransform sets its position directly; Look also relies on this to
    // tell traffic from driven cars.
    rb->isKinematic = true;
    auto* box = o->AddComponent<physics::BoxCollider>();
    box->size = kCarSize;
    box->center = {0, kCarSize.y * 0.5f + 0.15f, 0};
    GameObject* body = engine().CreateObject("Body", o);
    body->transform.localPosition = box->center;
    body->transform.localScale = kCarSize;
    auto* mesh = body->AddComponent<engine::MeshRenderer>();
    mesh->mesh = "box";
    mesh->color = kPalette[engine().RandomRange(0, static_cast<int>(std::size(kPalette)))];
    return o;
}

// Matches the pool to count, with a negative count treated as zero. Surplus cars go from the back,
// so the remaining ones keep their index.
void TrafficSpawner::EnsureCars() {
    int want = std::max(count, 0);
    while (static_cast<int>(cars_.size()) > want) {
        if (GameObject* o = cars_.back().object.get()) engine().Destroy(o);
        cars_.pop_back();
    }
    // Cars destroyed from outside are made again.
    for (size_t i = 0; i < cars_.size(); ++i)
        if (!cars_[i].object) cars_[i] = Car{MakeCar(static_cast<int>(i))};
    while (static_cast<int>(cars_.size()) < want) {
        Car c;
        c.object = MakeCar(static_cast<int>(cars_.size()));
        cars_.push_back(c);
    }
}

// Picks a random free sample between an inner and an outer distance. With radius 100 and ahead
// set, that is 40 to 95 m. Pass 0 also wants the sample in front, pass 1 drops that, and pass 2
// lowers the inner limit to 20 m; the clearance to other cars holds in all three. Returns false
// with the car unchanged when nothing fits, and the caller hides it.
bool TrafficSpawner::Place(Car& car, bool ahead) {
    if (samples_.empty()) return false;
    Vec3 here = Here();
    float inner = ahead ? std::max(kMinSpawnDistance, radius * 0.4f) : kMinSpawnDistance;
    // Kept below the full radius so that a new car is not recycled at once by FixedUpdate.
    float outer = radius * 0.95f;
    // Widest choice first; relaxed when nothing fits.
    for (int pass = 0; pass < 3; ++pass) {
        candidates_.clear();
        for (size_t i = 0; i < samples_.size(); ++i) {
            const Sample& smp = samples_[i];
            float d = Flat(smp.position, here);
            if (d < (pass == 2 ? kMinSpawnDistance : inner) || d > outer) continue;
            if (ahead && pass == 0) {
                Vec3 to = smp.position - here;
                to.y = 0;
                // heading_ has unit length, so this keeps directions whose cosine to it is at
                // least 0.3, about 72 degrees to either side.
                if (heading_.Dot(to) < 0.3f * d) continue;
            }
            bool clear = true;
            for (const Car& other : cars_) {
                if (&other == &car || !other.placed || !other.object) continue;
                if (Distance(other.object->transform.position(), smp.position) < kClearance) {
                    clear = false;
                    break;
                }
            }
            if (clear) candidates_.push_back(static_cast<int>(i));
        }
        if (!candidates_.empty()) break;
    }
    if (candidates_.empty()) return false;
    const Sample& pick = samples_[static_cast<size_t>(candidates_[static_cast<size_t>(
        engine().RandomRange(0, static_cast<int>(candidates_.size())))])];
    car.lane = pick.lane;
    car.s = pick.s;
    // Spreads cruising speeds in steps of 5% from 80% of speed; a draw of 4 gives speed itself.
    car.cruise = speed * (0.8f + 0.05f * static_cast<float>(engine().RandomRange(0, 9)));
    car.v = car.cruise;
    // 1e9 stands for nothing in sight, which clears what the car saw at its former place.
    car.obstacle = 1e9f;
    car.placed = true;
    PlaceTransform(car);
    if (GameObject* o = car.object.get()) o->SetActive(true);
    return true;
}

void TrafficSpawner::PlaceTransform(Car& car) {
    GameObject* o = car.object.get();
    if (!o || car.lane < 0) return;
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    Vec3 at = PointAt(lane, car.s);
    // Heading from a little behind to a little ahead rounds the corners off.
    Vec3 dir = PointAt(lane, car.s + 3) - PointAt(lane, car.s - 1);
    o->transform.SetPosition(at);
    // With no usable direction the car keeps its previous rotation.
    if (dir.Length() > 1e-3f) o->transform.SetRotation(physics::LookRotation(dir));
}

// Casts two rays from the nose, 0.7 m to each side of the centre, and keeps the nearest blocking
// distance. The reach grows with cruising speed: 20 m at 10 m/s. Other traffic cars are kinematic
// and do not count here; Drive spaces those in the same lane by their lane distance.
void TrafficSpawner::Look(Car& car) {
    car.obstacle = 1e9f;
    GameObject* o = car.object.get();
    physics::PhysicsWorld* w = listening_;
    if (!o || !w) return;
    float reach = 4 + car.cruise * 1.6f;
    Vec3 fwd = o->transform.forward(), right = o->transform.right();
    Vec3 nose = o->transform.position() + fwd * (kCarLength * 0.5f + 0.1f) + Vec3{0, 0.8f, 0};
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

void TrafficSpawner::Drive(Car& car, size_t index, float dt) {
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    // The nearest car ahead in this lane.
    float gap = 1e9f;
    for (const Car& other : cars_) {
        if (&other == &car || !other.placed || other.lane != car.lane) continue;
        // Measured forward around the loop: on a 40 m lane, from s = 35 to a car at s = 5 is 10 m.
        float d = Wrap(other.s - car.s, lane.length);
        if (d > 0 && d < gap) gap = d;
    }
    // Adding the index staggers the raycasts so that about a quarter of the cars look in any step.
    // Between looks a car goes by its last obstacle distance.
    if ((steps_ + static_cast<long>(index)) % kLookEvery == 0) Look(car);
    float desired = car.cruise;
    // Speed falls with the room left and reaches zero at followGap: with a followGap of 8 and a
    // gap of 14, at most 5 m/s.
    desired = std::min(desired, std::max(0.0f, (gap - followGap) / 1.2f));
    desired = std::min(desired, std::max(0.0f, (car.obstacle - 2.0f) / 1.0f));
    float rate = desired > car.v ? kAccel : kBrake;
    // Snaps to the target when it is within one step's change, so the speed does not swing around
    // it.
    if (std::fabs(desired - car.v) <= rate * dt)
        car.v = desired;
    else
        car.v += desired > car.v ? rate * dt : -rate * dt;
    // Much too close: stops at once, bypassing the braking rate.
    if (gap < followGap * 0.6f) car.v = 0;
    car.s = Wrap(car.s + car.v * dt, lane.length);
    PlaceTransform(car);
}

void TrafficSpawner::FixedUpdate(float dt) {
    if (!isActiveAndEnabled() || gameObject().destroyPending()) return;
    ++steps_;
    if (!built_) return;
    // Cars still hold lane indexes from the old lanes, so all are unplaced before the loop below
    // can drive them.
    if (roads.get() != lanesFrom_) {
        BuildLanes();
        HideAll();
    }
    if (static_cast<int>(cars_.size()) != std::max(count, 0)) EnsureCars();
    for (Car& c : cars_)
        if (!c.object) {
            // One call remakes every missing car, so the scan can stop.
            EnsureCars();
            break;
        }

    Vec3 here = Here();
    if (haveHere_) {
        Vec3 moved = here - lastHere_;
        moved.y = 0;
        // Tiny movements leave the heading alone, so it does not jitter while the spawner stands
        // still. Larger ones turn it gradually, with a tenth of the weight per step.
        if (moved.Length() > 0.02f)
            heading_ = (heading_ * 0.9f + moved.Normalized() * 0.1f).Normalized();
    } else {
        Vec3 f = transform().forward();
        f.y = 0;
        // Falls back to +z when the spawner faces straight up or down.
        heading_ = f.Length() > 1e-3f ? f.Normalized() : Vec3{0, 0, 1};
    }
    // Read before haveHere_ is set, so it is true for one step after each enable.
    bool firstPlacement = !haveHere_;
    lastHere_ = here;
    haveHere_ = true;

    for (size_t i = 0; i < cars_.size(); ++i) {
        Car& c = cars_[i];
        GameObject* o = c.object.get();
        if (!o) continue;
        if (c.placed && Flat(o->transform.position(), here) > radius) {
            // Left behind: to a lane point ahead, or out of sight until one is free.
            c.placed = false;
            if (!Place(c, true)) o->SetActive(false);
            continue;
        }
        if (!c.placed) {
            // At the start the cars spread all round; later arrivals come from ahead. A car that
            // found no room tries again once a second.
            if (firstPlacement || (steps_ + static_cast<long>(i)) % 50 == 0)
                if (!Place(c, !firstPlacement)) o->SetActive(false);
            continue;
        }
        Drive(c, i, dt);
    }
}

}  // namespace traffic
