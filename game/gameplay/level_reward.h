#pragma once

#include "game/gamestate/tuning.h"
#include "core/components.h"

// On the gameplay win panel: the level's reward (the scene's, else the tuned one), which the
// level pays once when it is won; the panel only shows the amount in `rewardText`, however often
// it is shown.
class levellock : public engine::Component {
public:
    int reward = gamestate::kBuiltInTuning.levelReward;
    engine::Ref<engine::Text> rewardText;
    void OnEnable() override;
    // What a win pays: the scene's reward, or the tuned one where the scene sets none.
    int Reward() const;
};
