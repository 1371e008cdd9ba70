#pragma once

#include "game/gamestate/keys.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/tuning.h"
#include "core/engine.h"

// Coins the game pays; the amounts are the tuning's (gamestate/tuning.h).
namespace gamestate {

// A won checkpoint or parking level, paid once in one step: the saved progress "levels" rises
// to the level number plus 1 if it is lower, and the coins go into the wallet.
inline void PayLevelWin(engine::Engine& e, int levelNumber, int coins) {
    if (prefs::Get(e, keys::levels) < levelNumber + 1) prefs::Set(e, keys::levels, levelNumber + 1);
    prefs::Add(e, keys::coine, coins);
}

// Pays the video reward into the wallet; answers the new balance.
inline int PayVideoReward(engine::Engine& e) { return prefs::Add(e, keys::coine, Tuned(e).videoReward); }

}  // namespace gamestate
