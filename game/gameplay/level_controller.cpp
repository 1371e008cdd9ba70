#include "game/gameplay/level_controller.h"

#include "core/engine.h"
#include "game/gameplay/car_access.h"
#include "game/gameplay/level_reward.h"
#include "game/gameplay/level_route.h"
#include "game/gamestate/medals.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/rewards.h"
#include "game/gamestate/tuning.h"
#include "game/services/ads_access.h"
#include "servers/sdk/analytics.h"
#include "world/vehicle/car_model.h"

using levelflow::Show;

namespace {

using RS = gamestate::RunState;
constexpr LevelPanel kPause = LevelPanel::Pause, kWin = LevelPanel::Win;
constexpr auto kLeave = CountdownAtStart::Leave, kHide = CountdownAtStart::Hide, kShow = CountdownAtStart::Show;

// kind, name, scene, number, level noun, pays reward, counts buttons, break over pause, break
// over fail, next's break replaces, countdown, random start, shows level, traffic rides with car
const LevelMode kModes[] = {
    {LevelKind::FreeRoam, "free roam", "gameplay", &RS::lvno, "level object", true, true, true, false, kPause,
     kHide, true, false, false},
    {LevelKind::Parking, "parking", "gameplay", &RS::lvno, "level object", true, true, true, false, kPause,
     kLeave, false, false, false},
    {LevelKind::Checkpoint, "checkpoint", "gameplay", &RS::lvno, "level object", true, true, true, false, kPause,
     kShow, false, true, true},
    {LevelKind::Stunt, "stunt", "stuntgameplay", &RS::stuntlvno, "stunt level object", false, false, false, true,
     kWin, kLeave, false, true, false},
};

}  // namespace

const LevelMode& ModeOf(LevelKind kind) {
    for (const LevelMode& m : kModes)
        if (m.kind == kind) return m;
    return kModes[0];
}

bool GameplayKindOf(int modecount, LevelKind& kind) {
    switch (modecount) {
        case 0: kind = LevelKind::FreeRoam; return true;
        case 1: kind = LevelKind::Parking; return true;
        case 2: kind = LevelKind::Checkpoint; return true;
        default: kind = LevelKind::FreeRoam; return false;
    }
}

void ApplySoundSetting(engine::Engine& e) {
    if (prefs::Get(e, keys::mute) == 0) return;
    for (engine::AudioSource* s : e.FindAll<engine::AudioSource>(true)) s->mute = true;
}

LevelController* LevelController::Of(engine::Engine& e) { return e.service<LevelController>(); }

// Before any source of the scene can sound.
void LevelController::Awake() { ApplySoundSetting(engine()); }

void LevelController::OnDestroy() {
    if (engine().service<LevelController>() == this) engine().SetService<LevelController>(nullptr);
}

std::vector<engine::GameObject*> LevelController::Slots() const {
    std::vector<engine::GameObject*> out;
    for (const auto& car : cars) out.push_back(car.get());
    return out;
}

bool LevelController::PlayerInMotion() const { return car::InMotion(engine(), player.get()); }

void LevelController::BeginLevel(const LevelMode& mode, const std::function<void()>& setUp) {
    engine::Engine& e = engine();
    mode_ = &mode;
    if (!e.service<LevelController>()) e.SetService<LevelController>(this);
    e.timeScale = 1;
    int slot = prefs::Get(e, keys::selectedcar);
    if (slot < 0 || slot >= kCarSlots) {
        // A save from elsewhere: drive the first car rather than stand in an empty map.
        e.log().Warning(std::string(TypeName()) + ": saved car index " + std::to_string(slot) +
                        " is not a car slot; showing car 0");
        slot = 0;
    }
    if (cars[static_cast<size_t>(slot)]) {
        player = cars[static_cast<size_t>(slot)];
        player->SetActive(true);
    }
    engine::Ref<LevelController> self(this);
    ads::SetPlayerInMotion([self] { return self && self->PlayerInMotion(); });
    if (setUp) setUp();
    // A car stranded on a level goes back to its route; in free roam, upright where it is.
    for (vehicle::FlipRecovery* reset : e.FindAll<vehicle::FlipRecovery>(true))
        reset->routePoint = [self](const engine::Vec3& at, engine::Vec3& point, engine::Quat& facing) {
            engine::GameObject* route = self ? self->RouteLevel() : nullptr;
            return route && levelroute::ResetPoint(*route, at, point, facing);
        };
    if (!ads::StopGameplayLeftBanner()) ads::ShowBannerTopLeft();
    if (!ads::StopGameplayRightBanner()) ads::ShowBannerTopRight();
}

void LevelController::ShowLevel(int n) {
    level = n;
    levelflow::ShowLevel(*this, levels, n, mode_->levelNoun);
}

engine::GameObject* LevelController::RouteLevel() const {
    if (level < 0 || level >= static_cast<int>(levels.size())) return nullptr;
    return levels[static_cast<size_t>(level)].get();
}

const engine::Ref<engine::GameObject>& LevelController::PanelOf(LevelPanel p) const {
    return p == LevelPanel::Win ? win_panel : pause_panel;
}

void LevelController::Pause() {
    // One modal panel at a time: over an outcome, a break or a full-screen ad the pause does nothing.
    if (!levelflow::MayPause(engine(), panels())) return;
    pauseAfterBreak_ = false;
    bool ready = mode_->breakOverPause && ads::InterstitialReady();
    // Behind the pause panel the world stands still: car, traffic, walker and countdown.
    levelflow::PauseBehind(engine(), pause_panel);
    if (ready) Show(ad_panel, true);
    if (mode_->countsButtons) sdk::LogEvent(engine(), "Game_Pause_Butn");
}

void LevelController::PauseAfterBreak() {
    if (!levelflow::MayPause(engine(), panels())) return;
    if (!ads::InterstitialReady()) return Pause();
    // The break comes first and the pause panel after it; the car stands still through both,
    // exactly as it was, so the jump it was making is still there on resume.
    engine().timeScale = 0;
    engine().masterVolume = 0;
    Show(ad_panel, true);
    pauseAfterBreak_ = true;
    InvokeRealtime(&LevelController::EndBreakWithPause, levelflow::kInterstitialSeconds);
}

// The pause that ends the break comes when it is due, whatever panel the break left up; a pause
// opened meanwhile has taken its place.
void LevelController::EndBreakWithPause() {
    if (!pauseAfterBreak_) return;
    pauseAfterBreak_ = false;
    levelflow::PauseBehind(engine(), pause_panel);
}

void LevelController::Resume() {
    levelflow::LeavePanel(engine(), pause_panel);
    if (mode_->countsButtons) sdk::LogEvent(engine(), "Game_Resume_Butn");
}

void LevelController::Restart() {
    levelflow::LeavePanel(engine(), pause_panel);
    engine().LoadScene(mode_->scene);
    if (mode_->countsButtons) sdk::LogEvent(engine(), "Game_Restart_Butn");
}

void LevelController::Home() {
    levelflow::LeavePanel(engine(), pause_panel);
    engine().LoadScene("mainmenu");
    sdk::LogEvent(engine(), "Gameplay_Home_butn");
}

void LevelController::HomeAfterAd() {
    if (!ads::InterstitialReady()) return Home();
    levelflow::BreakInstead(engine(), pause_panel, ad_panel);
    Invoke(&LevelController::Home, levelflow::kInterstitialSeconds);
}

void LevelController::Next() {
    levelflow::LeavePanel(engine(), win_panel);
    int& number = gamestate::run.*(mode_->number);
    number = gamestate::NextLevelNumber(engine(), number);
    engine().LoadScene(mode_->scene);
}

void LevelController::NextAfterAd() {
    if (!ads::InterstitialReady()) return Next();
    levelflow::BreakInstead(engine(), PanelOf(mode_->nextBreakReplaces), ad_panel);
    Invoke(&LevelController::Next, levelflow::kInterstitialSeconds);
}

void LevelController::NextAfterRewardedVideo() {
    engine().timeScale = 1;
    int& number = gamestate::run.*(mode_->number);
    number = gamestate::NextLevelNumber(engine(), number);
    engine().masterVolume = 1;
    engine().LoadScene(mode_->scene);
}

bool LevelController::Win() {
    if (!levelflow::Decide(outcome_, Outcome::Won)) return false;
    // The level's coins, once, with the level decided: its reward, and beside it its medal's pay
    // the first time the level earns that medal (the finish is kept for the win panel).
    levelflow::LevelRun* run = levelflow::LevelRun::Of(engine());
    const medals::Award award = run ? run->Finish(true) : medals::Award{};
    if (mode_->paysReward) {
        // The reward is the scene's, set on the win panel's progress component.
        auto* progress = win_panel ? win_panel->GetComponent<levellock>() : nullptr;
        result_ = {Outcome::Won, progress ? progress->Reward() : gamestate::Tuned(engine()).levelReward};
        PayWin(result_);
    } else {
        result_ = {Outcome::Won, 0};
    }
    medals::Pay(engine(), award);
    Show(win_panel, true);
    return true;
}

void LevelController::PayWin(const levelflow::LevelResult& result) {
    gamestate::PayLevelWin(engine(), gamestate::run.lvno, result.reward);
}

bool LevelController::Fail() {
    if (!levelflow::Decide(outcome_, Outcome::Failed)) return false;
    result_ = {Outcome::Failed, 0};
    if (levelflow::LevelRun* run = levelflow::LevelRun::Of(engine())) run->Finish(false);
    Show(fail_panel, true);
    if (mode_->breakOverFail && ads::InterstitialReady()) Show(ad_panel, true);
    return true;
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
