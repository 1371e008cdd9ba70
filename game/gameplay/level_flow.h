#pragma once

#include <string>
#include <vector>

#include "core/components.h"
#include "game/gamestate/medals.h"

// What the level controllers (free roam and its modes, stunts) share: their panels, the
// interstitial in front of leaving a level, and the level's one outcome.
namespace levelflow {

// How long the interstitial stands before the action behind it runs.
constexpr float kInterstitialSeconds = 6.0f;

void Show(const engine::Ref<engine::GameObject>& o, bool on);

// The panels a level may show, in the order that decides which one the player meets: an outcome
// (win, fail) wins over an advertisement break, which wins over the pause panel. One modal panel
// at a time: the pause is refused while anything above it is up.
struct Panels {
    const engine::Ref<engine::GameObject>& pause;
    const engine::Ref<engine::GameObject>& win;
    const engine::Ref<engine::GameObject>& fail;
    const engine::Ref<engine::GameObject>& ad;
};
// An outcome panel is up: the car stays silent behind it.
bool OutcomeShown(const Panels& p);
// Whether the pause may open now: no outcome, no advertisement break, no full-screen
// advertisement and no pause already up.
bool MayPause(engine::Engine& e, const Panels& p);

// Whether a panel that silences the game (an `enabledisable` object: win, fail, advertisement)
// is shown; the volume comes back only once none is. Defined beside `enabledisable`.
bool SilencingPanelShown(engine::Engine& e);

// The pause panel: behind it the world stands still and silent, exactly as it was (time scale 0
// holds every body with its velocity, spin and wheels).
void PauseBehind(engine::Engine& e, const engine::Ref<engine::GameObject>& panel);
// Hides the panel; the world runs again, at full volume unless another silencing panel is up.
void LeavePanel(engine::Engine& e, const engine::Ref<engine::GameObject>& panel);
// Swaps the panel for the interstitial, silent; the caller runs its step once the break has
// stood (kInterstitialSeconds). Time runs again, or that delayed step would wait for ever
// behind a pause.
void BreakInstead(engine::Engine& e, const engine::Ref<engine::GameObject>& panel,
                  const engine::Ref<engine::GameObject>& adPanel);

// Shows `levels[n]`, or level 0 with a warning ("OWNER: no NOUN for level number N; showing
// level 0") when the scene has no such object.
void ShowLevel(engine::Component& owner, const std::vector<engine::Ref<engine::GameObject>>& levels, int n,
               const char* noun);

// A level has one outcome: the first of a win and a fail stands.
enum class Outcome { None, Won, Failed };
// Sets `outcome` to `to` and answers true only when the level had none yet.
bool Decide(Outcome& outcome, Outcome to);

// What a level produced, once: its outcome and the coins it pays. Panels only show it.
struct LevelResult {
    Outcome outcome = Outcome::None;
    int reward = 0;
};

// The run a level keeps for its medal and its replay (the `bestrun` component): the level's
// controller finishes it when the level is decided and pays the medal the finish answers.
class LevelRun {
public:
    virtual ~LevelRun() = default;
    // The scene's run, a service of the engine from its start until it goes.
    static LevelRun* Of(engine::Engine& e);
    // Once only; later calls change nothing and answer no coins.
    virtual medals::Award Finish(bool won) = 0;
};

}  // namespace levelflow
