/*
 * Turns Devanagari words into the private-use characters that stand for placed glyphs, and reads
 * and writes the table that maps one to the other. WordsOfLanguageFiles gathers the words to
 * shape, WriteGlyphRuns stores the shaped result, ParseGlyphRuns loads it again, and DrawnText
 * swaps the words in a text for their glyphs. Gathering and drawing both split text with
 * IsShapedLetter, so a word is looked up in the same form in which it was collected. Changing that
 * test changes the keys, and stored runs would then no longer be found.
 */
#include "glyph_runs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "strings.h"

namespace engine {

bool IsShapedLetter(char32_t c) {
    // The joiners U+200C and U+200D count as letters, so they stay inside a word and form part of
    // its key; the last range is Devanagari Extended.
    return (c >= 0x0900 && c <= 0x097F) || c == 0x200C || c == 0x200D ||
           (c >= 0xA8E0 && c <= 0xA8FF);
}

std::vector<std::string> ShapedWords(const std::string& utf8) {
    std::vector<std::string> words;
    std::vector<char32_t> word;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (IsShapedLetter(c)) {
            word.push_back(c);
            continue;
        }
        if (!word.empty()) words.push_back(EncodeUtf8(word));
        word.clear();
    }
    // A word that runs to the end of the text has no following character to close it.
    if (!word.empty()) words.push_back(EncodeUtf8(word));
    return words;
}

std::string DrawnText(const GlyphRuns* runs, const std::string& utf8) {
    std::vector<char32_t> in = DecodeUtf8(utf8), out, word;
    out.reserve(in.size());
    // Ends the current word and appends its drawn form; with no word open it does nothing, so two
    // spaces in a row are harmless. A missing table and a word absent from it take the same
    // fallback.
    auto flush = [&] {
        if (word.empty()) return;
        const std::string* glyphs = nullptr;
        if (runs) {
            auto it = runs->words.find(EncodeUtf8(word));
            if (it != runs->words.end()) glyphs = &it->second;
        }
        if (glyphs) {
            for (char32_t g : DecodeUtf8(*glyphs)) out.push_back(g);
        } else {
            for (char32_t c : DecodeUtf8(ReorderDevanagari(EncodeUtf8(word)))) out.push_back(c);
        }
        word.clear();
    };
    for (char32_t c : in) {
        if (IsShapedLetter(c)) {
            word.push_back(c);
            continue;
        }
        // The word goes out before the character that ended it, which keeps the text's order.
        flush();
        out.push_back(c);
    }
    flush();
    return EncodeUtf8(out);
}

std::vector<std::string> WordsOfLanguageFiles(const std::string& dir) {
    namespace fs = std::filesystem;
    // The set drops repeated words and sorts them, so the result does not depend on the order in
    // which the directory lists its files.
    std::set<std::string> words;
    // A std::function, because the lambda calls itself for nested values. Iterating an object
    // yields its values, so keys are not collected.
    std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& v) {
        if (v.is_string()) {
            for (std::string& w : ShapedWords(v.get<std::string>())) words.insert(std::move(w));
        } else if (v.is_object() || v.is_array()) {
            for (const auto& item : v) collect(item);
        }
    };
    std::error_code ec;
    // The error_code forms do not throw on a directory error: a folder that cannot be opened gives
    // an empty list, and an error midway ends the walk with the words found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions off, a malformed file comes back as discarded and is skipped, leaving
        // the other files' words intact.
        nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) continue;
        if (doc.contains("name")) collect(doc["name"]);
        if (doc.contains("texts")) collect(doc["texts"]);
    }
    return {words.begin(), words.end()};
}

bool ParseGlyphRuns(const std::string& json, GlyphRuns& out, std::string& error) {
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // Filled apart and moved into `out` at the very end, so a failed parse leaves the caller's
    // runs as they were.
    GlyphRuns runs;
    auto text = [&](const char* key, std::string& to) {
        if (!doc.contains(key) || !doc[key].is_string()) return false;
        to = doc[key].get<std::string>();
        return true;
    };
    if (!text("font", runs.font) || !text("fontSum", runs.fontSum)) {
        error = "no \"font\" and \"fontSum\"";
        return false;
    }
    if (!doc.contains("unitsPerEm") || !doc["unitsPerEm"].is_number_integer() ||
        doc["unitsPerEm"].get<int>() <= 0) {
        error = "no \"unitsPerEm\"";
        return false;
    }
    runs.unitsPerEm = doc["unitsPerEm"].get<int>();
    // The limit is 0xF900 - 0xE000 = 6400, so the last glyph's character is at most U+F8FF.
    if (!doc.contains("glyphs") || !doc["glyphs"].is_array() ||
        doc["glyphs"].size() > kMostPlacedGlyphs) {
        error = "no \"glyphs\" list (of at most " + std::to_string(kMostPlacedGlyphs) + ")";
        return false;
    }
    for (const auto& g : doc["glyphs"]) {
        bool ok = g.is_array() && g.size() == 4;
        // `ok` guards the indexing: an entry that is not an array of four is not read any further.
        for (size_t i = 0; ok && i < 4; ++i) ok = g[i].is_number_integer();
        if (!ok || g[0].get<long>() < 0 || g[0].get<long>() > 0xFFFF) {
            error = "a glyph is not [index, advance, dx, dy]";
            return false;
        }
        runs.glyphs.push_back({g[0].get<int>(), g[1].get<int>(), g[2].get<int>(), g[3].get<int>()});
    }
    if (!doc.contains("words") || !doc["words"].is_object()) {
        error = "no \"words\" object";
        return false;
    }
    for (auto it = doc["words"].begin(); it != doc["words"].end(); ++it) {
        if (!it.value().is_array()) {
            error = "\"" + it.key() + "\": not a list of glyphs";
            return false;
        }
        std::vector<char32_t> drawn;
        for (const auto& n : it.value()) {
            // Checked against the glyph list read above, so the glyphs must be parsed before the
            // words. With 3 glyphs, 0 to 2 pass and 3 is refused.
            if (!n.is_number_integer() || n.get<long>() < 0 ||
                n.get<long>() >= static_cast<long>(runs.glyphs.size())) {
                error = "\"" + it.key() + "\": a glyph number out of the list";
                return false;
            }
            drawn.push_back(kFirstPlacedGlyph + n.get<char32_t>());
        }
        runs.words[it.key()] = EncodeUtf8(drawn);
    }
    out = std::move(runs);
    return true;
}

std::string WriteGlyphRuns(const GlyphRuns& runs) {
    // One glyph and one word a line, so a change to the texts reads as a short diff.
    std::ostringstream s;
    // Strings go through the JSON library for their quotes and escapes; the layout around them is
    // written by hand.
    s << "{\n  \"font\": " << nlohmann::json(runs.font).dump()
      << ",\n  \"fontSum\": " << nlohmann::json(runs.fontSum).dump()
      << ",\n  \"unitsPerEm\": " << runs.unitsPerEm << ",\n  \"glyphs\": [";
    for (size_t i = 0; i < runs.glyphs.size(); ++i) {
        const PlacedGlyph& g = runs.glyphs[i];
        s << (i ? ",\n    [" : "\n    [") << g.glyph << ", " << g.advance << ", " << g.dx << ", "
          << g.dy << "]";
    }
    s << "\n  ],\n  \"words\": {";
    bool first = true;
    for (const auto& [word, drawn] : runs.words) {
        s << (first ? "\n    " : ",\n    ") << nlohmann::json(word).dump() << ": [";
        first = false;
        bool firstGlyph = true;
        for (char32_t c : DecodeUtf8(drawn)) {
            // The inverse of the parser's sum: U+E005 is written as 5. The subtraction also yields
            // a plain integer, which the stream prints as a number.
            s << (firstGlyph ? "" : ", ") << (c - kFirstPlacedGlyph);
            firstGlyph = false;
        }
        s << "]";
    }
    s << "\n  }\n}\n";
    return s.str();
}

std::string FileSum(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    unsigned long long h = 0xcbf29ce484222325ull;
    char buffer[8192];
    // The last read usually falls short and fails, yet gcount still tells how many bytes came: a
    // file of 10000 bytes gives 8192, then 1808, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            // The cast keeps a byte above 0x7F from being sign-extended into the upper bits of the
            // hash, which would make the sum depend on whether char is signed.
            h ^= static_cast<unsigned char>(buffer[i]);
            h *= 0x100000001b3ull;
        }
    }
    // Sixteen digits and the closing zero. An empty file yields the starting value in hex, so it
    // differs from the empty string of an unreadable one.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", h);
    return hex;
}

}  // namespace engine
