#include "game/gameplay/stunt.h"

#include "game/gameplay/best_run.h"
#include "game/gameplay/car_access.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/level_flow.h"
#include "game/gameplay/level_route.h"
#include "world/vehicle/car_model.h"
#include "game/gamestate/medals.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/run_state.h"
#include "game/gamestate/tuning.h"
#include "servers/sdk/analytics.h"
#include "game/services/ads_access.h"

engine::Ref<stuntgamemanager> stuntgamemanager::instance;

using levelflow::Show;

void stuntgamemanager::Awake() { ApplySoundSetting(engine()); }

void stuntgamemanager::Start() {
    engine::Engine& e = engine();
    if (!instance) instance = this;
    e.timeScale = 1;
    int index = prefs::Get(e, keys::selectedcar);
    std::vector<engine::GameObject*> slots = {torvane.get(),   hilux.get(),     grandy.get(), civic.get(),
                                              civic2022.get(), civic2008.get(), lc300.get()};
    if (index < 0 || index >= static_cast<int>(slots.size())) {
        e.log().Warning("stuntgamemanager: saved car index " + std::to_string(index) +
                        " is not a car slot; showing car 0");
        index = 0;
    }
    if (slots[index]) {
        player = slots[index];
        player->SetActive(true);
    }
    level = gamestate::run.stuntlvno;
    if (level >= 0 && level < static_cast<int>(levels.size()) && levels[level]) {
        levels[level]->SetActive(true);
    } else {
        e.log().Warning("stuntgamemanager: no stunt level object for level number " + std::to_string(level) +
                        "; showing level 0");
        if (!levels.empty() && levels[0]) levels[0]->SetActive(true);
    }
    if (!ads::StopGameplayLeftBanner()) ads::ShowBannerTopLeft();
    if (!ads::StopGameplayRightBanner()) ads::ShowBannerTopRight();
    engine::Ref<stuntgamemanager> self(this);
    ads::SetPlayerInMotion([self] { return self && car::InMotion(self->engine(), self->player.get()); });
    // A car stranded on the track goes back to the last gantry it passed.
    for (vehicle::FlipRecovery* reset : e.FindAll<vehicle::FlipRecovery>(true))
        reset->routePoint = [self](const engine::Vec3& at, engine::Vec3& point, engine::Quat& facing) {
            stuntgamemanager* m = self.get();
            if (!m || m->level < 0 || m->level >= static_cast<int>(m->levels.size()) || !m->levels[m->level])
                return false;
            return levelroute::ResetPoint(*m->levels[m->level], at, point, facing);
        };
}

void stuntgamemanager::pauses() {
    if (!levelflow::MayPause(engine(), panels())) return;
    if (!ads::InterstitialReady()) return puse();
    // The break comes first and the pause panel after it; the car stands still through both,
    // exactly as it was, so the jump it was making is still there on resume.
    engine().timeScale = 0;
    engine().masterVolume = 0;
    Show(ad_panel, true);
    pauseAfterBreak_ = true;
    InvokeRealtime("puse", levelflow::kInterstitialSeconds);
}

void stuntgamemanager::puse() {
    // The pause that ends the break comes when its call is due; the pause key in the meantime,
    // like any other time a panel is up, does nothing.
    bool afterBreak = pauseAfterBreak_ && !engine().IsInvoking(*this, "puse");
    if (!afterBreak && !levelflow::MayPause(engine(), panels())) return;
    pauseAfterBreak_ = false;
    // Behind the pause panel the car and the level stand still.
    levelflow::PauseBehind(engine(), pause_panel);
}

bool stuntgamemanager::Win() {
    if (!levelflow::Decide(outcome_, levelflow::Outcome::Won)) return false;
    // The finish is kept and its medal paid once, with the level decided (a stunt win pays no
    // reward of its own).
    if (bestrun* run = bestrun::instance.get()) medals::Pay(engine(), run->Finish(true));
    return true;
}

bool stuntgamemanager::Fail() {
    if (!levelflow::Decide(outcome_, levelflow::Outcome::Failed)) return false;
    if (bestrun* run = bestrun::instance.get()) run->Finish(false);
    return true;
}

void stuntgamemanager::resume() {
    levelflow::LeavePanel(engine(), pause_panel);
}

void stuntgamemanager::restart() {
    levelflow::LeavePanel(engine(), pause_panel);
    engine().LoadScene("stuntgameplay");
}

void stuntgamemanager::homead() {
    if (!ads::InterstitialReady()) return home();
    levelflow::InterstitialThen(*this, pause_panel, ad_panel, "home");
}

void stuntgamemanager::home() {
    levelflow::LeavePanel(engine(), pause_panel);
    engine().LoadScene("mainmenu");
    sdk::LogEvent(engine(), "Gameplay_Home_butn");
}

void stuntgamemanager::nextad() {
    if (!ads::InterstitialReady()) return next();
    levelflow::InterstitialThen(*this, win_panel, ad_panel, "next");
}

void stuntgamemanager::next() {
    levelflow::LeavePanel(engine(), win_panel);
    gamestate::run.stuntlvno = gamestate::NextLevelNumber(engine(), gamestate::run.stuntlvno);
    engine().LoadScene("stuntgameplay");
}

void stuntgamemanager::REWARDEDnext() {
    engine().timeScale = 1;
    gamestate::run.stuntlvno = gamestate::NextLevelNumber(engine(), gamestate::run.stuntlvno);
    engine().masterVolume = 1;
    engine().LoadScene("stuntgameplay");
}

void stunttrigger::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& volume = other.gameObject();
    stuntgamemanager* m = manager.get();
    // Once the level is won or lost, no other volume changes its outcome.
    if (m && m->ended()) return;
    if (volume.CompareTag("Finish") && (!m || m->Win())) {
        if (m) Show(m->win_panel, true);
        if (rb) rb->SetKinematic(true);
        sdk::LogEvent(engine(), "stunt_level_win");
    }
    if (volume.CompareTag("fail") && (!m || m->Fail())) {
        if (rb) rb->SetKinematic(true);
        if (m) {
            Show(m->fail_panel, true);
            // The break (its notice, its locked buttons) only when an advertisement is coming.
            if (ads::InterstitialReady()) Show(m->ad_panel, true);
        }
        sdk::LogEvent(engine(), "stunt_level_fail");
    }
}
