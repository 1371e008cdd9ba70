#include "game/gameplay/level_flow.h"

#include "core/engine.h"

namespace levelflow {

void Show(const engine::Ref<engine::GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

void PauseBehind(engine::Engine& e, const engine::Ref<engine::GameObject>& panel) {
    Show(panel, true);
    e.masterVolume = 0;
    e.timeScale = 0;
}

void LeavePanel(engine::Engine& e, const engine::Ref<engine::GameObject>& panel) {
    e.timeScale = 1;
    Show(panel, false);
    e.masterVolume = 1;
}

void InterstitialThen(engine::Component& by, const engine::Ref<engine::GameObject>& panel,
                      const engine::Ref<engine::GameObject>& adPanel,
                      const std::string& operation) {
    engine::Engine& e = by.engine();
    e.timeScale = 1;
    e.masterVolume = 0;
    Show(panel, false);
    Show(adPanel, true);
    by.Invoke(operation, kInterstitialSeconds);
}

bool Decide(Outcome& outcome, Outcome to) {
    if (outcome != Outcome::None) return false;
    outcome = to;
    return true;
}

}  // namespace levelflow
