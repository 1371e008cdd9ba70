#pragma once

#include <vector>

#include "core/components.h"

// On a checkpoint level panel: unlocks the level buttons the saved progress has earned, once per
// visit of the main menu (the first time the panel is shown).
class picklevellockimg : public engine::Component {
public:
    std::vector<engine::Ref<engine::Button>> levels;
    void Start() override;
};

// On a level list's content: a medal badge on each level button (its children, in level order)
// for the best medal the save holds, refreshed whenever the list shows.
class levelmedals : public engine::Component {
public:
    int mode = 0;  // 0 checkpoint, 1 parking, 2 stunt
    void OnEnable() override;
};

// On the content object of a scrolling list: snaps the scrollbar to the item under it at release
// and grows that item while the others shrink.
class scroll : public engine::Component {
public:
    engine::Ref<engine::GameObject> scrollbar;
    // The scrollbar's value while a finger last held it.
    float heldPosition = 0;
    // The scrollbar value of each item, evenly spread from 0 to 1.
    std::vector<float> snapPositions;
    void Update() override;
};
