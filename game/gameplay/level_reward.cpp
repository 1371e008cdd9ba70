#include "game/gameplay/level_reward.h"

#include <string>

void levellock::OnEnable() {
    if (rewardText) rewardText->text = "+" + std::to_string(reward) + " coins";
}
