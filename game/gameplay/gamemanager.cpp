#include "game/gameplay/gamemanager.h"

#include <cmath>

#include "game/gameplay/car_access.h"
#include "game/gameplay/level_components.h"
#include "game/gameplay/level_flow.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/run_state.h"
#include "servers/sdk/analytics.h"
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

int NextLevelNumber(int lvno) { return lvno >= 10 ? 1 : lvno + 1; }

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
    if (!ads::StopGameplayLeftBanner()) ads::ShowBannerTopLeft();
    if (!ads::StopGameplayRightBanner()) ads::ShowBannerTopRight();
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
    Show(win_panel, true);
    return true;
}

bool gamemanager::Fail() {
    if (!levelflow::Decide(outcome_, Outcome::Failed)) return false;
    Show(fail_panel, true);
    return true;
}

void gamemanager::controlleroff() {
    for (engine::GameObject* s : Slots()) car::SetDriving(s, false);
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
    bool ready = ads::InterstitialReady();
    car::SetKinematic(player.get(), true);
    car::SetKinematic(player.get(), false);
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
    gamestate::run.lvno = NextLevelNumber(gamestate::run.lvno);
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

void enabledisable::OnEnable() { engine().masterVolume = 0; }
void enabledisable::OnDisable() { engine().masterVolume = 1; }
