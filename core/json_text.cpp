#include "json_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

std::vector<std::string> NullOutOfRangeNumbers(std::string& text) {
    std::vector<std::string> replaced;
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '"') {  // a string, with its escapes, copied as it is
            size_t j = i + 1;
            while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            j = j < n ? j + 1 : n;
            out.append(text, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && (text[i + 1] == '/' || text[i + 1] == '*')) {
            const bool line = text[i + 1] == '/';
            size_t j = line ? text.find('\n', i + 2) : text.find("*/", i + 2);
            j = j == std::string::npos ? n : j + (line ? 0 : 2);
            out.append(text, i, j - i);
            i = j;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t j = i + 1;
            while (j < n && (std::strchr("0123456789+-.eE", text[j]) != nullptr)) ++j;
            const std::string number = text.substr(i, j - i);
            const double value = std::strtod(number.c_str(), nullptr);
            if (std::isinf(value)) {
                replaced.push_back(number);
                out += "null";
            } else {
                out += number;
            }
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    if (!replaced.empty()) text.swap(out);
    return replaced;
}

}  // namespace engine
