#pragma once

#include <vector>

#include "game/gameplay/level_flow.h"
#include "core/components.h"

// The controller of the free, parking and checkpoint scene: shows the chosen car, sets up the
// mode and level, and serves getting in and out, pause, restart, next level and home.
class gamemanager : public engine::Component {
public:
    static engine::Ref<gamemanager> instance;

    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> fpsplayer;
    engine::Ref<engine::GameObject> fps;
    engine::Ref<engine::GameObject> torvane, hilux, grandy, civic, civic2022, civic2008, lc300;
    engine::Ref<engine::GameObject> carcontrollerui;
    engine::Ref<engine::GameObject> enterbutn;
    engine::Ref<engine::GameObject> rcccam;
    engine::Ref<engine::GameObject> trafficspawner;
    engine::Ref<engine::GameObject> lockedtext;
    std::vector<engine::Ref<engine::GameObject>> levels;
    std::vector<engine::Ref<engine::GameObject>> position;
    engine::Ref<engine::GameObject> pause_panel, fail_panel, win_panel, ad_panel;
    engine::Ref<engine::GameObject> parkin_gmode, checkpoint_mode;
    int modecount = 0;
    engine::Ref<engine::GameObject> randomposition;
    engine::Ref<engine::AudioSource> collect;
    engine::Ref<engine::Text> timer;
    // The countdown's tick in its last five seconds.
    engine::Ref<engine::AudioSource> tick;
    int level = 0;
    int currentcar = 0;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void Update() override;

    void controlleroff();
    void enter();
    void exit();
    void puse();
    void resume();
    void restart();
    void nextad();
    void next();
    void homead();
    void home();

    // The driven car goes faster than walking pace (an interstitial then waits).
    bool PlayerInMotion() const;

    // The seven slots in car index order.
    std::vector<engine::GameObject*> Slots() const;

    // A level has one outcome: the first of a win and a fail stands. Each shows its panel and
    // answers true only when it decided the level.
    using Outcome = levelflow::Outcome;
    bool Win();
    bool Fail();
    Outcome outcome() const { return outcome_; }
    // The player has got into a car since the level began: the countdown runs from then on, as
    // the time spent finding the car is not play.
    bool entered() const { return entered_; }
    // The level's result, produced once when it is decided.
    const levelflow::LevelResult& result() const { return result_; }
    levelflow::Panels panels() const { return {pause_panel, win_panel, fail_panel, ad_panel}; }

private:
    void AttachTraffic(engine::GameObject* to, bool takeRotation);
    // A car left at speed rolls on, braked; it is made kinematic once it has stopped.
    engine::Ref<engine::GameObject> rollingOut_;
    // The one place a won level is paid: its progress and its coins, in one wallet step.
    void PayWin(const levelflow::LevelResult& result);
    bool walkerPlaced_ = false;
    bool entered_ = false;
    Outcome outcome_ = Outcome::None;
    levelflow::LevelResult result_;
};

// On panels that must silence the game: volume 0 while shown, back to 1 when hidden.
class enabledisable : public engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
};

// The sound setting reaches the gameplay scenes too: muted, every audio source of the scene is.
void ApplySoundSetting(engine::Engine& e);
