#pragma once

#include "game/gamestate/keys.h"
#include "game/gamestate/prefs.h"
#include "core/engine.h"

// Coins the game pays, each amount named once beside its rule.
namespace gamestate {

// A rewarded video watched to its end pays this many coins.
inline constexpr int kVideoReward = 500;

// A won checkpoint level pays this many coins, unless its scene sets its own (`levellock.reward`).
inline constexpr int kLevelReward = 4000;

// A won checkpoint or parking level, paid once in one step: the saved progress "levels" rises
// to the level number plus 1 if it is lower, and the coins go into the wallet.
inline void PayLevelWin(engine::Engine& e, int levelNumber, int coins) {
    if (prefs::Get(e, keys::levels) < levelNumber + 1) prefs::Set(e, keys::levels, levelNumber + 1);
    prefs::Add(e, keys::coine, coins);
}

// Pays the video reward into the wallet; answers the new balance.
inline int PayVideoReward(engine::Engine& e) { return prefs::Add(e, keys::coine, kVideoReward); }

}  // namespace gamestate
