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

// Pays the video reward into the wallet; answers the new balance.
inline int PayVideoReward(engine::Engine& e) { return prefs::Add(e, keys::coine, kVideoReward); }

}  // namespace gamestate
