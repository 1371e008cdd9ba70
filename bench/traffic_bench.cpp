// Traffic on a ring road with room for about forty cars: the frame costs the same whether forty
// cars are asked for or ten times as many, since those that find no place wait for one without
// searching at every step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/engine.h"
#include "servers/physics/colliders.h"
#include "servers/physics/physics_world.h"
#include "world/traffic/traffic_spawner.h"

namespace {

void BM_TrafficRequested(benchmark::State& state) {
    engine::Registry registry;
    engine::Engine e(engine::EngineConfig{}, registry);
    std::unique_ptr<physics::PhysicsWorld> world = physics::PhysicsWorld::Attach(e);
    engine::GameObject* ground = e.CreateObject("Ground");
    ground->transform.localPosition = {0, -0.5f, 0};
    ground->AddComponent<physics::BoxCollider>()->size = {1000, 1, 1000};
    engine::GameObject* roads = e.CreateObject("Roads");
    engine::GameObject* ring = e.CreateObject("Ring", roads);
    const engine::Vec3 corners[] = {{-50, 0, -150}, {50, 0, -150}, {50, 0, 50}, {-50, 0, 50}};
    for (const engine::Vec3& p : corners) e.CreateObject("P", ring)->transform.localPosition = p;
    engine::GameObject* host = e.CreateObject("Spawner");
    host->transform.localPosition = {0, 0, -50};
    auto* spawner = host->AddComponent<traffic::TrafficSpawner>();
    spawner->roads = roads;
    spawner->radius = 300;
    spawner->count = static_cast<int>(state.range(0));
    for (int i = 0; i < 300; ++i) e.RunFrame(0.02f);
    for (auto _ : state) e.RunFrame(0.02f);
    state.counters["requested"] = spawner->count;
    state.counters["placed"] = spawner->activeCount();
    world.reset();
}
BENCHMARK(BM_TrafficRequested)->Arg(40)->Arg(300);

}  // namespace
