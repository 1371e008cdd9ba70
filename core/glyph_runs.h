#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {

// Devanagari is not drawn letter by letter: its letters join into clusters (half forms, conjuncts,
// the vowel sign i before its consonants, the reph over the next syllable) whose glyphs and places
// the font's own tables decide. The words of the language files are shaped ahead of time (the
// citydrive_glyphs tool, with HarfBuzz) into runs of the font's glyphs, kept in
// lang/devanagari.glyphs. Each glyph as placed (its index, advance and offset) stands in a text
// as one private-use character from U+E000 on, which the UI font atlas draws by glyph index.
struct PlacedGlyph {
    int glyph = 0;                    // index in the font
    int advance = 0, dx = 0, dy = 0;  // font units; dy upwards
    bool operator==(const PlacedGlyph& o) const {
        return glyph == o.glyph && advance == o.advance && dx == o.dx && dy == o.dy;
    }
};

// The font the UI draws Devanagari in (Debian's fonts-lohit-deva).
constexpr const char* kDevanagariFont =
    "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

constexpr char32_t kFirstPlacedGlyph = 0xE000;
constexpr size_t kMostPlacedGlyphs = 0xF900 - 0xE000;  // the private-use area

struct GlyphRuns {
    std::string font;     // the font file, at the path the UI reads it from
    std::string fontSum;  // of the file's bytes (FileSum): the runs fit that font alone
    int unitsPerEm = 0;
    std::vector<PlacedGlyph> glyphs;  // glyphs[i] is written U+E000 + i
    // Each word shaped, and its glyphs' characters (both UTF-8).
    std::map<std::string, std::string> words;
    bool operator==(const GlyphRuns& o) const {
        return font == o.font && fontSum == o.fontSum && unitsPerEm == o.unitsPerEm &&
               glyphs == o.glyphs && words == o.words;
    }
};

// The letters that are shaped: Devanagari's block and the joiners that steer its clusters.
bool IsShapedLetter(char32_t c);
// The runs of shaped letters in `utf8`, in order.
std::vector<std::string> ShapedWords(const std::string& utf8);
// `utf8` as it is drawn: each word of `runs` (when given) as its glyphs; any other Devanagari
// word with its vowel sign i moved before its consonants, the best the letters alone can do.
std::string DrawnText(const GlyphRuns* runs, const std::string& utf8);
// The words to shape from every language file of `dir`: their texts, forms and names.
std::vector<std::string> WordsOfLanguageFiles(const std::string& dir);

// The file's form: {"font", "fontSum", "unitsPerEm", "glyphs": [[glyph, advance, dx, dy]...],
// "words": {"word": [glyph numbers]}}. False, with the reason, for anything else.
bool ParseGlyphRuns(const std::string& json, GlyphRuns& out, std::string& error);
std::string WriteGlyphRuns(const GlyphRuns& runs);
// A checksum of a file's bytes (64-bit FNV-1a, in hex); empty when it cannot be read.
std::string FileSum(const std::string& path);

}  // namespace engine
