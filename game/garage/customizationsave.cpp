/*
 * Converts a customizationsave to and from its JSON text. Writing puts out the three members in a
 * fixed order; reading checks nesting, syntax and member types in turn, and the first failure
 * rejects the whole text.
 */
#include "game/garage/customizationsave.h"

#include "core/json_text.h"

#include <climits>
#include <nlohmann/json.hpp>

namespace garage {

using nlohmann::ordered_json;

namespace {

void to_json(ordered_json& j, const customizationsave& r) {
    j = ordered_json::object();
    j["currentwheelindex"] = r.wheel;
    j["mirrortextsave"] = r.hasMirrorText ? r.mirrorText : std::string();
    j["noplatetextsave"] = r.hasPlateText ? r.plateText : std::string();
}

// Answers false only for a member of the wrong type; a missing one succeeds and leaves `text` and
// `present` as they were.
bool ReadText(const ordered_json& j, const char* key, std::string& text, bool& present) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    text = it->get<std::string>();
    present = true;
    return true;
}

bool from_json(const ordered_json& j, customizationsave& r) {
    if (!j.is_object()) return false;
    if (auto it = j.find("currentwheelindex"); it != j.end()) {
        if (!it->is_number_integer()) return false;
        long long v = it->get<long long>();
        // Checked as long long before narrowing, since a value such as 3000000000 does not fit a
        // 32-bit int.
        if (v < INT_MIN || v > INT_MAX) return false;
        r.wheel = static_cast<int>(v);
    }
    return ReadText(j, "mirrortextsave", r.mirrorText, r.hasMirrorText) &&
           ReadText(j, "noplatetextsave", r.plateText, r.hasPlateText);
}

}  // namespace

std::string ToJson(const customizationsave& record) {
    ordered_json j;
    to_json(j, record);
    // A text with broken UTF-8 is saved with replacement characters rather than lost.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

bool FromJson(const std::string& text, customizationsave& out) {
    if (!engine::JsonTooDeep(text).empty()) return false;
    // With exceptions switched off, bad syntax gives a discarded value, tested on the next line.
    ordered_json j = ordered_json::parse(text, nullptr, false);
    if (j.is_discarded()) return false;
    // Filled apart from `out`, because from_json may already have set some members when a later
    // one fails.
    customizationsave read;
    if (!from_json(j, read)) return false;
    out = read;
    return true;
}

}  // namespace garage
