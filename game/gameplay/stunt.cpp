#include "game/gameplay/stunt.h"

#include "game/gamestate/run_state.h"
#include "servers/sdk/analytics.h"

engine::Ref<stuntgamemanager> stuntgamemanager::instance;

void stuntgamemanager::Start() {
    if (!instance) instance = this;
    BeginLevel(ModeOf(LevelKind::Stunt), [this] { ShowLevel(gamestate::run.stuntlvno); });
}

void stunttrigger::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& volume = other.gameObject();
    stuntgamemanager* m = manager.get();
    // The controller decides the one outcome and shows its panel; the car stops where it is.
    if (volume.CompareTag("Finish") && (!m || m->Win())) {
        if (rb) rb->SetKinematic(true);
        sdk::LogEvent(engine(), "stunt_level_win");
    }
    if (volume.CompareTag("fail") && (!m || m->Fail())) {
        if (rb) rb->SetKinematic(true);
        sdk::LogEvent(engine(), "stunt_level_fail");
    }
}
