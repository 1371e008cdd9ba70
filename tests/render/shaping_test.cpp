#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/glyph_runs.h"
#include "core/strings.h"
#include "servers/render/shaper.h"
#include "servers/render/ui.h"

namespace {

const std::string kLangDir = std::string(CITYDRIVE_SOURCE_DIR) + "/lang";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The committed glyph runs are what HarfBuzz makes of the language files today: a Hindi text
// changed without running the tool would be drawn from stale glyphs.
TEST(DevanagariGlyphs, TheShippedRunsAreUpToDateWithTheLanguageFiles) {
    engine::GlyphRuns fresh, shipped;
    std::string error;
    ASSERT_TRUE(render::ShapeWords(engine::kDevanagariFont, engine::WordsOfLanguageFiles(kLangDir),
                                   fresh, error))
        << error;
    ASSERT_TRUE(
        engine::ParseGlyphRuns(ReadText(kLangDir + "/" + engine::kGlyphRunsFile), shipped, error))
        << error;
    EXPECT_TRUE(fresh == shipped)
        << "lang/" << engine::kGlyphRunsFile
        << " is out of date with lang/*.json: run ./build/app/citydrive_glyphs";
}

// A glyph as a token, and any other character as another, to compare runs.
std::vector<std::string> Tokens(const std::vector<engine::PlacedGlyph>& glyphs) {
    std::vector<std::string> out;
    for (const engine::PlacedGlyph& g : glyphs)
        out.push_back("glyph " + std::to_string(g.glyph) + " +" + std::to_string(g.advance) + " (" +
                      std::to_string(g.dx) + "," + std::to_string(g.dy) + ")");
    return out;
}

// Hindi texts as the player gets them: each word the glyph run HarfBuzz gives for it (the vowel
// sign i before its consonants, the reph over the next syllable, conjuncts without their virama),
// the numbers as they are, and the painter's line as wide as HarfBuzz's advances.
TEST(DevanagariGlyphs, HindiTextsAreDrawnAsHarfBuzzShapesThem) {
    engine::Strings strings;
    std::vector<std::string> problems;
    strings.LoadFolder(kLangDir, problems);
    ASSERT_TRUE(problems.empty()) << problems.front();
    ASSERT_TRUE(strings.glyphRuns());
    ASSERT_TRUE(strings.Choose("hi"));
    const engine::GlyphRuns& runs = *strings.glyphRuns();
    nlohmann::json hindi = nlohmann::json::parse(ReadText(kLangDir + "/hi.json"));
    ImGui::CreateContext();
    render::UiPainter painter;
    painter.LoadFonts("", strings.Characters("hi"), &runs);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    struct Case {
        const char* english;  // shown as
        const char* key;      // its entry
        const char* numbers;  // the entry with its numbers in
    } cases[] = {
        {"PARKING", "PARKING", nullptr},  // पार्किंग: reph over कि, i-sign before क
        {"SPORT", "SPORT", nullptr},  // स्पोर्ट: the conjunct स्प, a reph
        {"SETTINGS", "SETTINGS", nullptr},  // सेटिंग्स: i-sign before ट, the conjunct ग्स
        {"NEW BEST 0:41", "NEW BEST {n}:{n}", "0:41"},  // रिकॉर्ड with numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        std::string written = hindi["texts"][c.key].get<std::string>();
        if (c.numbers) written.replace(written.find("{n}:{n}"), 7, c.numbers);
        // What HarfBuzz gives, word by word, and what lies between the words.
        std::vector<std::string> expected;
        float width = 0;
        const float pixels = 40;
        int devanagariWords = 0;
        size_t letters = 0, glyphs = 0;
        std::vector<char32_t> word;
        auto flush = [&] {
            if (word.empty()) return;
            std::vector<engine::PlacedGlyph> g =
                render::ShapeWord(engine::kDevanagariFont, engine::EncodeUtf8(word));
            letters += word.size();
            glyphs += g.size();
            for (const std::string& t : Tokens(g)) expected.push_back(t);
            ++devanagariWords;
            word.clear();
        };
        for (char32_t ch : engine::DecodeUtf8(written)) {
            if (engine::IsShapedLetter(ch)) {
                word.push_back(ch);
                continue;
            }
            flush();
            expected.push_back("U+" + std::to_string(ch));
        }
        flush();
        EXPECT_GE(devanagariWords, 1);
        EXPECT_LT(glyphs, letters) << "a reph or a conjunct joins letters into fewer glyphs";

        const std::string& shown = strings.Translate(c.english);
        std::vector<engine::PlacedGlyph> drawn;
        std::vector<std::string> got;
        for (char32_t ch : engine::DecodeUtf8(shown)) {
            if (ch >= engine::kFirstPlacedGlyph &&
                ch - engine::kFirstPlacedGlyph < runs.glyphs.size()) {
                const engine::PlacedGlyph& g = runs.glyphs[ch - engine::kFirstPlacedGlyph];
                got.push_back(Tokens({g}).front());
                drawn.push_back(g);
                EXPECT_TRUE(painter.HasGlyph(ch)) << "baked into the atlas";
            } else {
                got.push_back("U+" + std::to_string(ch));
            }
        }
        EXPECT_EQ(got, expected);
        if (!c.numbers) {
            // Lohit's glyphs are merged at kDevanagariScale of the size: pixels per unit below.
            for (const engine::PlacedGlyph& g : drawn) width += static_cast<float>(g.advance);
            float perUnit = painter.LayoutText(shown, pixels, 0).width / width;
            for (const char* other : {"GARAGE", "PLAY"}) {
                const std::string& t = strings.Translate(other);
                float units = 0;
                for (char32_t ch : engine::DecodeUtf8(t))
                    units +=
                        static_cast<float>(runs.glyphs[ch - engine::kFirstPlacedGlyph].advance);
                EXPECT_NEAR(painter.LayoutText(t, pixels, 0).width, units * perUnit, 0.5f) << other;
            }
        }
    }
    ImGui::DestroyContext();
}

}  // namespace
