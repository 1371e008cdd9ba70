// The floor for the gameplay frame: the same drive written directly against Bullet, with no
// engine around it. The static world (every solid box of the gameplay scene), the player's
// car (a raycast vehicle with the scene car's wheels, suspension and mass), the same number of
// traffic bodies moved along their lanes each step and the same rays they cast to look ahead.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/route.h"
#include "servers/physics/colliders.h"
#include "servers/physics/rigidbody.h"

namespace {

btVector3 Bt(const engine::Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(const engine::Quat& q) { return {q.x, q.y, q.z, q.w}; }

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
    btRigidBody* chassis = nullptr;
    std::vector<btRigidBody*> traffic;
    std::vector<std::vector<engine::Vec3>> lanes;  // each traffic body's loop
    std::vector<float> along;                      // how far along it is, metres
    long steps = 0;
    long rays = 0;

    ~RawWorld() {
        if (vehicle) world.removeAction(vehicle.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }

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

    static engine::Vec3 Along(const std::vector<engine::Vec3>& lane, float s) {
        float total = 0;
        for (size_t i = 0; i < lane.size(); ++i) total += (lane[(i + 1) % lane.size()] - lane[i]).Length();
        if (total <= 0) return lane.empty() ? engine::Vec3{} : lane[0];
        s = std::fmod(s, total);
        for (size_t i = 0; i < lane.size(); ++i) {
            engine::Vec3 a = lane[i], b = lane[(i + 1) % lane.size()];
            float len = (b - a).Length();
            if (s <= len && len > 0) return a + (b - a) * (s / len);
            s -= len;
        }
        return lane[0];
    }

    // One step: the traffic moved along its lanes (two rays ahead each, every fourth step, as the
    // game's traffic looks), then the world.
    void Step(float dt) {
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

void BM_RawBulletGameplay(benchmark::State& state) {
    // The game only supplies the numbers: its scene's boxes, car, traffic count, lanes and route.
    benchroute::Drive d(benchroute::Options(0.02f));
    if (!benchroute::StartDriving(d, 0.02f, state)) return;
    engine::Engine& e = d.game.engine();
    RawWorld raw;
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
    raw.raycaster = std::make_unique<btDefaultVehicleRaycaster>(&raw.world);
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
    raw.world.addAction(raw.vehicle.get());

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
    for (int i = 0; i < cars; ++i) {
        btRigidBody* b = raw.Add(std::make_unique<btBoxShape>(btVector3(0.95f, 0.75f, 2.2f)), btTransform::getIdentity(), 0);
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b->setActivationState(DISABLE_DEACTIVATION);
        raw.traffic.push_back(b);
        raw.lanes.push_back(lanes[static_cast<size_t>(i) % lanes.size()]);
        raw.along.push_back(37.0f * static_cast<float>(i));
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
}
BENCHMARK(BM_RawBulletGameplay);

}  // namespace
