/*
 * Runs the main menu by switching panels on and off, applying and saving settings, and passing
 * purchases, paint and rims on to the garage and vehicle code. Start replays the saved settings
 * through the same private setters the buttons use, so display, engine and save are changed in one
 * place. Mode and level choices are written into the shared run state before a gameplay scene is
 * requested. Routes into gameplay end in LoadScene, which fills a loading bar over several frames
 * and only then lets the new scene activate.
 */
#include "game/frontend/mainmenu.h"

#include "game/gamestate/prefs.h"
#include "game/gamestate/rewards.h"
#include "game/gamestate/run_state.h"
#include "game/gamestate/tuning.h"
#include "game/garage/shop.h"
#include "game/garage/wheelcustomization.h"
#include "servers/sdk/analytics.h"
#include "world/vehicle/customization.h"
#include "world/vehicle/settings.h"
#include "game/services/ads_access.h"

using engine::Button;
using engine::Color;

engine::Ref<mainmenu> mainmenu::instance;
// These are references into gamestate::run, so a choice made in the menu is written there directly
// and nothing has to be copied before a scene loads.
int& mainmenu::lvno = gamestate::run.lvno;
int& mainmenu::stuntlvno = gamestate::run.stuntlvno;
int& mainmenu::modecount = gamestate::run.modecount;

namespace {
const Color kGreen{0, 1, 0, 1};
const Color kWhite{1, 1, 1, 1};

void SetInteractable(Button* b, bool on) {
    if (b) b->interactable = on;
}

// One option of a settings row: the chosen one is marked and takes no second press.
void MarkChoice(Button* b, bool chosen) {
    if (!b) return;
    b->interactable = !chosen;
    b->selected = chosen;
}
void Show(const engine::Ref<engine::GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

// The garage's screens find the menu as a service while it exists.
void mainmenu::Awake() {
    // The first menu to wake holds the service; a second one leaves it alone.
    if (!engine().service<gamestate::MenuView>()) engine().SetService<gamestate::MenuView>(this);
}

void mainmenu::OnDestroy() {
    // Only the menu that holds the service clears it, so destroying another one does not
    // unregister the live menu, and the service is not left pointing at a destroyed object.
    if (engine().service<gamestate::MenuView>() == this) engine().SetService<gamestate::MenuView>(nullptr);
}

// Applying the saved settings goes through the button setters, so each value is also written back,
// and the sound, frame rate and quality events are logged on every start as well as on a press.
void mainmenu::Start() {
    engine::Engine& e = engine();
    e.timeScale = 1;
    if (!instance) instance = this;
    if (!e.canQuit()) Show(quit_button, false);
    ShowWallet(prefs::Get(e, keys::coine));
    SetMuted(prefs::Get(e, keys::mute) != 0);
    // The colour buttons read these flags rather than the save, so a purchase has to update both,
    // as BuyBodyColour does.
    blackOwned = prefs::Get(e, keys::black) == 1;
    nardoOwned = prefs::Get(e, keys::nardo) == 1;
    // A scheme or quality outside 0..2 applies none.
    if (const int scheme = prefs::Get(e, keys::controller); scheme >= 0 && scheme <= 2) ChooseScheme(scheme);
    SetFrameRate(prefs::Get(e, keys::fps) != 0);
    if (const int quality = prefs::Get(e, keys::graphic); quality >= 0 && quality <= 2) ChooseQuality(quality);
    // The menu always runs at 60; a saved 30 only marks its button until pressed again.
    e.targetFrameRate = 60;
}

// Changes only the display and the menu's copy. It saves nothing, so callers pass an amount that
// is already the wallet's.
void mainmenu::ShowWallet(int wallet) {
    if (coinText) coinText->text = std::to_string(wallet);
    money = wallet;
}

// ---- settings ----

// The event names are the other way round from what the buttons do, as the analytics has them.
void mainmenu::SetMuted(bool muted) {
    for (engine::AudioSource* source : {music.get(), buttonsound.get()})
        if (source) source->mute = muted;
    MarkChoice(muteOffButton.get(), !muted);
    MarkChoice(muteOnButton.get(), muted);
    prefs::Set(engine(), keys::mute, muted ? 1 : 0);
    sdk::LogEvent(engine(), muted ? "Sound_On" : "Sound_Off");
}

void mainmenu::MuteOn() { SetMuted(true); }
void mainmenu::MuteOff() { SetMuted(false); }

// Needs 0 to 2, since the number indexes both arrays unchecked: Start filters the saved value and
// the buttons pass constants. Unlike the other settings rows, the chosen button turns green and
// can still be pressed.
void mainmenu::ChooseScheme(int scheme) {
    // By the saved number: 0 steering wheel, 1 tilt, 2 touch buttons.
    static constexpr vehicle::MobileController kSchemes[] = {vehicle::MobileController::SteeringWheel,
                                                             vehicle::MobileController::Gyro,
                                                             vehicle::MobileController::TouchScreen};
    Button* const buttons[] = {steeringWheelButton.get(), tiltButton.get(), touchButton.get()};
    vehicle::VehicleSettings::Instance().mobileController = kSchemes[scheme];
    for (int i = 0; i < 3; ++i)
        if (Button* b = buttons[i]) {
            b->color = i == scheme ? kGreen : kWhite;
            b->selected = i == scheme;
        }
    prefs::Set(engine(), keys::controller, scheme);
}

void mainmenu::SteerByWheel() { ChooseScheme(0); }
void mainmenu::SteerByTilt() { ChooseScheme(1); }
void mainmenu::SteerByButtons() { ChooseScheme(2); }

void mainmenu::SetFrameRate(bool thirty) {
    engine().targetFrameRate = thirty ? 30 : 60;
    MarkChoice(fps60.get(), !thirty);
    MarkChoice(fps30.get(), thirty);
    prefs::Set(engine(), keys::fps, thirty ? 1 : 0);
    sdk::LogEvent(engine(), thirty ? "30FPS" : "60FPS");
}

void mainmenu::FPS60() { SetFrameRate(false); }
void mainmenu::FPS30() { SetFrameRate(true); }

// Needs 0 to 2 as well, for the event names are indexed by it directly.
void mainmenu::ChooseQuality(int level) {
    // By the saved number: 0 low, 1 mid, 2 high.
    static constexpr const char* kEvents[] = {"Low_Graphics", "Mid_Graphics", "High_Graphics"};
    Button* const buttons[] = {low.get(), mid.get(), high.get()};
    engine().qualityLevel = level;
    for (int i = 0; i < 3; ++i) MarkChoice(buttons[i], i == level);
    prefs::Set(engine(), keys::graphic, level);
    sdk::LogEvent(engine(), kEvents[level]);
}

void mainmenu::Low() { ChooseQuality(0); }
void mainmenu::Mid() { ChooseQuality(1); }
void mainmenu::High() { ChooseQuality(2); }

// ---- navigation, coins, links, banners ----

void mainmenu::play() {
    Show(mainmenu_panel, false);
    Show(car_selection, true);
    sdk::LogEvent(engine(), "Play_butn");
}

void mainmenu::quit() {
    // Asked again here and in yes(), so quitting does not depend on the button having been hidden
    // by Start.
    if (!engine().canQuit()) return;
    Show(mainmenu_panel, false);
    Show(quit_panel, true);
}

void mainmenu::no() {
    Show(quit_panel, false);
    Show(mainmenu_panel, true);
}

void mainmenu::yes() {
    if (engine().canQuit()) engine().Quit();
}

void mainmenu::CreditVideoReward() {
    ShowWallet(gamestate::PayVideoReward(engine()));
    sdk::LogEvent(engine(), "rewarded_ad_coine");
}

void mainmenu::CreditTestCoins() {
    ShowWallet(prefs::Add(engine(), keys::coine, gamestate::Tuned(engine()).testCoins));
}

void mainmenu::HideNoInternetText() { Show(noInternetText, false); }

void mainmenu::mainmenusmartbanner() {
    // Each side has its own stop flag, so one banner can show while the other is held back.
    if (!ads::StopMainMenuLeftBanner()) ads::ShowBannerTopLeft();
    if (!ads::StopMainMenuRightBanner()) ads::ShowBannerTopRight();
    engine().log().Info("banneradon");
}

void mainmenu::PrivacyPolicy() { engine().OpenURL(privacyPolicyUrl); }

void mainmenu::MoreGames() {
    engine().OpenURL(moreGamesUrl);
    sdk::LogEvent(engine(), "MoreGames");
}

void mainmenu::RateUs() { engine().OpenURL(rateUsUrl); }

// ---- mode and level selection ----

void mainmenu::freemode() {
    Show(mode_selection, false);
    // Free, parking and checkpoint play share build index 2 and are told apart by modecount 0, 1
    // and 2, so it is set before the load is requested. Stunt play has its own scene at index 3.
    modecount = 0;
    LoadScene(2);
    sdk::LogEvent(engine(), "Free_Mode_butn");
}

void mainmenu::checkpointmode() {
    Show(mode_selection, false);
    Show(checkpoint_level_selection, true);
    modecount = 2;
}

// Only records the level; the load is a separate call, so picking again before it simply
// overwrites the number.
void mainmenu::levelno(int level) { lvno = level; }

void mainmenu::checkpointmodeloadscene() {
    Show(checkpoint_level_selection, false);
    // With an interstitial ready, the ads panel is shown first and the load follows 3 seconds
    // later; otherwise it starts at once. The interstitial itself is requested at the end of
    // LoadScene.
    if (ads::InterstitialReady()) {
        Show(ads_panel, true);
        Invoke(&mainmenu::loadscene, 3.0f);
    } else {
        LoadScene(2);
    }
    sdk::LogEvent(engine(), "Checkpoint_Mode_butn");
}

void mainmenu::StuntModeSelection() {
    Show(mode_selection, false);
    Show(stunt_level_selection, true);
}

void mainmenu::stuntlevelno(int level) { stuntlvno = level; }

void mainmenu::stuntmode() {
    Show(mode_selection, false);
    LoadScene(3);
    sdk::LogEvent(engine(), "stunt_Mode_butn");
}

// Gives Invoke a member function without arguments to call, since LoadScene needs an index.
void mainmenu::loadscene() { LoadScene(2); }

void mainmenu::parkingmodeselection() {
    Show(mode_selection, false);
    Show(parking_level_selection, true);
    modecount = 1;
}

void mainmenu::parkingmodeloadscene() {
    Show(parking_level_selection, false);
    modecount = 1;
    if (ads::InterstitialReady()) {
        Show(ads_panel, true);
        Invoke(&mainmenu::loadscene, 3.0f);
    } else {
        LoadScene(2);
    }
}

// ---- showroom navigation and body colours ----

void mainmenu::ShowModeSelection() {
    Show(car_selection, false);
    Show(mode_selection, true);
    sdk::LogEvent(engine(), "Mode_selection_panelbutn");
}

void mainmenu::select() {
    Show(car_selection, false);
    Show(mainmenu_panel, true);
    sdk::LogEvent(engine(), "Select_butn");
}

void mainmenu::garagetomainmenu() {
    if (ads::InterstitialReady()) Show(ads_panel, true);
}

void mainmenu::garagead() {
    if (!ads::InterstitialReady()) return;
    ads::ShowInterstitial();
    Invoke(&mainmenu::banneron, 1.0f);
}

void mainmenu::customizationinterad() {
    if (ads::InterstitialReady()) Show(ads_panel, true);
    sdk::LogEvent(engine(), "customization_inter_ad");
}

// Reads the wallet again from the save. WalletChanged calls this too, so coins spent on the
// garage's screens reach the menu's display.
void mainmenu::setcash() { ShowWallet(prefs::Get(engine(), keys::coine)); }

// Select and buy are opposites: an owned colour can be selected and hides the buy button, while an
// unowned one can be looked at on the car but not selected.
void mainmenu::BodyColour(int count, int priceValue, const Color& colour, bool owned) {
    if (count) colourOnShow = count;
    if (priceText) priceText->text = std::to_string(priceValue);
    if (bodyMaterial) bodyMaterial->color = colour;
    SetInteractable(selectButton.get(), owned);
    Show(buyButton, !owned);
}

// The built-in price is passed along as the mark of a scene that set none of its own. A scene that
// deliberately sets that same number is therefore charged the tuned price too.
int mainmenu::BlackPrice() const {
    return gamestate::SceneOrTuned(blackPrice, gamestate::kBuiltInTuning.blackBodyPrice,
                                   gamestate::Tuned(engine()).blackBodyPrice);
}

int mainmenu::NardoPrice() const {
    return gamestate::SceneOrTuned(nardoPrice, gamestate::kBuiltInTuning.nardoBodyPrice,
                                   gamestate::Tuned(engine()).nardoBodyPrice);
}

void mainmenu::ShowBlack() { BodyColour(1, BlackPrice(), black, blackOwned); }
void mainmenu::ShowWhite() { BodyColour(0, 0, white, true); }
void mainmenu::ShowNardo() { BodyColour(2, NardoPrice(), nardo, nardoOwned); }

void mainmenu::BuyBodyColour() {
    // The priceText charged is the one shown (BlackPrice(), NardoPrice()), paid through the shops' rule.
    engine::Engine& e = engine();
    // Payment comes first in the condition, so a refused one changes neither flag, save nor
    // display. The owned flag is set before the colour is shown again, because ShowBlack reads it
    // to swap the buy button for an enabled select button.
    if (colourOnShow == 1 && garage::Pay(e, keys::coine, BlackPrice())) {
        blackOwned = true;
        ShowWallet(prefs::Get(e, keys::coine));
        prefs::Set(e, keys::black, 1);
        ShowBlack();
    } else if (colourOnShow == 2 && garage::Pay(e, keys::coine, NardoPrice())) {
        nardoOwned = true;
        ShowWallet(prefs::Get(e, keys::coine));
        prefs::Set(e, keys::nardo, 1);
        ShowNardo();
    }
}

// ---- paint, rims and custom texts ----

void mainmenu::blackpaint() { vehicle::CustomizationManager::Get(engine()).Paint(black); }
void mainmenu::whitepaint() { vehicle::CustomizationManager::Get(engine()).Paint(white); }
void mainmenu::nardopaint() { vehicle::CustomizationManager::Get(engine()).Paint(nardo); }
void mainmenu::silverpaint() { vehicle::CustomizationManager::Get(engine()).Paint(silver); }
void mainmenu::redpaint() { vehicle::CustomizationManager::Get(engine()).Paint(red); }
void mainmenu::orangepaint() { vehicle::CustomizationManager::Get(engine()).Paint(orange); }
void mainmenu::yellowpaint() { vehicle::CustomizationManager::Get(engine()).Paint(yellow); }
void mainmenu::bluepaint() { vehicle::CustomizationManager::Get(engine()).Paint(blue); }
void mainmenu::skybluepaint() { vehicle::CustomizationManager::Get(engine()).Paint(skyblue); }
void mainmenu::graypaint() { vehicle::CustomizationManager::Get(engine()).Paint(gray); }

void mainmenu::savepaint() {
    vehicle::CustomizationManager::Get(engine()).SavePaint();
    engine().log().Info("paintsaved");
}

void mainmenu::RestoreSavedPaint() {
    vehicle::CustomizationManager::Get(engine()).RestoreSavedPaint();
}

void mainmenu::currentwheel(int wheelindex) {
    // The index is saved before the car is told, as ShowChosenRim is not given one. Without a live
    // car the choice is still saved.
    prefs::Set(engine(), keys::rim, wheelindex);
    if (wheelcustomization* car = wheelcustomization::instance.get()) car->ShowChosenRim();
}

void mainmenu::savewheel() {
    if (wheelcustomization* car = wheelcustomization::instance.get()) car->SaveRim();
}

void mainmenu::checkforsavewheel() {
    if (wheelcustomization* car = wheelcustomization::instance.get()) car->LoadLoadout();
}

void mainmenu::ApplyMirrorText() {
    // A missing input field counts as an empty text, which is applied and saved like a typed one.
    std::string entered = mirrorTextInput ? mirrorTextInput->text : std::string();
    wheelcustomization* car = wheelcustomization::instance.get();
    if (car && car->mirrorText) car->mirrorText->text = entered;
    prefs::Set(engine(), keys::mirrortext, entered);
    if (car) car->SaveMirrorText();
}

void mainmenu::ApplyPlateText() {
    std::string entered = plateTextInput ? plateTextInput->text : std::string();
    wheelcustomization* car = wheelcustomization::instance.get();
    if (car && car->frontPlateText) car->frontPlateText->text = entered;
    if (car && car->backPlateText) car->backPlateText->text = entered;
    // The text is saved even when no car is live; the car's own save step runs after it.
    prefs::Set(engine(), keys::noplatetext, entered);
    if (car) car->SavePlateText();
}

// ---- loading a gameplay scene ----

void mainmenu::LoadScene(int index) {
    engine::Engine& e = engine();
    if (index < 0 || index >= static_cast<int>(e.buildList().size())) {
        // The menu stays usable: no loading panel for a scene that cannot come.
        e.log().Warning("LoadScene: no scene at build index " + std::to_string(index));
        return;
    }
    if (loadingBarSlider) loadingBarSlider->SetValue(0);
    Show(loadingPanel, true);
    std::shared_ptr<engine::AsyncLoad> op = e.LoadSceneAsync(index);
    // Holds the new scene back until the bar has caught up, however fast the load itself is.
    op->allowSceneActivation = false;
    // The step is copied when it is handed to StartRoutine, so the bar's value is shared through a
    // pointer; the call made here and the later ones continue from the same number.
    auto smoothed = std::make_shared<float>(0.0f);
    // The routine looks the menu up through this reference on each step and ends once the menu is
    // gone, instead of keeping a bare pointer.
    engine::Ref<mainmenu> self(this);
    auto step = [self, op, smoothed]() -> bool {
        mainmenu* m = self.get();
        if (!m || op->isDone()) return false;
        float dt = m->engine().deltaTime();
        float target = op->progress();
        float& v = *smoothed;
        // The bar moves by at most dt a frame, one full bar per second of engine time. With dt
        // 0.02 and a target of 0.9 it goes 0.02, 0.04 and so on, about 45 frames; a gap no larger
        // than dt is closed exactly, so it never overshoots.
        if (std::fabs(target - v) <= dt) v = target;
        else v += target > v ? dt : -dt;
        if (m->loadingBarSlider) m->loadingBarSlider->SetValue(v);
        // Once the smoothed value reaches 0.9 the bar is shown full and the scene may activate.
        // The step still returns true until the load is done, so it keeps running through the
        // activation.
        if (v >= 0.9f) {
            if (m->loadingBarSlider) m->loadingBarSlider->SetValue(1);
            op->allowSceneActivation = true;
        }
        return true;
    };
    // The first step runs at once, so the bar is up to date this frame, and a routine is started
    // only if there is more to wait for.
    if (step()) e.StartRoutine(*this, step);
    if (ads::InterstitialReady() && !ads::StopMainMenuInterstitial()) ads::ShowInterstitial();
}
