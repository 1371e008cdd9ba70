// citydrive_glyphs [LANG_DIR]: shapes every Devanagari word of the language files with HarfBuzz
// and writes the glyph runs the game draws them with (LANG_DIR/devanagari.glyphs). Run it after
// changing a Hindi text; a unit test fails while the file is out of date.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/game.h"
#include "core/glyph_runs.h"
#include "core/strings.h"
#include "servers/render/shaper.h"

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : app::DefaultLangDir();
    engine::GlyphRuns runs;
    std::string error;
    if (!render::ShapeWords(engine::kDevanagariFont, engine::WordsOfLanguageFiles(dir), runs,
                            error)) {
        std::fprintf(stderr, "citydrive_glyphs: %s\n", error.c_str());
        return 1;
    }
    std::string path = dir + "/" + engine::kGlyphRunsFile;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << engine::WriteGlyphRuns(runs);
    if (!out.flush()) {
        std::fprintf(stderr, "citydrive_glyphs: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu words, %zu glyphs\n", path.c_str(), runs.words.size(), runs.glyphs.size());
    return 0;
}
