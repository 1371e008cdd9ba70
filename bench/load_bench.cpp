// Scene loads, from the load request to the end of the new scene's first frame, headless.
// BM_ColdLoad*: the first load of a process, with nothing kept from an earlier one (the plan,
// the city's build, the traffic's lanes all made afresh). BM_Load*: the scene's files read and
// checked again, the city and the lanes kept. BM_Reload*: a second and later load of the same
// scene (restart, next level, home), rebuilt from the kept plan.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "game/gamestate/run_state.h"
#include "core/scene_loader.h"

namespace {

app::GameOptions Options() {
    app::GameOptions o;
    o.memoryStore = true;  // the figures are the game's, not the disk's
    return o;
}

enum class Kept { Nothing, AllButPlan, All };

void Load(benchmark::State& state, const char* scene, Kept kept) {
    gamestate::run.modecount = 2;
    gamestate::run.lvno = 0;
    app::Game game(Options());
    if (!game.Boot(scene)) return state.SkipWithError(game.error().c_str());
    for (auto _ : state) {
        if (kept != Kept::All) {
            state.PauseTiming();
            if (kept == Kept::Nothing)
                engine::ForgetEverythingKept();
            else
                engine::ClearSceneCache();
            state.ResumeTiming();
        }
        game.engine().LoadScene(scene);
        game.engine().RunFrame();  // the load takes effect at the end of this frame
        game.engine().RunFrame();  // the new scene's first frame
        if (!game.engine().sceneError().empty()) return state.SkipWithError(game.engine().sceneError().c_str());
    }
}

void BM_ColdLoadMainMenu(benchmark::State& state) { Load(state, "mainmenu", Kept::Nothing); }
void BM_LoadMainMenu(benchmark::State& state) { Load(state, "mainmenu", Kept::AllButPlan); }
void BM_ReloadMainMenu(benchmark::State& state) { Load(state, "mainmenu", Kept::All); }
void BM_ColdLoadGameplay(benchmark::State& state) { Load(state, "gameplay", Kept::Nothing); }
void BM_LoadGameplay(benchmark::State& state) { Load(state, "gameplay", Kept::AllButPlan); }
void BM_ReloadGameplay(benchmark::State& state) { Load(state, "gameplay", Kept::All); }
// The loader's part of a reload: the kept plan looked up (its files' stamps checked) and the
// objects created from it with every field assigned, before any of their hooks run.
void BuildFromPlan(benchmark::State& state, const char* scene) {
    app::Game game(Options());
    if (!game.Boot(scene)) return state.SkipWithError(game.error().c_str());
    engine::Engine& e = game.engine();
    const std::string file = std::string(scene) + ".json";
    for (auto _ : state) {
        engine::SceneParseResult r = engine::ParseSceneFile(e.sceneDir(), file, "scenes/" + file, e.registry());
        if (!r.plan) return state.SkipWithError("the scene did not plan");
        std::vector<engine::GameObject*> roots = engine::InstantiatePlan(*r.plan, e);
        state.PauseTiming();
        for (engine::GameObject* o : roots) e.Destroy(o);
        e.RunFrame();
        state.ResumeTiming();
    }
}
void BM_BuildMainMenuFromPlan(benchmark::State& state) { BuildFromPlan(state, "mainmenu"); }
void BM_BuildGameplayFromPlan(benchmark::State& state) { BuildFromPlan(state, "gameplay"); }
BENCHMARK(BM_BuildMainMenuFromPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildGameplayFromPlan)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ColdLoadMainMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMainMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadMainMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdLoadGameplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGameplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadGameplay)->Unit(benchmark::kMillisecond);

}  // namespace
