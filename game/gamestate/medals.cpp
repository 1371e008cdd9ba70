/*
 * Grades a won run against its level's targets, keeps the best medal and time in the save store,
 * and words the result for display. A finish passes through Grade, then Record, which updates the
 * store and returns an Award, then Pay, which adds the award's coins to the wallet. What lasts
 * between runs sits in the store under keys built from mode and level, and the coin amounts come
 * from the tuning.
 */
#include "game/gamestate/medals.h"

#include <cmath>
#include <cstdio>

#include "game/gamestate/prefs.h"
#include "game/gamestate/tuning.h"

namespace medals {

namespace {
const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Checkpoint: return "checkpoint";
        case Mode::Parking: return "parking";
        case Mode::Stunt: return "stunt";
    }
    return "level";
}

// Stunt level 3 gives "besttime_stunt_3". Changing a mode's word or the separator would cut
// players off from what they have saved.
std::string Key(const char* what, Mode mode, int level) {
    return std::string(what) + "_" + ModeName(mode) + "_" + std::to_string(level);
}
}  // namespace

int PayFor(const engine::Engine& e, Medal m) {
    const gamestate::Tuning& t = gamestate::Tuned(e);
    switch (m) {
        case Medal::Gold: return t.goldMedalPay;
        case Medal::Silver: return t.silverMedalPay;
        case Medal::Bronze: return t.bronzeMedalPay;
        case Medal::None: break;
    }
    return 0;
}

Medal Grade(Mode mode, const Targets& t, const Finish& f) {
    // Gold asks the car to stand within the bay's angle and offset, silver within twice them.
    auto square = [&](float k) {
        if (mode != Mode::Parking) return true;
        // A limit of 0 or less is not asked. With an angle of 5 and an offset of 0.5, silver (k =
        // 2) allows 10 degrees and 1 metre.
        return (t.angle <= 0 || f.angle <= t.angle * k) && (t.offset <= 0 || f.offset <= t.offset * k);
    };
    const bool stunt = mode == Mode::Stunt;
    auto meets = [&](float target) { return stunt ? f.taken <= target : f.left >= target; };
    // Gold is tried first, since a gold run usually meets silver too. The check above 0 matters
    // for countdown levels, where any finish would meet a target of 0.
    if (t.gold > 0 && meets(t.gold) && square(1)) return Medal::Gold;
    if (t.silver > 0 && meets(t.silver) && square(2)) return Medal::Silver;
    return Medal::Bronze;
}

std::string BestTimeKey(Mode mode, int level) { return Key("besttime", mode, level); }
std::string MedalKey(Mode mode, int level) { return Key("medal", mode, level); }
std::string TrackKey(Mode mode, int level) { return Key("bestrun", mode, level); }

Medal Held(engine::Engine& e, Mode mode, int level) {
    int v = e.store().GetInt(MedalKey(mode, level), 0);
    // Checked before the cast, so callers get one of the four medals. The stored value itself is
    // left as it is.
    if (v < 0 || v > 3) {
        e.log().Warning("medals: saved medal " + std::to_string(v) + " of " + MedalKey(mode, level) +
                        " is not a medal; counted as none");
        v = 0;
    }
    return static_cast<Medal>(v);
}

Award Record(engine::Engine& e, Mode mode, int level, Medal medal, float taken) {
    Award a;
    a.medal = medal;
    const Medal held = Held(e, mode, level);
    a.best = held;
    // Strictly better, so repeating a medal pays nothing. Moving from silver to gold pays the full
    // gold amount, not the difference.
    if (static_cast<int>(medal) > static_cast<int>(held)) {
        a.best = medal;
        e.store().SetInt(MedalKey(mode, level), static_cast<int>(medal));
        a.paid = PayFor(e, medal);
    }
    const std::string timeKey = BestTimeKey(mode, level);
    // The cap of 2,000,000 seconds gives 2,000,000,000 ms, which still fits a 32-bit int. Negative
    // times become 0, and a NaN becomes the cap.
    const int ms = static_cast<int>(std::lround(std::fmax(0.0, std::fmin(taken, 2.0e6)) * 1000.0));
    const int before = e.store().GetInt(timeKey, 0);
    // A stored 0 means no time yet. An equal time keeps the old one and is not a new best.
    if (before <= 0 || ms < before) {
        e.store().SetInt(timeKey, ms);
        a.newBest = true;
        a.bestTime = static_cast<float>(ms) / 1000.0f;
    } else {
        a.bestTime = static_cast<float>(before) / 1000.0f;
    }
    return a;
}

void Pay(engine::Engine& e, const Award& award) {
    if (award.paid > 0) prefs::Add(e, keys::coine, award.paid);
}

std::string FormatTime(float seconds) {
    // Written as a negation so that NaN becomes 0 as well as negative times.
    if (!(seconds > 0)) seconds = 0;
    // Rounding to tenths before splitting lets the carry through: 59.96 becomes 600 tenths and
    // shows "1:00.0", not "0:60.0".
    const long tenths = std::lround(static_cast<double>(seconds) * 10.0);
    char out[32];
    std::snprintf(out, sizeof out, "%ld:%02ld.%ld", tenths / 600, (tenths / 10) % 60, tenths % 10);
    return out;
}

const char* Name(Medal m) {
    switch (m) {
        case Medal::Gold: return "GOLD";
        case Medal::Silver: return "SILVER";
        case Medal::Bronze: return "BRONZE";
        case Medal::None: break;
    }
    return "";
}

engine::Color MedalColor(Medal m) {
    switch (m) {
        case Medal::Gold: return {1.0f, 0.80f, 0.20f, 1};
        case Medal::Silver: return {0.80f, 0.84f, 0.88f, 1};
        case Medal::Bronze: return {0.80f, 0.52f, 0.30f, 1};
        case Medal::None: break;
    }
    return {1, 1, 1, 1};
}

std::string NextTarget(Mode mode, const Targets& t, Medal held) {
    Medal next = held == Medal::Gold ? Medal::None : held == Medal::Silver ? Medal::Gold : Medal::Silver;
    if (next == Medal::None) return "";
    // The line above gives silver for no medal as well as for bronze; this sets the first case
    // right.
    if (held == Medal::None) next = Medal::Bronze;
    if (next == Medal::Bronze) return "BRONZE: win the level";
    float target = next == Medal::Gold ? t.gold : t.silver;
    if (!(target > 0)) return "";
    // Shown in tenths, never easier than it is: a time to beat rounded down, a time to keep up.
    target = mode == Mode::Stunt ? std::floor(target * 10.0f + 1e-3f) / 10.0f : std::ceil(target * 10.0f - 1e-3f) / 10.0f;
    std::string text = std::string(Name(next)) + ": ";
    if (mode == Mode::Stunt) return text + "finish in " + FormatTime(target);
    text += "finish with " + FormatTime(target) + " left";
    if (mode == Mode::Parking && (t.angle > 0 || t.offset > 0)) {
        char square[64];
        // The same factors as in Grade; change both together or the text will promise the wrong
        // limits.
        const float k = next == Medal::Gold ? 1.0f : 2.0f;
        std::snprintf(square, sizeof square, ", square within %.0f deg and %.1f m", t.angle * k, t.offset * k);
        text += square;
    }
    return text;
}

}  // namespace medals
