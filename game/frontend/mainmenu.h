#pragma once

#include <memory>
#include <string>

#include "core/components.h"
#include "game/gamestate/menu_view.h"
#include "game/gamestate/tuning.h"
#include "core/engine.h"

// The controller of the main menu scene: settings, navigation, coins, links, banners, the mode
// and level choice and the asynchronous load of a gameplay scene behind the loading panel.
class mainmenu : public engine::Component, public gamestate::MenuView {
public:
    static engine::Ref<mainmenu> instance;
    // This run's mode and level numbers (gamestate/run_state.h), under the menu's names.
    static int& lvno;
    static int& stuntlvno;
    static int& modecount;

    engine::Ref<engine::GameObject> mainmenu_panel;
    engine::Ref<engine::GameObject> car_selection;
    engine::Ref<engine::GameObject> mode_selection;
    engine::Ref<engine::GameObject> checkpoint_level_selection;
    engine::Ref<engine::GameObject> stunt_level_selection;
    engine::Ref<engine::GameObject> quit_panel;
    engine::Ref<engine::GameObject> quit_button;  // hidden where the program cannot close itself
    engine::Ref<engine::GameObject> ads_panel;
    engine::Ref<engine::GameObject> loadingPanel;
    engine::Ref<engine::Slider> loadingBarSlider;
    // The coin display and the body colour on show's price.
    engine::Ref<engine::Text> coinText;
    engine::Ref<engine::Text> priceText;
    engine::Ref<engine::InputField> mirrorTextInput;
    engine::Ref<engine::InputField> plateTextInput;
    // The body of the car on show, which the colour buttons tint.
    engine::Ref<engine::Material> bodyMaterial;
    engine::Ref<engine::AudioSource> music;
    engine::Ref<engine::AudioSource> buttonsound;
    // Choosing the car on show (only in an owned colour) and buying its body colour.
    engine::Ref<engine::Button> selectButton;
    engine::Ref<engine::GameObject> buyButton;
    engine::Color black, white, nardo, silver, red, orange, yellow, gray, blue, skyblue;
    // The settings rows: sound off and on, frame rate, quality, control scheme.
    engine::Ref<engine::Button> muteOnButton, muteOffButton;
    engine::Ref<engine::Button> fps30, fps60;
    engine::Ref<engine::Button> low, mid, high;
    engine::Ref<engine::Button> steeringWheelButton, tiltButton, touchButton;
    engine::Ref<engine::GameObject> noInternetText;
    // The menu's copy of the coin wallet.
    int money = 0;
    // The black and nardo body colours are owned.
    bool blackOwned = false;
    bool nardoOwned = false;
    // The body colour on show: 0 white, 1 black, 2 nardo.
    int colourOnShow = 0;
    // The body colours' prices as the scene sets them; left at the built-in price, the tuned one
    // is charged (BlackPrice(), NardoPrice()).
    int blackPrice = gamestate::kBuiltInTuning.blackBodyPrice;
    int nardoPrice = gamestate::kBuiltInTuning.nardoBodyPrice;
    // The three web pages the menu opens (configuration of the scene).
    std::string privacyPolicyUrl;
    std::string moreGamesUrl;
    std::string rateUsUrl;
    // The parking level panel: the menu offers parking levels beside checkpoint and stunt.
    engine::Ref<engine::GameObject> parking_level_selection;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // What the garage's screens tell the menu.
    void WalletChanged() override { setcash(); }
    void BodyShown(engine::Material* body) override { bodyMaterial = body; }

    // Settings.
    void MuteOn();
    void MuteOff();
    void SteerByWheel();
    void SteerByTilt();
    void SteerByButtons();
    void FPS60();
    void FPS30();
    void Low();
    void Mid();
    void High();

    // Navigation, coins, links, banners.
    void play();
    void quit();
    void no();
    void yes();
    void CreditVideoReward();
    void CreditTestCoins();
    void HideNoInternetText();
    void mainmenusmartbanner();
    void PrivacyPolicy();
    void MoreGames();
    void RateUs();
    // Empty: the menu's buttons name these, and their work is done elsewhere.
    void rewardad() {}              // the video's reward arrives as `coineadd`
    void checkbutton() {}           // kept for the buttons that call it; does nothing
    void banneron() {}              // the delayed call `garagead` makes 1 s after its interstitial
    void garagetomainmenu_ad() {}   // kept for the buttons that call it; does nothing

    // Mode and level selection.
    void freemode();
    void checkpointmode();
    void levelno(int level);
    void checkpointmodeloadscene();
    void StuntModeSelection();
    void stuntlevelno(int level);
    void stuntmode();
    void loadscene();
    void parkingmodeselection();
    void parkingmodeloadscene();

    // Showroom navigation, body colours and the coin display.
    void ShowModeSelection();
    void select();
    void garagetomainmenu();
    void garagead();
    void customizationinterad();
    void setcash();
    void ShowBlack();
    void ShowWhite();
    void ShowNardo();
    void BuyBodyColour();

    // Paint of the car on show, through the vehicle package's customization manager.
    void blackpaint();
    void whitepaint();
    void nardopaint();
    void silverpaint();
    void redpaint();
    void orangepaint();
    void yellowpaint();
    void bluepaint();
    void skybluepaint();
    void graypaint();
    void savepaint();
    void RestoreSavedPaint();

    // Rims and custom texts of the car on show (the live wheelcustomization).
    void currentwheel(int wheelindex);
    void savewheel();
    void checkforsavewheel();
    void ApplyMirrorText();
    void ApplyPlateText();

    // Starts loading a gameplay scene by build index behind the loading panel.
    void LoadScene(int index);

    // What the black and nardo body colours cost: the scene's price, else the tuned one.
    int BlackPrice() const;
    int NardoPrice() const;

private:
    void ShowWallet(int wallet);
    void SetMuted(bool muted);
    void ChooseScheme(int scheme);
    void SetFrameRate(bool thirty);
    void ChooseQuality(int level);
    void BodyColour(int count, int priceValue, const engine::Color& colour, bool owned);
};
