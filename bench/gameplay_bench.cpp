// The gameplay scene in checkpoint mode: the car driving, traffic running, headless.
#include <benchmark/benchmark.h>

#include "app/game.h"
#include "frontend/mainmenu.h"
#include "platform/physics/physics_world.h"

namespace {

// A checkpoint level with the player in the car and the throttle down. Frames of 0.02 s, so each
// frame holds exactly one physics step and the two figures below compare like with like.
bool StartDriving(app::Game& game, float frameSeconds) {
    mainmenu::modecount = 2;
    mainmenu::lvno = 0;
    if (!game.Boot("gameplay")) return false;
    engine::Engine& e = game.engine();
    int warm = static_cast<int>(1.2f / frameSeconds);
    for (int i = 0; i < warm; ++i) e.RunFrame();
    const engine::ComponentType* gm = e.registry().Find("gamemanager");
    engine::Component* manager = gm && gm->instance ? gm->instance() : nullptr;
    if (!manager) return false;
    gm->Op("enter")->call(*manager, engine::OpArg{});
    e.input().throttle = 1;
    e.input().steer = 0.1f;
    for (int i = 0; i < warm; ++i) e.RunFrame();
    return true;
}

app::GameOptions Options(float frameSeconds) {
    app::GameOptions o;
    o.memoryStore = true;
    o.fixedFrameDuration = frameSeconds;
    return o;
}

void BM_GameplayFrame(benchmark::State& state) {
    app::Game game(Options(0.02f));
    if (!StartDriving(game, 0.02f)) return state.SkipWithError("gameplay did not start");
    for (auto _ : state) game.engine().RunFrame();
}
BENCHMARK(BM_GameplayFrame);

void BM_GameplayPhysicsOnly(benchmark::State& state) {
    app::Game game(Options(0.02f));
    if (!StartDriving(game, 0.02f)) return state.SkipWithError("gameplay did not start");
    physics::PhysicsWorld* world = physics::PhysicsWorld::Of(game.engine());
    for (auto _ : state) world->Step(0.02f);
}
BENCHMARK(BM_GameplayPhysicsOnly);

// A minute of the level at 60 frames per second.
void BM_SimulateGameplayMinute(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        app::Game game(Options(0));
        if (!StartDriving(game, 1.0f / 60.0f)) return state.SkipWithError("gameplay did not start");
        state.ResumeTiming();
        for (int i = 0; i < 60 * 60; ++i) game.engine().RunFrame();
        state.PauseTiming();
        game.Shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SimulateGameplayMinute)->Unit(benchmark::kMillisecond);

}  // namespace
