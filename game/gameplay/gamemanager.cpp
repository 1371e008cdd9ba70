#include "game/gameplay/gamemanager.h"

#include <cmath>

#include "game/gameplay/best_run.h"
#include "game/gameplay/car_access.h"
#include "game/gameplay/level_components.h"
#include "game/gameplay/level_flow.h"
#include "game/gameplay/level_reward.h"
#include "game/gameplay/level_route.h"
#include "game/gamestate/medals.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/rewards.h"
#include "game/gamestate/run_state.h"
#include "game/gamestate/tuning.h"
#include "servers/sdk/analytics.h"
#include "world/vehicle/car_model.h"
#include "world/vehicle/follow_camera.h"
#include "game/services/ads_access.h"

engine::Ref<gamemanager> gamemanager::instance;

namespace {
// Where the walker starts, in the car's own frame: behind it and to its right, the kerb side.
const engine::Vec3 kWalkerFromCar{-3.0f, 0, -4.0f};
}  // namespace

using levelflow::Show;

void ApplySoundSetting(engine::Engine& e) {
    if (prefs::Get(e, keys::mute) == 0) return;
    for (engine::AudioSource* s : e.FindAll<engine::AudioSource>(true)) s->mute = true;
}

std::vector<engine::GameObject*> gamemanager::Slots() const {
    return {torvane.get(), hilux.get(), grandy.get(), civic.get(), civic2022.get(), civic2008.get(), lc300.get()};
}

void gamemanager::AttachTraffic(engine::GameObject* to, bool takeRotation) {
    engine::GameObject* spawner = trafficspawner.get();
    if (!spawner || !to) return;
    spawner->transform.SetParent(&to->transform, true);
    spawner->transform.SetPosition(to->transform.position());
    if (takeRotation) spawner->transform.SetRotation(to->transform.rotation());
}

// Before any source of the scene can sound.
void gamemanager::Awake() { ApplySoundSetting(engine()); }

void gamemanager::Start() {
    engine::Engine& e = engine();
    e.timeScale = 1;
    e.targetFrameRate = 60;
    if (!instance) instance = this;

    currentcar = prefs::Get(e, keys::selectedcar);
    auto slots = Slots();
    int slot = currentcar;
    if (slot < 0 || slot >= static_cast<int>(slots.size())) {
        // A save from elsewhere: drive the first car rather than stand in an empty map.
        e.log().Warning("gamemanager: saved car index " + std::to_string(currentcar) +
                        " is not a car slot; showing car 0");
        slot = 0;
    }
    if (slots[slot]) {
        player = slots[slot];
        player->SetActive(true);
    }

    // No car moves before the player is in it: a throttle held from the first frame leaves the
    // saved car where it stands (the scheduled switch-off below still runs, as it always has).
    controlleroff();
    {
        engine::Ref<gamemanager> self(this);
        ads::SetPlayerInMotion([self] { return self && self->PlayerInMotion(); });
    }

    modecount = gamestate::run.modecount;
    switch (modecount) {
        case 0: {
            if (position.empty()) {
                e.log().Warning("gamemanager: free mode has no start points");
            } else {
                randomposition = position[e.RandomRange(0, static_cast<int>(position.size()))];
                // The walker starts at the point (placed after set-up) with the car beside it.
                if (player && randomposition) {
                    engine::Quat r = randomposition->transform.rotation();
                    player->transform.SetPosition(randomposition->transform.position() + r * engine::Vec3{3.0f, 0, 0});
                    player->transform.SetRotation(r);
                }
            }
            if (timer) timer->gameObject().SetActive(false);
            break;
        }
        case 1: Show(parkin_gmode, true); break;
        case 2: {
            Show(checkpoint_mode, true);
            level = gamestate::run.lvno;
            if (level >= 0 && level < static_cast<int>(levels.size()) && levels[level]) {
                levels[level]->SetActive(true);
            } else {
                e.log().Warning("gamemanager: no level object for level number " + std::to_string(level) +
                                "; showing level 0");
                if (!levels.empty() && levels[0]) levels[0]->SetActive(true);
            }
            if (timer) timer->gameObject().SetActive(true);
            AttachTraffic(player.get(), true);
            break;
        }
        default: break;
    }
    Invoke("controlleroff", 1.0f);
    // A car stranded in a checkpoint level goes back to the route; in free roam, upright where it is.
    for (vehicle::FlipRecovery* reset : e.FindAll<vehicle::FlipRecovery>(true)) {
        engine::Ref<gamemanager> self(this);
        reset->routePoint = [self](const engine::Vec3& at, engine::Vec3& point, engine::Quat& facing) {
            gamemanager* m = self.get();
            auto* mode = m && m->modecount == 2 && m->checkpoint_mode
                             ? m->checkpoint_mode->GetComponent<checkpointmode>()
                             : nullptr;
            if (!mode || m->level < 0 || m->level >= static_cast<int>(mode->levels.size()) ||
                !mode->levels[m->level])
                return false;
            return levelroute::ResetPoint(*mode->levels[m->level], at, point, facing);
        };
    }
    if (!ads::StopGameplayLeftBanner()) ads::ShowBannerTopLeft();
    if (!ads::StopGameplayRightBanner()) ads::ShowBannerTopRight();
}

bool gamemanager::PlayerInMotion() const {
    return car::InMotion(engine(), player.get());
}

void gamemanager::Update() {
    // A car left at speed has rolled to a stop: now it stands, as a parked car does.
    engine::GameObject* car = rollingOut_.get();
    if (!car) return;
    if (car::Driving(car)) {
        rollingOut_ = nullptr;
        return;
    }
    if (car::Speed(car) < car::kStoppedKmh) {
        car::SetKinematic(car, true);
        rollingOut_ = nullptr;
    }
}

void gamemanager::LateUpdate() {
    // Once the level has placed the car, the walker starts on foot beside it.
    if (walkerPlaced_) return;
    walkerPlaced_ = true;
    engine::GameObject* walker = fpsplayer.get();
    engine::GameObject* car = player.get();
    if (!walker || !car || walker->parent() == car) return;
    // Behind the car and a little to its kerb side, facing it, so the car fills the view.
    engine::Vec3 carAt = car->transform.position();
    engine::Vec3 at = carAt + car->transform.rotation() * kWalkerFromCar;
    engine::Vec3 look = carAt - at;
    walker->transform.SetPosition({at.x, walker->transform.position().y, at.z});
    walker->transform.SetRotation(engine::Quat::Euler(0, std::atan2(look.x, look.z) / engine::kDegToRad, 0));
}

bool gamemanager::Win() {
    if (!levelflow::Decide(outcome_, Outcome::Won)) return false;
    // The level's coins, once, with the level decided: its reward, and beside it its medal's pay
    // the first time the level earns that medal (the finish is kept here for the win panel).
    const medals::Award award = bestrun::instance ? bestrun::instance->Finish(true) : medals::Award{};
    // The reward is the scene's, set on the win panel's progress component.
    auto* progress = win_panel ? win_panel->GetComponent<levellock>() : nullptr;
    result_ = {Outcome::Won, progress ? progress->Reward() : gamestate::Tuned(engine()).levelReward};
    PayWin(result_);
    medals::Pay(engine(), award);
    Show(win_panel, true);
    return true;
}

void gamemanager::PayWin(const levelflow::LevelResult& result) {
    gamestate::PayLevelWin(engine(), gamestate::run.lvno, result.reward);
}

bool gamemanager::Fail() {
    if (!levelflow::Decide(outcome_, Outcome::Failed)) return false;
    result_ = {Outcome::Failed, 0};
    if (bestrun* run = bestrun::instance.get()) run->Finish(false);
    Show(fail_panel, true);
    return true;
}

void gamemanager::controlleroff() {
    // The car the player already sits in (got in within the level's first second) drives on.
    engine::GameObject* inside = fpsplayer ? fpsplayer->parent() : nullptr;
    for (engine::GameObject* s : Slots())
        if (s != inside) car::SetDriving(s, false);
}

void gamemanager::enter() {
    engine::GameObject* car = player.get();
    // Whatever asks (a stale button, a recording, a scenario), a car the player does not own
    // is never driven.
    if (auto* walker = fpsplayer ? fpsplayer->GetComponent<fpstrigger>() : nullptr;
        walker && car && !walker->MayDrive(car)) {
        engine().log().Warning("gamemanager: " + car->Path() + " is locked; it cannot be entered");
        return;
    }
    bool ready = ads::InterstitialReady();
    entered_ = true;
    rollingOut_ = nullptr;
    car::SetDriving(car, true);
    car::SetKinematic(car, false);
    AttachTraffic(car, false);
    if (fpsplayer && car) fpsplayer->transform.SetParent(&car->transform, true);
    Show(fpsplayer, false);
    Show(fps, false);
    // The follow camera follows whichever car is being driven.
    if (rcccam && car)
        if (auto* follow = rcccam->GetComponent<vehicle::FollowCamera>()) follow->target = car;
    Show(rcccam, true);
    Show(carcontrollerui, true);
    if (ready) Show(ad_panel, true);
    sdk::LogEvent(engine(), "Car_Enter");
}

void gamemanager::exit() {
    bool ready = ads::InterstitialReady();
    engine::GameObject* car = player.get();
    car::SetDriving(car, false);
    // Getting out at speed does not stop the car dead: it rolls on, braked, and stands once it
    // has stopped.
    if (car && car::Speed(car) >= car::kStoppedKmh)
        rollingOut_ = car;
    else
        car::SetKinematic(car, true);
    Show(carcontrollerui, false);
    Show(fps, true);
    if (fpsplayer) fpsplayer->transform.SetParent(nullptr, true);
    Show(fpsplayer, true);
    AttachTraffic(fpsplayer.get(), false);
    Show(rcccam, false);
    if (fpsplayer) fpsplayer->transform.SetRotation(engine::Quat{});
    if (ready) Show(ad_panel, true);
    sdk::LogEvent(engine(), "Car_Exit");
}

void gamemanager::puse() {
    // One modal panel at a time: over an outcome, a break or a full-screen ad the pause does nothing.
    if (!levelflow::MayPause(engine(), panels())) return;
    bool ready = ads::InterstitialReady();
    // Behind the pause panel the world stands still: car, traffic, walker and countdown.
    levelflow::PauseBehind(engine(), pause_panel);
    if (ready) Show(ad_panel, true);
    sdk::LogEvent(engine(), "Game_Pause_Butn");
}

void gamemanager::resume() {
    levelflow::LeavePanel(engine(), pause_panel);
    sdk::LogEvent(engine(), "Game_Resume_Butn");
}

void gamemanager::restart() {
    levelflow::LeavePanel(engine(), pause_panel);
    engine().LoadScene("gameplay");
    sdk::LogEvent(engine(), "Game_Restart_Butn");
}

void gamemanager::nextad() {
    if (!ads::InterstitialReady()) return next();
    levelflow::InterstitialThen(*this, pause_panel, ad_panel, "next");
}

void gamemanager::next() {
    levelflow::LeavePanel(engine(), win_panel);
    gamestate::run.lvno = gamestate::NextLevelNumber(engine(), gamestate::run.lvno);
    engine().LoadScene("gameplay");
}

void gamemanager::homead() {
    if (!ads::InterstitialReady()) return home();
    levelflow::InterstitialThen(*this, pause_panel, ad_panel, "home");
}

void gamemanager::home() {
    levelflow::LeavePanel(engine(), pause_panel);
    engine().LoadScene("mainmenu");
    sdk::LogEvent(engine(), "Gameplay_Home_butn");
}

bool levelflow::SilencingPanelShown(engine::Engine& e) {
    for (enabledisable* p : e.FindAll<enabledisable>())
        if (p->isActiveAndEnabled()) return true;
    return false;
}

void enabledisable::OnEnable() { engine().masterVolume = 0; }
// An advertisement break that ends over the fail panel leaves the game silent.
void enabledisable::OnDisable() {
    if (!levelflow::SilencingPanelShown(engine())) engine().masterVolume = 1;
}
