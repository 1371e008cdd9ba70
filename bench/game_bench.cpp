// Whole-game figures: a main menu frame and a main menu load, headless.
#include <benchmark/benchmark.h>

#include "app/game.h"

namespace {

app::GameOptions BenchOptions() {
    app::GameOptions o;
    o.memoryStore = true;  // the figures are the game's, not the disk's
    return o;
}

void BM_MainMenuFrame(benchmark::State& state) {
    app::Game game(BenchOptions());
    if (!game.Boot("mainmenu")) {
        state.SkipWithError(game.error().c_str());
        return;
    }
    game.engine().RunFrame();
    for (auto _ : state) game.engine().RunFrame();
}
BENCHMARK(BM_MainMenuFrame);

// From the load request to the end of the first frame of the new scene.
void BM_LoadMainMenu(benchmark::State& state) {
    app::Game game(BenchOptions());
    if (!game.Boot("mainmenu")) {
        state.SkipWithError(game.error().c_str());
        return;
    }
    for (auto _ : state) {
        game.engine().LoadScene("mainmenu");
        game.engine().RunFrame();  // the load takes effect at the end of this frame
        game.engine().RunFrame();  // the new scene's first frame
    }
}
BENCHMARK(BM_LoadMainMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
