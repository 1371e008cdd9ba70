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

// On the content object of a scrolling list: snaps the scrollbar to the item under it at release
// and grows that item while the others shrink.
class scroll : public engine::Component {
public:
    engine::Ref<engine::GameObject> scrollbar;
    float scroll_pos = 0;
    std::vector<float> pos;
    void Update() override;
};
