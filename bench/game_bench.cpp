// Whole-game figures: a main menu frame, headless.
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

}  // namespace
