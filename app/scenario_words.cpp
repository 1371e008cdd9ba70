/*
 * Turns a scenario line into tokens and reads the numbers in them. Tokenize records which words
 * were quoted, because the runner gives a quoted word a different meaning. ParseNumber and
 * ParseInt do the strict reading and write their output only on success. ParseFloat builds on
 * ParseNumber, and Num, Flt and Int turn a failed reading into 0.
 */
#include "app/scenario_detail.h"

// Reading a scenario line: its words, and the numbers in them.
namespace app::scenario_detail {

bool Tokenize(const std::string& line, std::vector<ScenarioToken>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Starts a comment only where a word could begin, so a#b stays one word.
        if (c == '#') break;
        if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash keeps the next character as it is: \" gives a quote, and \n gives
                // the letter n.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    text += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                text += line[i++];
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
            out.push_back({text, true});
            continue;
        }
        // Runs to the next blank, so a quote or # inside the word is plain text.
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        out.push_back({word, false});
    }
    return true;
}

// The one reading of numbers for every command: the whole word is the number (no stray byte,
// NUL included), and it is finite.
bool ParseNumber(const std::string& s, double& out) {
    // strtod would skip leading blanks, and c_str() would appear to end at an embedded NUL, so
    // both are refused beforehand.
    if (s.empty() || s.find('\0') != std::string::npos || std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A number that also fits a float field.
bool ParseFloat(const std::string& s, float& out) {
    double v;
    // The range is tested before the cast; 1e39 is a finite double but too large for a float.
    if (!ParseNumber(s, v) || std::fabs(v) > FLT_MAX) return false;
    out = static_cast<float>(v);
    return true;
}

bool ParseInt(const std::string& s, int& out) {
    if (s.empty() || s.find('\0') != std::string::npos || std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // ERANGE catches what overflows long long, the limits what overflows int.
    if (end != s.c_str() + s.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool IsNumber(const std::string& s) {
    double v;
    return ParseNumber(s, v);
}

bool IsFloat(const std::string& s) {
    float v;
    return ParseFloat(s, v);
}

bool IsInt(const std::string& s) {
    int v;
    return ParseInt(s, v);
}

bool InRange(const std::string& s, double lo, double hi) {
    double v;
    return ParseNumber(s, v) && v >= lo && v <= hi;
}

// Values of words the parser has already checked.
double Num(const ScenarioCommand& c, size_t i) {
    double v = 0;
    ParseNumber(c.Word(i), v);
    return v;
}
float Flt(const ScenarioCommand& c, size_t i) {
    float v = 0;
    ParseFloat(c.Word(i), v);
    return v;
}
int Int(const ScenarioCommand& c, size_t i) {
    int v = 0;
    ParseInt(c.Word(i), v);
    return v;
}

bool IsBoolWord(const std::string& s) { return s == "true" || s == "false"; }

}  // namespace app::scenario_detail
