/*
 * Works on JSON around the parser: two scanners go over raw text before it is parsed, and a
 * printer shortens parsed values for messages. The scanners do not validate; they step over
 * strings and comments whole, so that brackets and digits inside them do not count, and leave
 * malformed text for the parser to refuse. JsonTooDeep keeps its own stack of levels instead of
 * recursing, so deep input cannot exhaust the call stack. The printer does recurse, but stops at a
 * fixed depth and soon after its length limit.
 */
#include "json_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace engine {

namespace {

// The end of the string that opens at text[i] (one past its closing quote).
size_t StringEnd(const std::string& text, size_t i) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // That step of two can pass the end of an unclosed string, hence the cap at the text's size.
    size_t j = i + 1;
    while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
    return j < text.size() ? j + 1 : text.size();
}

template <class Json>
void Preview(const Json& v, std::string& out, size_t max, int depth) {
    // Output longer than `max` is the sign that PreviewOf must cut. What is appended after that
    // point, such as closing brackets, falls beyond the cut.
    if (out.size() > max) return;
    if (depth > 8 && (v.is_object() || v.is_array())) {
        out += v.is_object() ? "{…}" : "[…]";
        return;
    }
    if (v.is_object() || v.is_array()) {
        const bool object = v.is_object();
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (out.size() > max) break;
            if (!first) out += ", ";
            first = false;
            if (object) {
                // The key is wrapped as a JSON value so that it gets the same quotes, escapes and
                // shortening as a string.
                Preview(Json(it.key()), out, max, depth + 1);
                out += ": ";
            }
            Preview(*it, out, max, depth + 1);
        }
        out += object ? '}' : ']';
    } else if (v.is_string()) {
        const std::string& s = v.template get_ref<const std::string&>();
        // Copies no more of a long string than can show, yet enough to pass `max` and trigger the
        // cut: with max 80 and 70 bytes written, room is 11. The cut may split a character, and
        // the replace handler keeps dump from throwing on it.
        const size_t room = max + 1 > out.size() ? max + 1 - out.size() : 1;
        out += Json(s.size() > room ? s.substr(0, room) : s)
                   .dump(-1, ' ', false, Json::error_handler_t::replace);
    } else {
        out += v.dump();
    }
}

template <class Json>
std::string PreviewOf(const Json& v, size_t max) {
    std::string out;
    Preview(v, out, max, 0);
    if (out.size() > max) {
        // Cut on a character boundary of UTF-8.
        size_t cut = max;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80) --cut;
        out.resize(cut);
        out += "…";
    }
    return out;
}

}  // namespace

std::string JsonPreview(const nlohmann::json& v, size_t max) { return PreviewOf(v, max); }
std::string JsonPreview(const nlohmann::ordered_json& v, size_t max) { return PreviewOf(v, max); }

std::string JsonTooDeep(const std::string& text, int limit) {
    struct Level {
        bool array;
        long index;
        std::string key;
    };
    // One entry for each open bracket, holding the position inside it: an element index or the
    // latest key. Together they spell the path for the message.
    std::vector<Level> stack;
    bool expectKey = false;
    int line = 1;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '"') {
            const size_t end = StringEnd(text, i);
            // A string is a key just after '{' or after a comma in an object; otherwise it is a
            // value and leaves the path alone.
            if (expectKey && !stack.empty() && !stack.back().array) {
                stack.back().key = text.substr(i + 1, std::min<size_t>(end - i - 2, 24));
                expectKey = false;
            }
            // One short of the end, because the loop's own step adds the last one.
            i = end - 1;
        } else if (c == '/' && i + 1 < n && (text[i + 1] == '/' || text[i + 1] == '*')) {
            const bool toLineEnd = text[i + 1] == '/';
            // A line comment ends before its newline, which the main loop then counts; newlines
            // inside a block comment are counted here.
            size_t end = toLineEnd ? text.find('\n', i + 2) : text.find("*/", i + 2);
            end = end == std::string::npos ? n : end + (toLineEnd ? 0 : 2);
            for (size_t k = i; k < end; ++k) line += text[k] == '\n';
            i = end - 1;
        } else if (c == '{' || c == '[') {
            // Tested before the push, so exactly `limit` levels pass. With limit 2, {"a":[0,[1]]}
            // is refused at the inner bracket, with the path /a/1.
            if (static_cast<int>(stack.size()) >= limit) {
                std::string path;
                for (const Level& l : stack) {
                    path += "/" + (l.array ? std::to_string(l.index) : l.key);
                    if (path.size() > 60) {
                        path += "/…";
                        break;
                    }
                }
                return "nested deeper than " + std::to_string(limit) + " levels at " +
                       (path.empty() ? "/" : path) + " (line " + std::to_string(line) + ")";
            }
            stack.push_back({c == '[', 0, ""});
            expectKey = c == '{';
        } else if (c == '}' || c == ']') {
            // A stray closing bracket finds the stack empty and is ignored.
            if (!stack.empty()) stack.pop_back();
            expectKey = false;
        } else if (c == ',' && !stack.empty()) {
            // Commas count the elements, so the index is that of the element about to start, from
            // 0.
            if (stack.back().array) ++stack.back().index;
            else expectKey = true;
        }
    }
    return "";
}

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
            // strtod returns infinity on overflow, so 1e999 and -1e999 become null, while 1e-999
            // shrinks towards zero and stays as written.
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
    // Without a replacement the caller's text is left untouched.
    if (!replaced.empty()) text.swap(out);
    return replaced;
}

}  // namespace engine
