#pragma once

#include <string>
#include <vector>

#include "core/glyph_runs.h"

namespace render {

// Shapes each word with HarfBuzz in the font at `fontPath` (Devanagari, Hindi) into `runs`: the
// glyphs as placed, numbered in order of first use, and each word's run of them. Only the
// programs that make lang/devanagari.glyphs and check it link this; the game reads the file.
bool ShapeWords(const std::string& fontPath, const std::vector<std::string>& words,
                engine::GlyphRuns& runs, std::string& error);

// One word's glyphs as HarfBuzz places them, in the font's units.
std::vector<engine::PlacedGlyph> ShapeWord(const std::string& fontPath, const std::string& word);

}  // namespace render
