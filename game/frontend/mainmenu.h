#pragma once

#include <memory>
#include <string>

#include "core/components.h"
#include "game/gamestate/menu_view.h"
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
    engine::Ref<engine::Text> coine;
    engine::Ref<engine::Text> price;
    engine::Ref<engine::InputField> mirrortext;
    engine::Ref<engine::InputField> noplatetext;
    engine::Ref<engine::Material> mt;
    engine::Ref<engine::AudioSource> music;
    engine::Ref<engine::AudioSource> buttonsound;
    engine::Ref<engine::Button> selectbutn;
    engine::Ref<engine::GameObject> buybutn;
    engine::Color black, white, nardo, silver, red, orange, yello, gray, blue, skyblue;
    engine::Ref<engine::Button> muteonn, muteofff;
    engine::Ref<engine::Button> fps30, fps60;
    engine::Ref<engine::Button> low, mid, high;
    engine::Ref<engine::Button> steeringg, jyroo, butn;
    engine::Ref<engine::GameObject> nointernettext;
    int money = 0;
    bool blacklock = false;
    bool nardolock = false;
    int unlockbutncount = 0;
    int priceee = 3000;
    int priceeee = 6000;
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
    void BodyShown(engine::Material* body) override { mt = body; }

    // Settings.
    void muteon();
    void muteoff();
    void steering();
    void jyro();
    void touch();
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
    void coineadd();
    void coineaddfortest();
    void internettextoff();
    void mainmenusmartbanner();
    void PrivacyPolicy();
    void MoreGames();
    void RateUs();
    void rewardad() {}
    void checkbutton() {}
    void banneron() {}
    void garagetomainmenu_ad() {}

    // Mode and level selection.
    void freemode();
    void checkpointmode();
    void levelno(int level);
    void checkpointmodeloadscene();
    void stunttmodeselection();
    void stuntlevelno(int level);
    void stuntmode();
    void loadscene();
    void parkingmodeselection();
    void parkingmodeloadscene();

    // Showroom navigation, body colours and the coin display.
    void grage();
    void select();
    void garagetomainmenu();
    void garagead();
    void customizationinterad();
    void setcash();
    void blackkk();
    void whiteee();
    void nardooo();
    void unlock();

    // Paint of the car on show, through the vehicle package's customization manager.
    void blackpaint();
    void whitepaint();
    void nardopaint();
    void silverpaint();
    void redpaint();
    void orangepaint();
    void yellopaint();
    void bluepaint();
    void skybluepaint();
    void graypaint();
    void savepaint();
    void checkforsavepaintt();

    // Rims and custom texts of the car on show (the live wheelcustomization).
    void currentwheel(int wheelindex);
    void savewheel();
    void checkforsavewheel();
    void mirrortextt();
    void noplatetextt();

    // Starts loading a gameplay scene by build index behind the loading panel.
    void LoadScene(int index);

private:
    void ShowWallet(int wallet);
    void MarkQuality(engine::Button* current);
    void MarkScheme(engine::Button* current);
    void BodyColour(int count, int priceValue, const engine::Color& colour, bool owned);
};
