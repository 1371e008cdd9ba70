/*
 * Turns a JSON document into a Tuning, driven by the table kEntries, which ties a group and a name
 * to a member and its range. LoadTuning fetches the text and hands it to ReadTuning, which starts
 * from the built-in defaults and overwrites one member for each accepted entry, so a failure at
 * any point still leaves a usable result. Tuned answers the tuning in force, and NextLevelNumber
 * goes through it too. A new number needs both a member in Tuning and a row in the table.
 */
#include "game/gamestate/tuning.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/engine.h"
#include "core/json_text.h"

namespace gamestate {

namespace {

// Each entry of the file: where it sits, the member it sets and the values it may take.
struct Entry {
    const char* group;
    const char* name;
    // A pointer to member lets one loop set whichever int the row names; a member of another type
    // would not fit the table.
    int Tuning::*member;
    int lowest, highest;
};

// Well below the largest 32-bit int (2147483647), so an accepted amount fits the int member it is
// cast to.
constexpr int kMostCoins = 100000000;

constexpr Entry kEntries[] = {
    {"rewards", "video", &Tuning::videoReward, 0, kMostCoins},
    {"rewards", "level", &Tuning::levelReward, 0, kMostCoins},
    {"rewards", "goldMedal", &Tuning::goldMedalPay, 0, kMostCoins},
    {"rewards", "silverMedal", &Tuning::silverMedalPay, 0, kMostCoins},
    {"rewards", "bronzeMedal", &Tuning::bronzeMedalPay, 0, kMostCoins},
    {"rewards", "testCoins", &Tuning::testCoins, 0, kMostCoins},
    {"prices", "blackBody", &Tuning::blackBodyPrice, 0, kMostCoins},
    {"prices", "nardoBody", &Tuning::nardoBodyPrice, 0, kMostCoins},
    {"levels", "count", &Tuning::levelCount, 1, 1000},
};

// Linear search for an exact, case-sensitive match of both parts; null when no row has them.
const Entry* FindEntry(const std::string& group, const std::string& name) {
    for (const Entry& e : kEntries)
        if (group == e.group && name == e.name) return &e;
    return nullptr;
}

// Lets ReadTuning report a misspelt group once instead of once for each entry inside it.
bool KnownGroup(const std::string& group) {
    for (const Entry& e : kEntries)
        if (group == e.group) return true;
    return false;
}

}  // namespace

Tuning ReadTuning(const std::string& input, const std::string& source, std::vector<std::string>& warnings) {
    Tuning t;
    std::string text = input;
    const std::string defaults = "; the built-in numbers are used";
    for (const std::string& number : engine::NullOutOfRangeNumbers(text))
        warnings.push_back(source + ": the number " + number.substr(0, 40) + " is out of range");
    // Checked before parsing, so that text nested too deeply does not reach the parser.
    if (std::string deep = engine::JsonTooDeep(text); !deep.empty()) {
        warnings.push_back(source + " is " + deep + defaults);
        return t;
    }
    nlohmann::json doc;
    try {
        // The two flags make parse errors throw, to be caught below, and let the file contain
        // comments.
        doc = nlohmann::json::parse(text, nullptr, true, true);
    } catch (const nlohmann::json::exception& e) {
        warnings.push_back(source + " is not valid JSON (" + e.what() + ")" + defaults);
        return t;
    }
    if (!doc.is_object()) {
        warnings.push_back(source + " must hold a JSON object, not " + std::string(doc.type_name()) + defaults);
        return t;
    }
    for (auto group = doc.begin(); group != doc.end(); ++group) {
        if (!KnownGroup(group.key())) {
            warnings.push_back(source + ": unknown entry \"" + group.key() + "\" is ignored");
            continue;
        }
        if (!group.value().is_object()) {
            warnings.push_back(source + ": \"" + group.key() + "\" must be an object of numbers; its defaults are used");
            continue;
        }
        for (auto item = group.value().begin(); item != group.value().end(); ++item) {
            const std::string where = "\"" + group.key() + "." + item.key() + "\"";
            const Entry* entry = FindEntry(group.key(), item.key());
            if (!entry) {
                warnings.push_back(source + ": unknown entry " + where + " is ignored");
                continue;
            }
            const nlohmann::json& v = item.value();
            // Whole numbers only: a price of 2999.5 is a slip, not a price.
            long long value = 0;
            bool whole = false;
            // The unsigned test comes first because is_number_integer is true for unsigned values
            // too. Comparing as unsigned before the cast stops a value above the long long range
            // from turning negative.
            if (v.is_number_unsigned()) {
                whole = v.get<unsigned long long>() <= static_cast<unsigned long long>(entry->highest);
                value = whole ? static_cast<long long>(v.get<unsigned long long>()) : 0;
            } else if (v.is_number_integer()) {
                whole = true;
                value = v.get<long long>();
            }
            // A fraction such as 2999.5 matches neither branch and leaves `whole` false; a
            // `levels.count` of 0 is whole but below its lowest, 1. Both are reported and the
            // member keeps its default.
            if (!whole || value < entry->lowest || value > entry->highest) {
                warnings.push_back(source + ": " + where + " is " + engine::JsonPreview(v, 40) +
                                   ", not a whole number from " + std::to_string(entry->lowest) + " to " +
                                   std::to_string(entry->highest) + "; the built-in " +
                                   std::to_string(kBuiltInTuning.*(entry->member)) + " is used");
                continue;
            }
            t.*(entry->member) = static_cast<int>(value);
        }
    }
    return t;
}

Tuning LoadTuning(const std::string& path, std::vector<std::string>& warnings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        warnings.push_back("cannot read " + path + "; the built-in numbers are used");
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    return ReadTuning(text.str(), path, warnings);
}

// The reference points at the engine's service or at the built-in constant, so no copy is made.
const Tuning& Tuned(const engine::Engine& e) {
    const Tuning* t = e.service<Tuning>();
    return t ? *t : kBuiltInTuning;
}

// With 10 levels, 9 leads to 10, while 10 or 12 leads to 1.
int NextLevelNumber(const engine::Engine& e, int level) {
    return level >= Tuned(e).levelCount ? 1 : level + 1;
}

}  // namespace gamestate
