#include "game/frontend/level_progress.h"

#include <algorithm>
#include <string>

#include "game/gamestate/run_state.h"
#include "game/gamestate/prefs.h"

void picklevellockimg::Start() {
    int n = std::min(prefs::Get(engine(), keys::levels), 10);
    for (int i = 0; i < n && i < static_cast<int>(levels.size()); ++i)
        if (levels[i]) levels[i]->interactable = true;
}

void levellock::OnEnable() {
    engine::Engine& e = engine();
    if (prefs::Get(e, keys::levels) < gamestate::run.lvno + 1) prefs::Set(e, keys::levels, gamestate::run.lvno + 1);
    prefs::Add(e, keys::coine, reward);
    if (rewardText) {
        // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "+" + std::string&&.
        std::string text = "+";
        text += std::to_string(reward);
        text += " coins";
        rewardText->text = text;
    }
}

void scroll::Update() {
    engine::Scrollbar* bar = scrollbar ? scrollbar->GetComponent<engine::Scrollbar>() : nullptr;
    const auto& children = gameObject().children();
    const size_t n = children.size();
    // Snap positions depend only on the number of items.
    if (pos.size() != n) {
        pos.assign(n, 0.0f);
        float d = 1.0f / (static_cast<float>(n) - 1.0f);
        for (size_t i = 0; i < n; ++i) pos[i] = static_cast<float>(i) * d;
    }
    if (!bar || n == 0) return;
    float d = 1.0f / (static_cast<float>(n) - 1.0f);
    float h = d / 2.0f;
    if (engine().input().pointerHeld) {
        scroll_pos = bar->value;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        bool inWindow = pos[i] - h < scroll_pos && scroll_pos < pos[i] + h;
        if (inWindow) bar->value = bar->value + (pos[i] - bar->value) * 0.1f;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!(pos[i] - h < scroll_pos && scroll_pos < pos[i] + h)) continue;
        for (size_t j = 0; j < n; ++j) {
            engine::Vec3& s = children[j]->transform.localScale;
            float goal = j == i ? 1.0f : 0.7f;
            s.x = s.x + (goal - s.x) * 0.1f;
            s.y = s.y + (goal - s.y) * 0.1f;
            s.z = 0;
        }
    }
}
