#pragma once

#include <array>
#include <vector>

#include "core/components.h"
#include "game/gameplay/level_flow.h"
#include "game/gamestate/run_state.h"

// The four kinds of level a player meets. The gameplay scene plays the first three (the main
// menu's `modecount` picks one), the stunt scene the last.
enum class LevelKind { FreeRoam, Parking, Checkpoint, Stunt };

// The panel a step of the level acts on.
enum class LevelPanel { Pause, Win };

// What a countdown does at the start of a level: shown, hidden, or left as the scene has it.
enum class CountdownAtStart { Leave, Hide, Show };

// Everything that differs between the kinds of level, one row each. The controller reads only
// this table: a new kind of level is a new row, not a new controller.
struct LevelMode {
    LevelKind kind;
    const char* name;
    // The scene a restart and the next level load, and the run's level number the next advances.
    const char* scene;
    int gamestate::RunState::*number;
    // The warning's noun for a level number the scene has no object for.
    const char* levelNoun;
    // A win pays the level's coin reward beside its medal; a stunt win pays its medal only.
    bool paysReward;
    // Pause, resume and restart count as analytics events ("Game_Pause_Butn"...).
    bool countsButtons;
    // An interstitial ready as the pause opens shows its break over the pause panel.
    bool breakOverPause;
    // An interstitial ready at a fail shows its break (notice, locked buttons) over the fail panel.
    bool breakOverFail;
    // The panel the break in front of the next level takes the place of.
    LevelPanel nextBreakReplaces;
    // Set-up at the start: the countdown, a random start point (free roam), the level object of
    // the level number, and the traffic spawner riding with the car from the first frame.
    CountdownAtStart countdown;
    bool randomStart;
    bool showsLevel;
    bool trafficRidesWithCar;
};

const LevelMode& ModeOf(LevelKind kind);
// The gameplay scene's mode for the main menu's `modecount` (0 free roam, 1 parking,
// 2 checkpoint); false for any other number, which sets up no mode (free roam's flow then runs).
bool GameplayKindOf(int modecount, LevelKind& kind);

// The sound setting reaches the gameplay scenes too: muted, every audio source of the scene is.
void ApplySoundSetting(engine::Engine& e);

// The core of a level's controller, under the gameplay scene's `gamemanager` and the stunt
// scene's `stuntgamemanager`: it chooses the car and the level, serves pause, resume, restart,
// home and next, decides the one outcome, pays a win once and shows the outcome's panel. The
// two registered types are thin faces over it that add what only their scene has.
class LevelController : public engine::Component {
public:
    static constexpr int kCarSlots = 7;
    // The scene's controller, a service of the engine from the start of its level until it goes.
    static LevelController* Of(engine::Engine& e);

    engine::Ref<engine::GameObject> player;
    // The car slots in car index order; the registry names each (torvane, hilux, grandy, civic,
    // civic2022, civic2008, lc300).
    std::array<engine::Ref<engine::GameObject>, kCarSlots> cars;
    std::vector<engine::Ref<engine::GameObject>> levels;
    int level = 0;
    engine::Ref<engine::GameObject> pause_panel, win_panel, fail_panel, ad_panel;

    void Awake() override;
    void OnDestroy() override;

    // The buttons' steps. Pause answers only when no other modal panel is up; the steps that
    // leave through an advertisement run their step once its break has stood.
    void Pause();
    // The break first and the pause panel once it has stood (the stunt scene's pause key).
    void PauseAfterBreak();
    void Resume();
    void Restart();
    void Home();
    void HomeAfterAd();
    void Next();
    void NextAfterAd();
    // The level skip a rewarded video grants: straight to the next level.
    void NextAfterRewardedVideo();

    // A level has one outcome: the first of a win and a fail stands. Each pays and shows its
    // panel, and answers true only when it decided the level.
    using Outcome = levelflow::Outcome;
    bool Win();
    bool Fail();
    Outcome outcome() const { return outcome_; }
    bool ended() const { return outcome_ != Outcome::None; }
    // The level's result, produced once when it is decided.
    const levelflow::LevelResult& result() const { return result_; }
    levelflow::Panels panels() const { return {pause_panel, win_panel, fail_panel, ad_panel}; }
    const LevelMode& mode() const { return *mode_; }

    // The driven car goes faster than walking pace (an interstitial then waits).
    bool PlayerInMotion() const;
    // The car slots in car index order.
    std::vector<engine::GameObject*> Slots() const;

protected:
    // The start every level shares: full speed, the saved car shown, the stranded-car reset
    // pointed at the level's route, the gameplay banners. `setUp` runs between choosing the car
    // and the route, for what only the face's scene has.
    void BeginLevel(const LevelMode& mode, const std::function<void()>& setUp);
    // Shows `levels[n]` (level 0 when there is no such object) and keeps the number in `level`.
    void ShowLevel(int n);
    // The level object whose route a stranded car goes back to, or null for none.
    virtual engine::GameObject* RouteLevel() const;

private:
    void EndBreakWithPause();
    const engine::Ref<engine::GameObject>& PanelOf(LevelPanel p) const;
    // The one place a won level is paid: its progress and its coins, in one wallet step.
    void PayWin(const levelflow::LevelResult& result);

    const LevelMode* mode_ = &ModeOf(LevelKind::FreeRoam);
    // The pause that follows an advertisement break opened by PauseAfterBreak.
    bool pauseAfterBreak_ = false;
    Outcome outcome_ = Outcome::None;
    levelflow::LevelResult result_;
};

// On panels that must silence the game: volume 0 while shown, back to 1 when hidden.
class enabledisable : public engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
};
