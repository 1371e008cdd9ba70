#pragma once

#include <string>
#include <vector>

namespace engine {
class Engine;
}

// The numbers a designer tunes (what the game pays, what it charges, how many levels a mode
// has), read from config/tuning.json at start. Each member's initial value is the built-in
// default: what the game uses when the file, or one entry of it, is missing or unusable.
namespace gamestate {

struct Tuning {
    // Coins a rewarded video pays when it is watched to its end.
    int videoReward = 500;
    // Coins a won checkpoint or parking level pays, unless its scene sets its own.
    int levelReward = 4000;
    // Coins the first gold, silver and bronze medal of a level pays on top of its reward.
    int goldMedalPay = 1000;
    int silverMedalPay = 500;
    int bronzeMedalPay = 250;
    // Coins the main menu's test button credits.
    int testCoins = 50000;
    // Prices of the showroom's black and nardo body colours (white is free).
    int blackBodyPrice = 3000;
    int nardoBodyPrice = 6000;
    // Levels of each mode: their buttons unlock up to this many, and `next` after the last
    // goes back to level 1.
    int levelCount = 10;
};

inline constexpr Tuning kBuiltInTuning{};

// Reads a tuning document over the built-in defaults. Every problem (text that is not JSON, an
// unknown entry, a value that is not a whole number in its range) is one line in `warnings`,
// naming `source`; the entries it concerns keep their defaults and the rest are read.
Tuning ReadTuning(const std::string& text, const std::string& source, std::vector<std::string>& warnings);
// The same from a file; a file that cannot be read is a warning and leaves every default.
Tuning LoadTuning(const std::string& path, std::vector<std::string>& warnings);

// The tuning the game runs with: the engine's service (set at start), else the built-in defaults.
const Tuning& Tuned(const engine::Engine& e);

// A number a scene may set over a tuned one (`levellock.reward`, `mainmenu.priceee`): the scene's
// own value, or the tuned one while the field still holds the built-in default.
inline int SceneOrTuned(int field, int builtIn, int tuned) { return field == builtIn ? tuned : field; }

// The level after `level`: one up, and after the last (levelCount or more) level 1.
int NextLevelNumber(const engine::Engine& e, int level);

}  // namespace gamestate
