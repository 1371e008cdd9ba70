#pragma once

#include <vector>

#include "game/gameplay/level_flow.h"
#include "core/components.h"
#include "servers/physics/rigidbody.h"

// The controller of the stunt scene: shows the chosen car and stunt level and serves the pause,
// win and fail panels, including the level skip a rewarded video grants.
class stuntgamemanager : public engine::Component {
public:
    static engine::Ref<stuntgamemanager> instance;

    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> torvane, hilux, grandy, civic, civic2022, civic2008, lc300;
    engine::Ref<engine::GameObject> pause_panel, ad_panel, win_panel, fail_panel;
    std::vector<engine::Ref<engine::GameObject>> levels;
    int level = 0;

    void Awake() override;
    void Start() override;
    void pauses();
    void puse();
    void resume();
    void restart();
    void homead();
    void home();
    void nextad();
    void next();
    void REWARDEDnext();

    // A stunt level has one outcome: the first of a win and a fail stands. Each answers true
    // only when it decided the level; the caller then freezes the car and shows the panels.
    bool Win();
    bool Fail();
    bool ended() const { return outcome_ != levelflow::Outcome::None; }
    levelflow::Panels panels() const { return {pause_panel, win_panel, fail_panel, ad_panel}; }

private:
    levelflow::Outcome outcome_ = levelflow::Outcome::None;
    // The pause that follows an advertisement break opened by `pauses`.
    bool pauseAfterBreak_ = false;
};

// On the stunt car: a finish volume wins the level, a fail volume loses it.
class stunttrigger : public engine::Component {
public:
    engine::Ref<physics::Rigidbody> rb;
    engine::Ref<stuntgamemanager> manager;
    void OnTriggerEnter(engine::Collider& other) override;
};
