/*
 * Opens and closes a level's panels and keeps the engine's time scale and master volume in step
 * with them. PauseBehind stops time; LeavePanel and BreakInstead both start it again, with sound
 * and without. No state is kept here: what is up is read from the panel objects, and the outcome
 * lives with the caller.
 */
#include "game/gameplay/level_flow.h"

#include "core/engine.h"
#include "servers/sdk/ads.h"

namespace levelflow {

void Show(const engine::Ref<engine::GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

namespace {
// A null reference counts as not up.
bool Up(const engine::Ref<engine::GameObject>& o) { return o && o->activeInHierarchy(); }
}  // namespace

bool OutcomeShown(const Panels& p) { return Up(p.win) || Up(p.fail); }

bool MayPause(engine::Engine& e, const Panels& p) {
    if (OutcomeShown(p) || Up(p.ad) || Up(p.pause) || e.covered()) return false;
    if (auto* ads = e.service<sdk::AdService>(); ads && ads->FullScreenOnScreen() != sdk::FullScreenFormat::None)
        return false;
    return true;
}

void PauseBehind(engine::Engine& e, const engine::Ref<engine::GameObject>& panel) {
    Show(panel, true);
    e.masterVolume = 0;
    e.timeScale = 0;
}

void LeavePanel(engine::Engine& e, const engine::Ref<engine::GameObject>& panel) {
    e.timeScale = 1;
    Show(panel, false);
    // Asked after the panel is hidden, so a silencing panel does not count itself.
    e.masterVolume = SilencingPanelShown(e) ? 0.0f : 1.0f;
}

void BreakInstead(engine::Engine& e, const engine::Ref<engine::GameObject>& panel,
                  const engine::Ref<engine::GameObject>& adPanel) {
    e.timeScale = 1;
    e.masterVolume = 0;
    Show(panel, false);
    Show(adPanel, true);
}

void ShowLevel(engine::Component& owner, const std::vector<engine::Ref<engine::GameObject>>& levels, int n,
               const char* noun) {
    // With three levels, -1, 3 and an empty slot all fall back to level 0. Levels already active
    // are not hidden.
    if (n >= 0 && n < static_cast<int>(levels.size()) && levels[static_cast<size_t>(n)]) {
        levels[static_cast<size_t>(n)]->SetActive(true);
        return;
    }
    owner.engine().log().Warning(std::string(owner.TypeName()) + ": no " + noun + " for level number " +
                                 std::to_string(n) + "; showing level 0");
    if (!levels.empty() && levels[0]) levels[0]->SetActive(true);
}

bool Decide(Outcome& outcome, Outcome to) {
    // After Won, a later Failed answers false and Won stays.
    if (outcome != Outcome::None) return false;
    outcome = to;
    return true;
}

LevelRun* LevelRun::Of(engine::Engine& e) { return e.service<LevelRun>(); }

}  // namespace levelflow
