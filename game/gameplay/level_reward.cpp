#include "game/gameplay/level_reward.h"

#include <string>

void levellock::OnEnable() {
    if (!rewardText) return;
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "+" + std::string&&.
    std::string text = "+";
    text += std::to_string(reward);
    text += " coins";
    rewardText->text = text;
}
