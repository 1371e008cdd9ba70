/*
 * Opens level buttons from saved progress, puts medal badges on level buttons, and snaps a
 * scrolled list to one item. The three parts run independently: the unlocking once at start, the
 * badges each time their object is enabled, the snapping every frame. The first two only read the
 * save, while the last keeps its own release position between frames.
 */
#include "game/frontend/level_progress.h"

#include <algorithm>
#include <string>

#include "game/gamestate/run_state.h"
#include "game/gamestate/medals.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/tuning.h"

void picklevellockimg::Start() {
    // The tuned level count caps the saved one: with 7 saved and 5 tuned, only the first 5 buttons
    // open. Buttons past the cap keep the state the scene gave them.
    int n = std::min(prefs::Get(engine(), keys::levels), gamestate::Tuned(engine()).levelCount);
    for (int i = 0; i < n && i < static_cast<int>(levels.size()); ++i)
        if (levels[i]) levels[i]->interactable = true;
}

void levelmedals::OnEnable() {
    engine::Engine& e = engine();
    const medals::Mode m = mode == 2 ? medals::Mode::Stunt : mode == 1 ? medals::Mode::Parking : medals::Mode::Checkpoint;
    int level = 0;
    for (auto& child : gameObject().children()) {
        if (!child->GetComponent<engine::Button>()) continue;
        // The number advances only for children that carry a button, so a heading or spacer among
        // them does not shift the medals.
        const medals::Medal held = medals::Held(e, m, level++);
        engine::GameObject* badge = child->FindChild("Medal");
        if (!badge) {
            if (held == medals::Medal::None) continue;
            badge = e.CreateObject("Medal", child.get());
            auto* panel = badge->AddComponent<engine::Panel>();
            panel->anchor = {1, 0, 0};
            panel->offset = {-24, 22, 0};
            panel->size = {34, 34, 0};
            engine::GameObject* letter = e.CreateObject("Letter", badge);
            auto* text = letter->AddComponent<engine::Text>();
            text->size = {34, 34, 0};
            text->fontSize = 22;
            text->color = {0.12f, 0.12f, 0.14f, 1};
        }
        if (auto* panel = badge->GetComponent<engine::Panel>()) panel->color = medals::MedalColor(held);
        if (engine::GameObject* letter = badge->FindChild("Letter"))
            if (auto* text = letter->GetComponent<engine::Text>()) text->text = std::string(medals::Name(held)).substr(0, 1);
        // A badge built on an earlier visit is reused, and hidden again if no medal is held.
        badge->SetActive(held != medals::Medal::None);
    }
}

void scroll::Update() {
    engine::Scrollbar* bar = scrollbar ? scrollbar->GetComponent<engine::Scrollbar>() : nullptr;
    const auto& children = gameObject().children();
    const size_t n = children.size();
    // Snap positions depend only on the number of items.
    if (snapPositions.size() != n) {
        snapPositions.assign(n, 0.0f);
        float d = 1.0f / (static_cast<float>(n) - 1.0f);
        for (size_t i = 0; i < n; ++i) snapPositions[i] = static_cast<float>(i) * d;
    }
    if (!bar || n == 0) return;
    float d = 1.0f / (static_cast<float>(n) - 1.0f);
    float h = d / 2.0f;
    // While the pointer is down the position is only recorded, so the easing below never pulls
    // against the finger.
    if (engine().input().pointerHeld) {
        heldPosition = bar->value;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        // The window is tested against the release position, not the moving bar, so the target
        // stays the same while the bar eases. With 5 items h is 0.125: a release at 0.3 falls to
        // item 1 at 0.25, and the first frame moves the bar to 0.295.
        bool inWindow = snapPositions[i] - h < heldPosition && heldPosition < snapPositions[i] + h;
        if (inWindow) bar->value = bar->value + (snapPositions[i] - bar->value) * 0.1f;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!(snapPositions[i] - h < heldPosition && heldPosition < snapPositions[i] + h)) continue;
        for (size_t j = 0; j < n; ++j) {
            engine::Vec3 s = children[j]->transform.localScale;
            float goal = j == i ? 1.0f : 0.7f;
            s.x = s.x + (goal - s.x) * 0.1f;
            s.y = s.y + (goal - s.y) * 0.1f;
            s.z = 0;
            children[j]->transform.localScale = s;
        }
    }
}
