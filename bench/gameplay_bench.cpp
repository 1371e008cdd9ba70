// The gameplay scene in checkpoint mode, headless: the player's car driven along the level's
// route (bench/route.h) with traffic around it, the level in play throughout.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "app/game.h"
#include "bench/route.h"
#include "game/gamestate/run_state.h"
#include "servers/physics/physics_world.h"
#include "world/traffic/traffic_spawner.h"

namespace {

using benchroute::Drive;
using benchroute::Options;
using benchroute::StartDriving;
using benchroute::Traffic;

// Every drive is the same 30 s of game time (1,500 frames of one physics step each), so the
// frame and its physics part are timed over the same stretch of road, lights and traffic.
constexpr int kDriveFrames = 1500;

void BM_GameplayFrame(benchmark::State& state) {
    Drive d(Options(0.02f));
    if (!StartDriving(d, 0.02f, state)) return;
    for (auto _ : state) d.Frame();
    d.route.Check(state);
}
BENCHMARK(BM_GameplayFrame)->Iterations(kDriveFrames);

// The physics step of the same drive (the traffic and the car's own logic run inside it).
void BM_GameplayPhysicsOnly(benchmark::State& state) {
    Drive d(Options(0.02f));
    if (!StartDriving(d, 0.02f, state)) return;
    physics::PhysicsWorld* world = physics::PhysicsWorld::Of(d.game.engine());
    for (auto _ : state) {
        d.route.Steer(d.game.engine(), *d.car);
        world->Step(0.02f);
    }
    d.route.Check(state);
}
BENCHMARK(BM_GameplayPhysicsOnly)->Iterations(kDriveFrames);

// The gameplay frame with this many traffic cars, all of them on the road before the timing.
void BM_GameplayTraffic(benchmark::State& state) {
    Drive d(Options(0.02f));
    if (!StartDriving(d, 0.02f, state, static_cast<int>(state.range(0)))) return;
    for (auto _ : state) d.Frame();
    d.route.Check(state);
    if (traffic::TrafficSpawner* t = Traffic(d.game.engine())) state.counters["traffic_active"] = t->activeCount();
}
BENCHMARK(BM_GameplayTraffic)->Arg(0)->Arg(10)->Arg(30)->Arg(100)->Iterations(kDriveFrames);

// A minute of the level at 60 frames per second, every frame of it in play.
void BM_SimulateGameplayMinute(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Drive d(Options(0));
        if (!StartDriving(d, 1.0f / 60.0f, state)) return;
        state.ResumeTiming();
        for (int i = 0; i < 60 * 60; ++i) d.Frame();
        state.PauseTiming();
        d.route.Check(state);
        d.game.Shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SimulateGameplayMinute)->Unit(benchmark::kMillisecond);

}  // namespace
