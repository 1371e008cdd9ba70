#include "game/gameplay/level_reward.h"

#include <string>

int levellock::Reward() const {
    return gamestate::SceneOrTuned(reward, gamestate::kBuiltInTuning.levelReward,
                                   gamestate::Tuned(engine()).levelReward);
}

void levellock::OnEnable() {
    if (!rewardText) return;
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "+" + std::string&&.
    std::string text = "+";
    text += std::to_string(Reward());
    text += " coins";
    rewardText->text = text;
}
