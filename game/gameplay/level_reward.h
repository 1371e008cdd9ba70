#pragma once

#include "game/gamestate/rewards.h"
#include "core/components.h"

// On the gameplay win panel: the level's reward (the scene's, else gamestate::kLevelReward),
// which the level pays once when it is won; the panel only shows the amount in `rewardText`,
// however often it is shown.
class levellock : public engine::Component {
public:
    int reward = gamestate::kLevelReward;
    engine::Ref<engine::Text> rewardText;
    void OnEnable() override;
};
