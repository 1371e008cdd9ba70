#pragma once

#include <string>
#include <vector>

namespace engine {

// Files that a server or a person writes may hold numbers too large for a double (`1e999`); the
// JSON parser refuses the whole document for one of them. This replaces each such number in
// `text` (outside strings and comments) by `null`, so the document still parses and the reader
// of that one value falls back to its default. Returns the numbers replaced, as written.
std::vector<std::string> NullOutOfRangeNumbers(std::string& text);

}  // namespace engine
