// Floors for the gameplay frame: the same drive written directly against Bullet, with no engine
// around it. The static world (every solid box of the gameplay scene), the player's car (a
// raycast vehicle with the scene car's wheels, suspension and mass), the same number of traffic
// bodies moved along their lanes each step and the same rays they cast to look ahead.
// BM_RawBulletGameplay: Bullet's general ray test, the lanes walked from their start each time,
// the traffic at one speed through everything. BM_LeanFloorGameplay: what the game could do at
// best — its own exact ray test (the broadphase's candidates, each box intersected exactly) for
// the traffic and the car's wheels, the lanes' lengths worked out once, and the traffic's rules:
// it keeps its gap to the car ahead and stops at the scene's lights when they are not green.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/route.h"
#include "servers/physics/colliders.h"
#include "servers/physics/physics_internal.h"
#include "servers/physics/rigidbody.h"
#include "world/traffic/traffic_signal.h"

namespace {

btVector3 Bt(const engine::Vec3& v) { return {v.x, v.y, v.z}; }
// Both sides keep w last, so the components pass straight across.
btQuaternion Bt(const engine::Quat& q) { return {q.x, q.y, q.z, q.w}; }

// The game's way of casting a ray: every solid whose bounds the ray crosses, from the
// broadphase, and each box (alone or in a compound) intersected exactly.
struct ExactRays {
    btBroadphaseInterface* broadphase = nullptr;
    std::vector<const btCollisionObject*> candidates;
    struct Candidates : btBroadphaseRayCallback {
        std::vector<const btCollisionObject*>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    };
    // The closest hit's fraction of the way (0..1), normal and object; false for none.
    bool Cast(const btVector3& from, const btVector3& to, const btCollisionObject* self, float& fraction,
              btVector3& normal, const btCollisionObject*& hit) {
        btVector3 dir = to - from;
        if (dir.length2() < 1e-12f) return false;
        Candidates cb;
        cb.out = &candidates;
        candidates.clear();
        btVector3 unit = dir.normalized();
        for (int k = 0; k < 3; ++k) {
            cb.m_rayDirectionInverse[k] = unit[k] == 0 ? BT_LARGE_FLOAT : 1.0f / unit[k];
            cb.m_signs[k] = cb.m_rayDirectionInverse[k] < 0;
        }
        cb.m_lambda_max = unit.dot(dir);
        if (batch && Inside(from) && Inside(to)) {
            for (const btBroadphaseProxy* proxy : leaves) {
                const btDbvtVolume& v = static_cast<const btDbvtProxy*>(proxy)->leaf->volume;
                const btVector3 bounds[2] = {v.Mins(), v.Maxs()};
                btScalar tmin = 1.f;
                if (btRayAabb2(from, cb.m_rayDirectionInverse, cb.m_signs, bounds, tmin, 0.f, cb.m_lambda_max))
                    cb.process(proxy);
            }
        } else {
            broadphase->rayTest(from, to, cb);
        }
        fraction = 2;
        hit = nullptr;
        auto box = [&](const btCollisionObject* o, const btCollisionShape* shape, const btTransform& t) {
            if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE) return;
            btTransform inv = t.inverse();
            btVector3 lo = inv(from), ld = inv(to) - lo, n;
            float f;
            if (!physics::RayBox(lo, ld, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), f, n) ||
                f >= fraction)
                return;
            fraction = f;
            normal = t.getBasis() * n;
            hit = o;
        };
        for (const btCollisionObject* o : candidates) {
            if (o == self || !o->hasContactResponse()) continue;
            const btCollisionShape* shape = o->getCollisionShape();
            if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
                auto* compound = static_cast<const btCompoundShape*>(shape);
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    box(o, compound->getChildShape(i), o->getWorldTransform() * compound->getChildTransform(i));
            } else {
                box(o, shape, o->getWorldTransform());
            }
        }
        return hit != nullptr;
    }
    // The game walks the broadphase once for a vehicle's four wheel rays: the leaves meeting a
    // box round them all, each ray then taking those its own walk would, in the same order.
    static constexpr float kRoom = 0.25f;
    bool batch = false;
    btVector3 lo, hi;
    std::vector<const btBroadphaseProxy*> leaves;
    struct Leaves : btBroadphaseAabbCallback {
        std::vector<const btBroadphaseProxy*>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            out->push_back(proxy);
            return true;
        }
    };
    bool Inside(const btVector3& p) const {
        for (int k = 0; k < 3; ++k)
            if (!(p[k] >= lo[k] + kRoom && p[k] <= hi[k] - kRoom)) return false;
        return true;
    }
    void BeginBatch(const btVector3& centre, float reach) {
        const btVector3 half(reach + 2 * kRoom, reach + 2 * kRoom, reach + 2 * kRoom);
        lo = centre - half, hi = centre + half;
        leaves.clear();
        Leaves cb;
        cb.out = &leaves;
        broadphase->aabbTest(lo, hi, cb);
        batch = true;
    }
    void EndBatch() { batch = false; }
};


// The car's wheel rays by the same exact test, as the game's vehicle casts them.
struct ExactVehicleRaycaster : btVehicleRaycaster {
    ExactRays* rays = nullptr;
    const btCollisionObject* chassis = nullptr;
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        float f;
        btVector3 n;
        const btCollisionObject* o;
        if (!rays->Cast(from, to, chassis, f, n, o)) return nullptr;
        result.m_hitPointInWorld = from.lerp(to, f);
        result.m_hitNormalInWorld = n.fuzzyZero() ? btVector3(0, 1, 0) : n.normalized();
        result.m_distFraction = f;
        return const_cast<btCollisionObject*>(o);
    }
};

// The vehicle as the world's action, its four wheel rays cast in one batch as the game's are.
struct BatchedVehicle : btActionInterface {
    btRaycastVehicle* vehicle = nullptr;
    ExactRays* rays = nullptr;
    void updateAction(btCollisionWorld* world, btScalar dt) override {
        float reach = 0;
        for (int i = 0; i < vehicle->getNumWheels(); ++i) {
            const btWheelInfo& w = vehicle->getWheelInfo(i);
            reach = std::max(reach, w.m_chassisConnectionPointCS.length() + w.getSuspensionRestLength() + w.m_wheelsRadius);
        }
        rays->BeginBatch(vehicle->getRigidBody()->getCenterOfMassTransform().getOrigin(), reach);
        vehicle->updateAction(world, dt);
        rays->EndBatch();
    }
    void debugDraw(btIDebugDraw*) override {}
};

// A lane with its lengths worked out once, and where it enters each junction with lights.
struct LeanLane {
    std::vector<engine::Vec3> points;
    std::vector<float> cumulative;  // length from the first point to each point, then the total
    struct Stop {
        float at;  // metres along the lane where it enters the junction
        size_t signal;
        bool alongX;
    };
    std::vector<Stop> stops;
    float length() const { return cumulative.back(); }
    engine::Vec3 At(float s) const {
        s = std::fmod(s, length());
        if (s < 0) s += length();
        size_t i = static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), s) - cumulative.begin());
        i = std::min(std::max<size_t>(i, 1), points.size()) - 1;
        engine::Vec3 a = points[i], b = points[(i + 1) % points.size()];
        float len = cumulative[i + 1] - cumulative[i];
        return len > 0 ? a + (b - a) * ((s - cumulative[i]) / len) : a;
    }
};

struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    BatchedVehicle batched;  // the lean floor's
    btRigidBody* chassis = nullptr;
    std::vector<btRigidBody*> traffic;
    std::vector<std::vector<engine::Vec3>> lanes;  // each traffic body's loop
    std::vector<float> along;                      // how far along it is, metres
    long steps = 0;
    long rays = 0;
    // The lean floor's: the exact rays, the lanes measured once, each car's lane, speed and the
    // lights (their timings, read from the scene).
    bool lean = false;
    ExactRays exact;
    std::vector<LeanLane> leanLanes;
    std::vector<size_t> laneOf;
    std::vector<float> speed;
    std::vector<std::unique_ptr<traffic::TrafficSignal>> signals;
    std::vector<engine::Vec3> signalAt, signalSize;
    long redStops = 0;

    ~RawWorld() {
        if (batched.vehicle) world.removeAction(&batched);
        else if (vehicle) world.removeAction(vehicle.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }

    // Takes ownership of the shape and returns a non-owning pointer that stays good for the life
    // of this struct, since growing the vectors moves only the owning pointers. A mass of 0 keeps
    // the inertia zero, which Bullet takes as a body that forces don't move.
    btRigidBody* Add(std::unique_ptr<btCollisionShape> shape, const btTransform& at, float mass) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        motions.push_back(std::make_unique<btDefaultMotionState>(at));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), shape.get(), inertia);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        shapes.push_back(std::move(shape));
        btRigidBody* b = bodies.back().get();
        world.addRigidBody(b);
        return b;
    }

    // The point s metres round the closed loop, the last point joining back to the first. On a
    // square with 10 m sides, s = 65 wraps to 25, loses 10 twice and lands 5 m along the third
    // side. A slightly negative s stays negative through fmod and gives a point straight behind
    // lane[0].
    static engine::Vec3 Along(const std::vector<engine::Vec3>& lane, float s) {
        float total = 0;
        for (size_t i = 0; i < lane.size(); ++i) total += (lane[(i + 1) % lane.size()] - lane[i]).Length();
        // Covers an empty lane and one whose points all coincide; fmod by zero would give NaN.
        if (total <= 0) return lane.empty() ? engine::Vec3{} : lane[0];
        s = std::fmod(s, total);
        for (size_t i = 0; i < lane.size(); ++i) {
            engine::Vec3 a = lane[i], b = lane[(i + 1) % lane.size()];
            float len = (b - a).Length();
            // Repeated points make a segment of length zero, which must not be divided by.
            if (s <= len && len > 0) return a + (b - a) * (s / len);
            s -= len;
        }
        // Reached when rounding leaves s a hair past the last segment, which ends at lane[0].
        return lane[0];
    }

    // The lean floor's traffic: the gap to the car ahead on its lane kept, the lights obeyed.
    void LeanStep(float dt) {
        const double seconds = static_cast<double>(steps) * dt;
        for (size_t i = 0; i < traffic.size(); ++i) {
            const LeanLane& lane = leanLanes[laneOf[i]];
            const float cruise = 12, s = along[i];
            float desired = cruise;
            for (size_t j = 0; j < traffic.size(); ++j) {
                if (j == i || laneOf[j] != laneOf[i]) continue;
                float gap = std::fmod(along[j] - s + lane.length() * 4, lane.length());
                if (gap < 40) desired = std::min(desired, std::max(0.0f, (gap - 8) / 1.2f));
            }
            for (const LeanLane::Stop& stop : lane.stops) {
                float to = std::fmod(stop.at - 1 - s + lane.length() * 4, lane.length());
                if (to > 40) continue;
                if (signals[stop.signal]->AspectAt(stop.alongX, seconds) != traffic::Aspect::Green) {
                    desired = std::min(desired, std::sqrt(2 * 3 * std::max(0.0f, to - 0.3f)));
                    ++redStops;
                }
            }
            float v = speed[i];
            v = desired > v ? std::min(desired, v + 3 * dt) : std::max(desired, v - 6 * dt);
            speed[i] = v;
            along[i] = s + v * dt;
            engine::Vec3 p = lane.At(along[i]);
            engine::Vec3 ahead = lane.At(along[i] + 3) - lane.At(along[i] - 1);
            float yaw = std::atan2(ahead.x, ahead.z);
            btTransform t(btQuaternion(btVector3(0, 1, 0), yaw), Bt(p) + btVector3(0, 0.75f, 0));
            traffic[i]->getMotionState()->setWorldTransform(t);
            traffic[i]->setWorldTransform(t);
            if ((steps + static_cast<long>(i)) % 4 == 0) {
                btVector3 fwd = t.getBasis() * btVector3(0, 0, 1), right = t.getBasis() * btVector3(1, 0, 0);
                for (float side : {-0.7f, 0.7f}) {
                    btVector3 from = t.getOrigin() + fwd * 2.3f + right * side + btVector3(0, 0.05f, 0);
                    float f;
                    btVector3 n;
                    const btCollisionObject* o;
                    exact.Cast(from, from + fwd * 23, traffic[i], f, n, o);
                    ++rays;
                }
            }
        }
    }

    // One step: the traffic moved along its lanes (two rays ahead each, every fourth step, as the
    // game's traffic looks), then the world. Kept a call of its own, so an instruction count
    // (callgrind --toggle-collect) can take the step alone.
    [[gnu::noinline]] void Step(float dt) {
        if (lean) {
            ++steps;
            LeanStep(dt);
            world.stepSimulation(dt, 0, dt);
            return;
        }
        ++steps;
        for (size_t i = 0; i < traffic.size(); ++i) {
            along[i] += 12 * dt;
            engine::Vec3 p = Along(lanes[i], along[i]);
            engine::Vec3 ahead = Along(lanes[i], along[i] + 3) - Along(lanes[i], along[i] - 1);
            float yaw = std::atan2(ahead.x, ahead.z);
            btTransform t(btQuaternion(btVector3(0, 1, 0), yaw), Bt(p) + btVector3(0, 0.75f, 0));
            traffic[i]->getMotionState()->setWorldTransform(t);
            traffic[i]->setWorldTransform(t);
            if ((steps + static_cast<long>(i)) % 4 == 0) {
                btVector3 fwd = t.getBasis() * btVector3(0, 0, 1), right = t.getBasis() * btVector3(1, 0, 0);
                for (float side : {-0.7f, 0.7f}) {
                    btVector3 from = t.getOrigin() + fwd * 2.3f + right * side + btVector3(0, 0.05f, 0);
                    btCollisionWorld::ClosestRayResultCallback cb(from, from + fwd * 23);
                    world.rayTest(from, from + fwd * 23, cb);
                    ++rays;
                }
            }
        }
        world.stepSimulation(dt, 0, dt);
    }
};

void Floor(benchmark::State& state, bool lean) {
    // The game only supplies the numbers: its scene's boxes, car, traffic count, lanes and route.
    benchroute::Drive d(benchroute::Options(0.02f));
    if (!benchroute::StartDriving(d, 0.02f, state)) return;
    engine::Engine& e = d.game.engine();
    RawWorld raw;
    raw.lean = lean;
    raw.exact.broadphase = &raw.broadphase;
    raw.world.setGravity(btVector3(0, -9.81f, 0));
    int statics = 0;
    e.ForEachComponent([&](engine::Component* c) {
        auto* box = dynamic_cast<physics::BoxCollider*>(c);
        if (!box || box->isTrigger || c->gameObject().GetComponent<physics::Rigidbody>()) return;
        const engine::Transform& t = c->gameObject().transform;
        engine::Vec3 s = t.lossyScale();
        engine::Vec3 half{std::fabs(box->size.x * s.x) / 2, std::fabs(box->size.y * s.y) / 2,
                          std::fabs(box->size.z * s.z) / 2};
        engine::Vec3 centre = t.position() + t.rotation() * engine::Vec3{box->center.x * s.x, box->center.y * s.y,
                                                                         box->center.z * s.z};
        raw.Add(std::make_unique<btBoxShape>(Bt(half)), btTransform(Bt(t.rotation()), Bt(centre)), 0);
        ++statics;
    }, false);

    // The player's car as the scene builds it.
    auto* cc = d.car->GetComponent<vehicle::CarController>();
    auto* rb = d.car->GetComponent<physics::Rigidbody>();
    auto* body = d.car->GetComponent<physics::BoxCollider>();
    if (!cc || !rb || !body) return state.SkipWithError("the player's car has no controller, body or box");
    engine::Vec3 half = body->size * 0.5f;
    auto compound = std::make_unique<btCompoundShape>();
    auto chassisBox = std::make_unique<btBoxShape>(Bt(half));
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(body->center - rb->centerOfMass)),
                            chassisBox.get());
    raw.shapes.push_back(std::move(chassisBox));
    engine::Vec3 start = d.car->transform.position() + d.car->transform.rotation() * rb->centerOfMass;
    raw.chassis = raw.Add(std::move(compound), btTransform(Bt(d.car->transform.rotation()), Bt(start)), rb->mass);
    raw.chassis->setActivationState(DISABLE_DEACTIVATION);
    if (lean) {
        auto exact = std::make_unique<ExactVehicleRaycaster>();
        exact->rays = &raw.exact;
        exact->chassis = raw.chassis;
        raw.raycaster = std::move(exact);
    } else {
        raw.raycaster = std::make_unique<btDefaultVehicleRaycaster>(&raw.world);
    }
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = cc->suspensionStiffness;
    tuning.m_suspensionCompression = cc->suspensionCompression;
    tuning.m_suspensionDamping = cc->suspensionDamping;
    tuning.m_frictionSlip = cc->wheelFriction;
    tuning.m_maxSuspensionTravelCm = std::max(cc->suspensionRestLength, 0.05f) * 100.0f;
    tuning.m_maxSuspensionForce = std::max(rb->mass, 1.0f) * 9.81f * 4.0f;
    raw.vehicle = std::make_unique<btRaycastVehicle>(tuning, raw.chassis, raw.raycaster.get());
    raw.vehicle->setCoordinateSystem(0, 1, 2);
    const engine::Vec3 wheels[] = {cc->frontLeftWheel, cc->frontRightWheel, cc->rearLeftWheel, cc->rearRightWheel};
    for (int i = 0; i < 4; ++i) {
        engine::Vec3 hard = wheels[i] + engine::Vec3{0, cc->suspensionRestLength, 0} - rb->centerOfMass;
        btWheelInfo& w = raw.vehicle->addWheel(Bt(hard), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                               cc->suspensionRestLength, cc->wheelRadius, tuning, i < 2);
        w.m_rollInfluence = cc->rollInfluence;
    }
    if (lean) {
        raw.batched.vehicle = raw.vehicle.get();
        raw.batched.rays = &raw.exact;
        raw.world.addAction(&raw.batched);
    } else {
        raw.world.addAction(raw.vehicle.get());
    }

    // The traffic: as many kinematic bodies as the scene runs, spread over its lanes.
    traffic::TrafficSpawner* spawner = benchroute::Traffic(e);
    int cars = spawner ? spawner->activeCount() : 0;
    std::vector<std::vector<engine::Vec3>> lanes;
    if (engine::GameObject* roads = e.Find("/Roads"))
        for (auto& lane : roads->children()) {
            std::vector<engine::Vec3> pts;
            for (auto& p : lane->children()) pts.push_back(p->transform.position());
            if (pts.size() >= 2) lanes.push_back(pts);
        }
    if (cars > 0 && lanes.empty()) return state.SkipWithError("no lanes for the traffic");
    if (lean) {
        // The lights' timings and junctions as the scene has them.
        e.ForEachComponent([&](engine::Component* c) {
            auto* sig = dynamic_cast<traffic::TrafficSignal*>(c);
            if (!sig) return;
            auto copy = std::make_unique<traffic::TrafficSignal>();
            copy->green = sig->green, copy->amber = sig->amber, copy->allRed = sig->allRed;
            copy->offset = sig->offset, copy->size = sig->size;
            raw.signalAt.push_back(sig->transform().position());
            raw.signalSize.push_back(sig->size);
            raw.signals.push_back(std::move(copy));
        }, false);
        for (const auto& pts : lanes) {
            LeanLane lane;
            lane.points = pts;
            lane.cumulative.push_back(0);
            for (size_t i = 0; i < pts.size(); ++i)
                lane.cumulative.push_back(lane.cumulative.back() + (pts[(i + 1) % pts.size()] - pts[i]).Length());
            // Where the lane enters each junction, walked in half-metre steps once.
            for (size_t j = 0; j < raw.signals.size(); ++j) {
                auto inside = [&](const engine::Vec3& p) {
                    return std::fabs(p.x - raw.signalAt[j].x) <= raw.signalSize[j].x * 0.5f &&
                           std::fabs(p.z - raw.signalAt[j].z) <= raw.signalSize[j].z * 0.5f;
                };
                bool was = inside(lane.At(0));
                for (float s = 0.5f; s < lane.length(); s += 0.5f) {
                    engine::Vec3 p = lane.At(s);
                    bool in = inside(p);
                    if (in && !was) {
                        engine::Vec3 d = p - lane.At(s - 0.5f);
                        lane.stops.push_back({s, j, std::fabs(d.x) > std::fabs(d.z)});
                    }
                    was = in;
                }
            }
            raw.leanLanes.push_back(std::move(lane));
        }
    }
    for (int i = 0; i < cars; ++i) {
        btRigidBody* b = raw.Add(std::make_unique<btBoxShape>(btVector3(0.95f, 0.75f, 2.2f)), btTransform::getIdentity(), 0);
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b->setActivationState(DISABLE_DEACTIVATION);
        raw.traffic.push_back(b);
        raw.lanes.push_back(lanes[static_cast<size_t>(i) % lanes.size()]);
        raw.along.push_back(37.0f * static_cast<float>(i));
        raw.laneOf.push_back(static_cast<size_t>(i) % lanes.size());
        raw.speed.push_back(0);
    }

    // The same route and steering rule as the game's drive.
    benchroute::RouteDriver route;
    std::string error;
    if (!route.Read(e, error)) return state.SkipWithError(error.c_str());
    d.game.Shutdown();
    engine::InputState in;
    std::vector<engine::Vec3> others;
    auto drive = [&] {
        btTransform t = raw.chassis->getWorldTransform();
        btVector3 f = t.getBasis() * btVector3(0, 0, 1);
        float kmh = static_cast<float>(raw.vehicle->getCurrentSpeedKmHour());
        others.clear();
        for (btRigidBody* b : raw.traffic) {
            const btVector3& o = b->getWorldTransform().getOrigin();
            others.push_back({o.x(), o.y(), o.z()});
        }
        route.Steer({t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()}, {f.x(), f.y(), f.z()}, kmh, others, in);
        float force = in.throttle * cc->motorForce;
        for (int w = 0; w < 4; ++w) {
            raw.vehicle->applyEngineForce(force / 4, w);
            raw.vehicle->setBrake(in.brake * cc->brakeForce * 0.02f / 4, w);
            raw.vehicle->setSteeringValue(w < 2 ? in.steer * cc->maxSteerAngle * 0.5f * 0.01745f : 0, w);
        }
        raw.Step(0.02f);
    };
    for (int i = 0; i < 100; ++i) drive();
    route.Reset();
    for (auto _ : state) drive();
    route.Check(state);
    state.counters["static_boxes"] = statics;
    state.counters["traffic"] = cars;
    state.counters["rays_per_step"] = static_cast<double>(raw.rays) / static_cast<double>(std::max(raw.steps, 1L));
    if (lean) state.counters["signals"] = static_cast<double>(raw.signals.size());
}

void BM_RawBulletGameplay(benchmark::State& state) { Floor(state, false); }
void BM_LeanFloorGameplay(benchmark::State& state) { Floor(state, true); }
// The same 1,500 steps as the gameplay benchmarks drive.
BENCHMARK(BM_RawBulletGameplay)->Iterations(1500);
BENCHMARK(BM_LeanFloorGameplay)->Iterations(1500);

}  // namespace
