#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace engine {

// No file the game reads nests arrays and objects deeper than this; a deeper one is refused before
// it is parsed, so nothing that walks a document (a message quoting a value) can run out of stack.
constexpr int kMaxJsonDepth = 64;

// Where `text` nests deeper than `limit`, as a message: "nested deeper than 64 levels at
// /objects/0/fields/hp/0/0/… (line 3)". Empty when it does not. Strings and comments are skipped.
std::string JsonTooDeep(const std::string& text, int limit = kMaxJsonDepth);

// `v` as JSON text for a message, cut to about `max` characters ("…" marks the cut).
std::string JsonPreview(const nlohmann::json& v, size_t max = 80);
std::string JsonPreview(const nlohmann::ordered_json& v, size_t max = 80);

// Files that a server or a person writes may hold numbers too large for a double (`1e999`); the
// JSON parser refuses the whole document for one of them. This replaces each such number in
// `text` (outside strings and comments) by `null`, so the document still parses and the reader
// of that one value falls back to its default. Returns the numbers replaced, as written.
std::vector<std::string> NullOutOfRangeNumbers(std::string& text);

}  // namespace engine
