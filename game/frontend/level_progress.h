#pragma once

#include <vector>

#include "game/gamestate/rewards.h"
#include "core/components.h"

// On a checkpoint level panel: unlocks the level buttons the saved progress has earned, once per
// visit of the main menu (the first time the panel is shown).
class picklevellockimg : public engine::Component {
public:
    std::vector<engine::Ref<engine::Button>> levels;
    void Start() override;
};

// On the gameplay win panel: the level's reward (the scene's, else gamestate::kLevelReward),
// which the level pays once when it is won; the panel only shows the amount in `rewardText`,
// however often it is shown.
class levellock : public engine::Component {
public:
    int reward = gamestate::kLevelReward;
    engine::Ref<engine::Text> rewardText;
    void OnEnable() override;
};

// On the content object of a scrolling list: snaps the scrollbar to the item under it at release
// and grows that item while the others shrink.
class scroll : public engine::Component {
public:
    engine::Ref<engine::GameObject> scrollbar;
    float scroll_pos = 0;
    std::vector<float> pos;
    void Update() override;
};
