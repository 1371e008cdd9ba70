/*
 * Turns words into positioned glyphs with HarfBuzz, using one font loaded from a path. Both public
 * functions load the font into a local Face, test ok() before shaping and release it on return.
 * ShapeWords also gives equal placements one shared number and stores each word as a UTF-8 string
 * of characters counted up from kFirstPlacedGlyph.
 */
#include "shaper.h"

#include <hb.h>

#include <map>
#include <tuple>

#include "core/strings.h"

namespace render {

namespace {

// Owns its three HarfBuzz handles. Copying is deleted because a second owner would destroy the
// same handles again.
struct Face {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    explicit Face(const std::string& path) {
        blob = hb_blob_create_from_file_or_fail(path.c_str());
        if (!blob) return;
        face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        // With the scale equal to the units per em, advances and offsets come out in the font's
        // own units.
        int upem = static_cast<int>(hb_face_get_upem(face));
        hb_font_set_scale(font, upem, upem);
    }
    ~Face() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
        if (blob) hb_blob_destroy(blob);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    // A failed load leaves blob null, which ends the test before face is used. HarfBuzz makes an
    // empty face from data that is no font, so the glyph count rejects that case.
    bool ok() const { return blob && hb_face_get_glyph_count(face) > 0; }

    std::vector<engine::PlacedGlyph> Shape(const std::string& word) const {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, word.c_str(), static_cast<int>(word.size()), 0,
                           static_cast<int>(word.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_DEVANAGARI);
        hb_buffer_set_language(buffer, hb_language_from_string("hi", -1));
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        // After hb_shape, codepoint holds a glyph index, not a Unicode value. Both arrays belong
        // to the buffer, so they are copied out before it is destroyed.
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        std::vector<engine::PlacedGlyph> out;
        for (unsigned i = 0; i < count; ++i)
            out.push_back({static_cast<int>(info[i].codepoint), pos[i].x_advance, pos[i].x_offset,
                           pos[i].y_offset});
        hb_buffer_destroy(buffer);
        return out;
    }
};

}  // namespace

std::vector<engine::PlacedGlyph> ShapeWord(const std::string& fontPath, const std::string& word) {
    Face face(fontPath);
    return face.ok() ? face.Shape(word) : std::vector<engine::PlacedGlyph>{};
}

bool ShapeWords(const std::string& fontPath, const std::vector<std::string>& words,
                engine::GlyphRuns& runs, std::string& error) {
    Face face(fontPath);
    if (!face.ok()) {
        error = fontPath + ": not a font that can be read";
        return false;
    }
    runs = engine::GlyphRuns{};
    runs.font = fontPath;
    runs.fontSum = engine::FileSum(fontPath);
    runs.unitsPerEm = static_cast<int>(hb_face_get_upem(face.face));
    // Keyed by the whole placement, so one glyph at two offsets gets two numbers. The third
    // distinct placement is number 2 and is written as kFirstPlacedGlyph + 2.
    std::map<std::tuple<int, int, int, int>, size_t> numbers;
    for (const std::string& word : words) {
        std::vector<char32_t> drawn;
        for (const engine::PlacedGlyph& g : face.Shape(word)) {
            auto key = std::make_tuple(g.glyph, g.advance, g.dx, g.dy);
            auto it = numbers.find(key);
            if (it == numbers.end()) {
                // Only a new placement can fail here; on failure runs keeps the words finished so
                // far.
                if (runs.glyphs.size() >= engine::kMostPlacedGlyphs) {
                    error = "more glyphs than private-use characters";
                    return false;
                }
                // The size is read before push_back, so the number equals the index g is about to
                // take.
                it = numbers.emplace(key, runs.glyphs.size()).first;
                runs.glyphs.push_back(g);
            }
            drawn.push_back(engine::kFirstPlacedGlyph + static_cast<char32_t>(it->second));
        }
        runs.words[word] = engine::EncodeUtf8(drawn);
    }
    return true;
}

}  // namespace render
