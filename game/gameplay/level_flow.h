#pragma once

#include <string>

#include "core/components.h"

// What the level controllers (free roam and its modes, stunts) share: their panels, the
// interstitial in front of leaving a level, and the level's one outcome.
namespace levelflow {

// How long the interstitial stands before the action behind it runs.
constexpr float kInterstitialSeconds = 6.0f;

void Show(const engine::Ref<engine::GameObject>& o, bool on);

// The pause panel: behind it the world stands still and silent.
void PauseBehind(engine::Engine& e, const engine::Ref<engine::GameObject>& panel);
// Hides the panel; the world runs again at full volume.
void LeavePanel(engine::Engine& e, const engine::Ref<engine::GameObject>& panel);
// Swaps the panel for the interstitial, silent, and runs `operation` of `by` once it has stood.
// Time runs again, or the delayed call would wait for ever behind a pause.
void InterstitialThen(engine::Component& by, const engine::Ref<engine::GameObject>& panel,
                      const engine::Ref<engine::GameObject>& adPanel, const std::string& operation);

// A level has one outcome: the first of a win and a fail stands.
enum class Outcome { None, Won, Failed };
// Sets `outcome` to `to` and answers true only when the level had none yet.
bool Decide(Outcome& outcome, Outcome to);

}  // namespace levelflow
