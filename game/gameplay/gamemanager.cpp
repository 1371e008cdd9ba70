#include "game/gameplay/gamemanager.h"

#include <cmath>

#include "game/gameplay/car_access.h"
#include "game/gameplay/level_components.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/run_state.h"
#include "game/services/ads_access.h"
#include "servers/sdk/analytics.h"
#include "world/vehicle/car_model.h"
#include "world/vehicle/follow_camera.h"

engine::Ref<gamemanager> gamemanager::instance;

namespace {
// Where the walker starts, in the car's own frame: behind it and to its right, the kerb side.
const engine::Vec3 kWalkerFromCar{-3.0f, 0, -4.0f};
}  // namespace

using levelflow::Show;

void gamemanager::AttachTraffic(engine::GameObject* to, bool takeRotation) {
    engine::GameObject* spawner = trafficSpawner.get();
    if (!spawner || !to) return;
    spawner->transform.SetParent(&to->transform, true);
    spawner->transform.SetPosition(to->transform.position());
    if (takeRotation) spawner->transform.SetRotation(to->transform.rotation());
}

void gamemanager::Start() {
    engine::Engine& e = engine();
    e.targetFrameRate = 60;
    if (!instance) instance = this;
    if (!e.service<LevelHost>()) e.SetService<LevelHost>(this);
    currentcar = prefs::Get(e, keys::selectedcar);
    modecount = gamestate::run.modecount;
    LevelKind kind;
    const bool known = GameplayKindOf(modecount, kind);
    const LevelMode& mode = ModeOf(kind);
    BeginLevel(mode, [&] {
        // No car moves before the player is in it: a throttle held from the first frame leaves
        // the saved car where it stands (the scheduled switch-off below still runs, as it always
        // has).
        SwitchOffIdleCars();
        if (known) SetUpMode(mode);
        Invoke(&gamemanager::SwitchOffIdleCars, 1.0f);
    });
}

void gamemanager::SetUpMode(const LevelMode& mode) {
    engine::Engine& e = engine();
    if (mode.randomStart) {
        if (startPoints.empty()) {
            e.log().Warning("gamemanager: free mode has no start points");
        } else {
            chosenStart = startPoints[static_cast<size_t>(e.RandomRange(0, static_cast<int>(startPoints.size())))];
            // The walker starts at the point (placed after set-up) with the car beside it.
            if (player && chosenStart) {
                engine::Quat r = chosenStart->transform.rotation();
                player->transform.SetPosition(chosenStart->transform.position() + r * engine::Vec3{3.0f, 0, 0});
                player->transform.SetRotation(r);
            }
        }
    }
    if (mode.kind == LevelKind::Parking) Show(parkingRoot, true);
    if (mode.kind == LevelKind::Checkpoint) Show(checkpointRoot, true);
    if (mode.showsLevel) ShowLevel(gamestate::run.lvno);
    if (countdownText && mode.countdown != CountdownAtStart::Leave)
        countdownText->gameObject().SetActive(mode.countdown == CountdownAtStart::Show);
    if (mode.trafficRidesWithCar) AttachTraffic(player.get(), true);
}

engine::GameObject* gamemanager::RouteLevel() const {
    // A car stranded in a checkpoint level goes back to the route; in free roam, upright where it is.
    auto* route = modecount == 2 && checkpointRoot ? checkpointRoot->GetComponent<checkpointmode>() : nullptr;
    if (!route || level < 0 || level >= static_cast<int>(route->levels.size())) return nullptr;
    return route->levels[static_cast<size_t>(level)].get();
}

void gamemanager::OnDestroy() {
    if (engine().service<LevelHost>() == this) engine().SetService<LevelHost>(nullptr);
    LevelController::OnDestroy();
}

void gamemanager::OfferCar(bool inVolume, bool owned) {
    if (enterButton) enterButton->SetActive(inVolume && owned);
    if (lockedNotice) lockedNotice->SetActive(inVolume && !owned);
}

void gamemanager::ShowCountdown(const std::string& text) {
    if (countdownText) countdownText->text = text;
}

void gamemanager::PlayCountdownTick() {
    if (countdownTick) countdownTick->Play();
}

void gamemanager::PlayPickup() {
    if (pickupSound) pickupSound->Play();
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

void gamemanager::SwitchOffIdleCars() {
    // The car the player already sits in (got in within the level's first second) drives on.
    engine::GameObject* inside = fpsplayer ? fpsplayer->parent() : nullptr;
    for (engine::GameObject* s : Slots())
        if (s != inside) car::SetDriving(s, false);
}

void gamemanager::GetIn() {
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
    if (followCamera && car)
        if (auto* follow = followCamera->GetComponent<vehicle::FollowCamera>()) follow->target = car;
    Show(followCamera, true);
    Show(drivingControls, true);
    if (ready) Show(ad_panel, true);
    sdk::LogEvent(engine(), "Car_Enter");
}

void gamemanager::GetOut() {
    bool ready = ads::InterstitialReady();
    engine::GameObject* car = player.get();
    car::SetDriving(car, false);
    // Getting out at speed does not stop the car dead: it rolls on, braked, and stands once it
    // has stopped.
    if (car && car::Speed(car) >= car::kStoppedKmh)
        rollingOut_ = car;
    else
        car::SetKinematic(car, true);
    Show(drivingControls, false);
    Show(fps, true);
    if (fpsplayer) fpsplayer->transform.SetParent(nullptr, true);
    Show(fpsplayer, true);
    AttachTraffic(fpsplayer.get(), false);
    Show(followCamera, false);
    if (fpsplayer) fpsplayer->transform.SetRotation(engine::Quat{});
    if (ready) Show(ad_panel, true);
    sdk::LogEvent(engine(), "Car_Exit");
}
