#include "world/traffic/traffic_spawner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/components.h"
#include "core/engine.h"
#include "servers/physics/colliders.h"
#include "servers/physics/pose.h"
#include "servers/physics/rigidbody.h"
#include "world/traffic/lane_geometry.h"
#include "world/traffic/traffic_signal.h"
#include "world/vehicle/car_model.h"

namespace traffic {

using engine::GameObject;
using engine::Vec3;
using namespace geometry;

namespace {

const engine::Color kPalette[] = {{0.85f, 0.1f, 0.1f, 1},   {0.1f, 0.3f, 0.8f, 1},
                                  {0.95f, 0.95f, 0.95f, 1}, {0.15f, 0.15f, 0.15f, 1},
                                  {0.9f, 0.75f, 0.1f, 1},   {0.2f, 0.6f, 0.3f, 1},
                                  {0.6f, 0.6f, 0.65f, 1},   {0.45f, 0.2f, 0.6f, 1}};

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
    positive(t.detailRange, defaults.detailRange, "detailRange");
    atLeastOne(t.sliceSteps, defaults.sliceSteps, "sliceSteps");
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
    aspectStep_.clear();
    CollectSignals(signals.get(), signals_);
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
    // Widest choice first; relaxed when nothing fits. Each point's distance and whether it is
    // clear are worked out once for all the passes.
    sampleDistance_.resize(samples_.size());
    sampleClear_.assign(samples_.size(), -1);
    // The spawn points within the outer ring, in order, found run by run (the runs wholly
    // outside it stepped over at once).
    ring_.clear();
    for (size_t r = 0; r < sampleRuns_.size(); ++r) {
        const SampleRun& run = sampleRuns_[r];
        float dx = run.centre.x - here.x, dz = run.centre.z - here.z, reach = outer + run.radius;
        if (dx * dx + dz * dz > reach * reach) continue;
        size_t end = std::min(samples_.size(), (r + 1) * kSampleRun);
        for (size_t i = r * kSampleRun; i < end; ++i) {
            const Sample& smp = samples_[i];
            float sx = smp.position.x - here.x, sz = smp.position.z - here.z, d2 = sx * sx + sz * sz;
            if (smp.inJunction || d2 > outer * outer) continue;
            sampleDistance_[i] = std::sqrt(d2);
            ring_.push_back(static_cast<int>(i));
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        candidates_.clear();
        for (int at : ring_) {
            const size_t i = static_cast<size_t>(at);
            const Sample& smp = samples_[i];
            float d = sampleDistance_[i];
            if (d < (pass == 2 ? tuning.minSpawnDistance : inner) || d > outer) continue;
            if (ahead && pass == 0) {
                Vec3 to = smp.position - here;
                to.y = 0;
                if (heading_.Dot(to) < 0.3f * d) continue;
            }
            if (sampleClear_[i] < 0) {
                bool clear = true;
                ForNear(smp.position, tuning.clearance, [&](const Car& other) {
                    if (&other != &car && Flat(other.position, smp.position) < tuning.clearance)
                        clear = false;
                });
                sampleClear_[i] = clear ? 1 : 0;
            }
            if (sampleClear_[i]) candidates_.push_back(static_cast<int>(i));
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
    car.far = false;
    car.owed = 0;
    PlaceTransform(car);
    if (GameObject* o = car.object.get()) o->SetActive(true);
    // Later cars this step see it.
    BuildGrid();
    BuildBuckets();
    return true;
}

void TrafficSpawner::PlaceTransform(Car& car) {
    GameObject* o = car.object.get();
    if (!o || car.lane < 0) return;
    const Lane& lane = lanes_[static_cast<size_t>(car.lane)];
    const size_t n = lane.points.size();
    const float s = Wrap(car.s, lane.length);
    const size_t i = SegmentAt(lane.cumulative, n, s);
    const float start = lane.cumulative[i], end = lane.cumulative[i + 1];
    // Within one straight segment from a metre behind to three ahead, as along most of a lane,
    // the segment gives the point and both headings; elsewhere they are worked out in full.
    if (lane.flatLength[i] > 1e-4f && s - 1 >= start && s + 3 < end) {
        const Vec3& a = lane.points[i];
        const Vec3& b = lane.points[(i + 1) % n];
        const Vec3& dir = lane.unit[i];
        car.position = a + (b - a) * ((s - start) / (end - start)) + LeftOf(dir) * car.lat;
        car.forward = dir;
    } else {
        Vec3 dir = DirectionAt(lane, s);
        car.position = PointAt(lane, s) + LeftOf(dir) * car.lat;
        // Heading from a little behind to a little ahead rounds the corners off.
        Vec3 look = PointAt(lane, s + 3) - PointAt(lane, s - 1);
        look.y = 0;
        if (look.Length() > 1e-3f) car.forward = look.Normalized();
    }
    o->transform.SetPosition(car.position);
    // The same heading as last placed (a straight stretch) keeps the rotation it has.
    const engine::Quat& r = o->transform.localRotation.get();
    const engine::Quat& kept = car.placedRotation;
    if (!(car.forward == car.placedForward) || o->transform.parent() || r.x != kept.x || r.y != kept.y ||
        r.z != kept.z || r.w != kept.w) {
        car.placedRotation = physics::LookRotation(car.forward);
        car.placedForward = car.forward;
        o->transform.SetRotation(car.placedRotation);
    }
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
    // The lights as this step sees them, each read by the first car that comes to it.
    aspectStep_.resize(signals_.size(), -1);
    aspects_.resize(signals_.size() * 2);
    // A car that nothing moving can reach, out of sight or standing still, drives in slices:
    // every few steps, that many steps' time at once, staggered by car so each step drives about
    // the same number. Every rule holds at each slice as at each step, and as the car stands
    // still between them, no other car can run into it unseen. Out of sight is beyond the
    // lowest quality level's far plane (the other levels draw the whole of the traffic's
    // radius); standing, it shows nothing of the slices but setting off up to three steps
    // later. Coming nearer or moving off, it drives every step from where it stands; the few
    // steps' time it had not driven yet are let go rather than driven at once.
    const int slices = tuning.sliceSteps;
    const bool farSlices = engine().qualityLevel <= 0;
    for (size_t i = 0; i < cars_.size(); ++i) {
        Car& c = cars_[i];
        if (!c.placed || !c.object) continue;
        c.moverDistance = MoverDistance(c.position);
        bool near = slices <= 1 || c.moverDistance <= tuning.bodyRange || c.mode != Mode::Drive || c.lat != 0 ||
                    (c.v != 0 && (!farSlices || Flat(c.position, here) <= tuning.detailRange + (c.far ? 0 : 5)));
        if (near) {
            c.far = false;
            c.owed = 0;
            Drive(c, i, dt);
        } else {
            c.far = true;
            c.owed += dt;
            if ((steps_ + static_cast<long>(i)) % slices != 0) continue;
            float t = c.owed;
            c.owed = 0;
            Drive(c, i, t);
        }
        if (!c.body || &c.body->gameObject() != c.object.get())
            c.body = c.object->GetComponent<physics::Rigidbody>();
        if (physics::Rigidbody* rb = c.body.get()) rb->SetSimulated(c.moverDistance <= tuning.bodyRange);
    }
}

}  // namespace traffic
