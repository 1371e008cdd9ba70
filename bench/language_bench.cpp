#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "core/strings.h"
#include "servers/render/ui.h"

namespace {

engine::Strings& Shipped() {
    static engine::Strings strings = [] {
        engine::Strings s;
        std::vector<std::string> problems;
        s.LoadFolder(app::DefaultLangDir(), problems);
        return s;
    }();
    return strings;
}

// The UI font atlas a language needs (Latin-1 and the letters of its texts, at every size): its
// pixels, as the window holds them until they are on the GPU, and its glyphs. "latin1": Latin-1
// alone, as the window had it before it read any language.
void BM_FontAtlas(benchmark::State& state, const char* code) {
    ImGui::CreateContext();
    std::vector<char32_t> characters;
    if (std::string(code) != "latin1") characters = Shipped().Characters(code);
    long bytes = 0, glyphs = 0;
    for (auto _ : state) {
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        render::UiPainter painter;
        painter.LoadFonts("", characters, Shipped().glyphRuns());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        bytes = static_cast<long>(w) * h;
        glyphs = 0;
        for (ImFont* f : io.Fonts->Fonts) glyphs += f->Glyphs.Size;
    }
    state.counters["atlas_bytes"] = static_cast<double>(bytes);
    state.counters["glyphs"] = static_cast<double>(glyphs);
    ImGui::DestroyContext();
}
BENCHMARK_CAPTURE(BM_FontAtlas, latin1, "latin1")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FontAtlas, en, "en")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FontAtlas, de, "de")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FontAtlas, tr, "tr")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FontAtlas, ru, "ru")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FontAtlas, hi, "hi")->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame's texts of the driving screen as the player reads them: the entries looked up, the
// numbers that change every frame (speed, distance, countdown) formatted anew.
void BM_TranslateDrivingScreen(benchmark::State& state) {
    engine::Strings& s = Shipped();
    s.Choose("de");
    int frame = 0;
    size_t length = 0;
    for (auto _ : state) {
        ++frame;
        std::string speed = std::to_string(frame % 180) + " km/h";
        std::string distance = std::to_string(1000 - frame % 1000) + " m";
        std::string clock = "00:" + std::to_string(10 + frame % 50);
        for (const std::string* t : {&speed, &distance, &clock}) length += s.Translate(*t).size();
        for (const char* t : {"II", "GAS", "BRAKE", "GET OUT", "12345"})
            length += s.Translate(t).size();
    }
    benchmark::DoNotOptimize(length);
    s.Choose("en");
}
BENCHMARK(BM_TranslateDrivingScreen);

}  // namespace
