/*
 * Checks what remotely delivered values change in the game. The first two tests write a scenario
 * as text, with the remote values at its top and the expectations at its end, and run it through
 * RunScenarioText against the real scenes. The remaining tests skip delivery: they build a small
 * object tree in a bare engine, set the state by hand and step single frames. The two halves meet
 * in RemoteConfig::AppUpdateRequire, which a scenario reads as a result and the fixture's tests
 * set as input.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/services/GameUpdateChecker.h"
#include "game/services/RemoteConfig.h"
#include "services_fixture.h"

namespace {

using servicestest::RunScenarioText;

// Each remote switch reaches the advertising manager and withdraws its placement; run with the
// switch off, the same steps show the placement, so the switch is what made the difference.
TEST(RemoteSwitches, EachSwitchWithdrawsItsPlacement) {
    // Both menu banners are hidden before leaving the menu, so a banner shown in gameplay was
    // brought back there and not left over. That is also why a withdrawn gameplay banner is
    // expected as hidden, while a withdrawn menu banner is expected as none. The ads close step
    // fails the run if no full-screen advertisement is up, so freemode must bring one.
    const char* const kGameplay =
        "wait 3\n"
        "call AdsManager.hideAdmobTopLeftBanner\n"
        "call AdsManager.hideAdmobTopRightBanner\n"
        "call mainmenu.freemode\n"
        "frames 1\n"
        "ads close\n"
        "wait 2\n"
        "expect scene gameplay\n";
    const char* const kReturn = "wait 3\napp background\napp foreground\nwait 0.2\n";
    struct Case {
        // Used twice: as the remote key, and with "stop" in front as the name of the value read
        // back from AdsManager and RemoteConfig.
        const char* key;
        const char* steps;
        // Expectations with the switch on and off. Each non-empty string must end in a newline,
        // because the value checks are appended straight after it; an empty one leaves just those
        // checks.
        const char* on;
        const char* off;
    } cases[] = {
        {"mainmenuleftbanner", "wait 3\n",
         "expect banner top-left standard none\nexpect banner top-right standard shown\n",
         "expect banner top-left standard shown\nexpect banner top-right standard shown\n"},
        {"mainmenurightbanner", "wait 3\n",
         "expect banner top-left standard shown\nexpect banner top-right standard none\n",
         "expect banner top-left standard shown\nexpect banner top-right standard shown\n"},
        {"mainmenuinterad", "wait 4\ncall mainmenu.LoadScene 2\nframes 1\n",
         "expect fullscreen none\n", "expect fullscreen interstitial\n"},
        {"gameplayleftbanner", kGameplay,
         "expect banner top-left standard hidden\nexpect banner top-right standard shown\n",
         "expect banner top-left standard shown\nexpect banner top-right standard shown\n"},
        {"gameplayrightbanner", kGameplay,
         "expect banner top-left standard shown\nexpect banner top-right standard hidden\n",
         "expect banner top-left standard shown\nexpect banner top-right standard shown\n"},
        // These three are read, logged and copied, and gate nothing.
        {"appopenad", kReturn, "expect fullscreen app_open\n", "expect fullscreen app_open\n"},
        {"mainmenusmartbanner", "wait 3\n", "", ""},
        {"gameplaysmartbanner", "wait 3\n", "", ""},
        // These two gate the advertisement panels (see the panel tests).
        {"gameplayinterad", "wait 3\n", "", ""},
        {"bottomleftbanner", "wait 3\n", "", ""},
    };
    for (const Case& c : cases)
        for (bool on : {true, false}) {
            std::string value = on ? "true" : "false";
            // For mainmenuleftbanner switched on, the text is: remote mainmenuleftbanner "true",
            // wait 3, the two banner expectations, then AdsManager.stopmainmenuleftbanner and
            // RemoteConfig.stopmainmenuleftbanner both expected true.
            std::string text = std::string("remote ") + c.key + " \"" + value + "\"\n" + c.steps +
                               (on ? c.on : c.off) + "expect value AdsManager.stop" + c.key + " " +
                               value + "\n" + "expect value RemoteConfig.stop" + c.key + " " +
                               value + "\n";
            auto outcome = RunScenarioText(text);
            EXPECT_EQ(outcome.result.ExitCode(), 0) << c.key << " " << value << ":\n"
                                                    << outcome.output;
        }
}

// The prompt opens when the remote version differs from the installed one in any way and the
// prompt switch reads true; equal versions never open it.
TEST(UpdatePrompt, OpensOnAnyDifferenceWithTheSwitchOn) {
    // The rows take 1.0.0 as the installed version. An older 0.9.0 prompts as well, and so does
    // "1.0.0 ", whose trailing space survives because the value is quoted. For the switch, "TRUE"
    // and "1" count as true and "maybe" as false.
    struct Case {
        const char* version;
        const char* popup;
        bool prompt;
    } cases[] = {
        {"0.9.0", "true", true},   {"1.0.1", "TRUE", true},   {"1.0.0 ", "true", true},
        {"1.0", "1", true},        {"1.0.0", "true", false},  {"1.0.0", "false", false},
        {"2.0.0", "false", false}, {"2.0.0", "maybe", false},
    };
    for (const Case& c : cases) {
        std::string shown = c.prompt ? "true" : "false";
        // The panel and the flag must agree, and UpdatePopUpShow is expected between app_open and
        // Sound_Off just in the prompting cases.
        std::string text =
            std::string("remote appversion \"") + c.version + "\"\n" + "remote updatepopupshow \"" +
            c.popup + "\"\n" + "wait 2\n" + "expect value RemoteConfig.AppUpdateRequire " + shown +
            "\n" + "expect visible /Firebase/RemoteConfig/UpdateCanvas/UpdatePanel " + shown +
            "\n" + "expect events \"login\" \"app_open\" " +
            (c.prompt ? "\"UpdatePopUpShow\" " : "") + "\"Sound_Off\" \"60FPS\" \"Low_Graphics\"\n";
        auto outcome = RunScenarioText(text);
        EXPECT_EQ(outcome.result.ExitCode(), 0) << "\"" << c.version << "\" " << c.popup << ":\n"
                                                << outcome.output;
    }
}

// A persistent analytics object holding the remote configuration and its hidden update panel.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllTypes();
        // Lines are kept as "level: text", so the tests can check the severity together with the
        // message.
        engine.log().AddSink([this](engine::LogLevel level, const std::string& text) {
            log.push_back(std::string(engine::LogLevelName(level)) + ": " + text);
        });
        firebase = engine.CreateObject("Firebase");
        firebase->tag = "Firebase";
        engine::GameObject* holder = engine.CreateObject("RemoteConfig", firebase);
        remote = holder->AddComponent<RemoteConfig>();
        panel = engine.CreateObject("UpdatePanel", holder);
        panel->SetActive(false);
        // No scene file wires the panel here, so the reference is set by hand.
        remote->updatePanel = panel;
    }
    // AppUpdateRequire is static and outlives a test's engine. No test here sets it back to false,
    // yet NothingHappensBeforeThePromptIsDue needs it to start that way.
    void TearDown() override { engine::GlobalRegistry().ResetShared(); }

    // Set the flag and the tag before calling this: the checker has already acted when the frame
    // returns.
    void StartChecker() {
        engine.CreateObject("Checker")->AddComponent<GameUpdateChecker>();
        engine.RunFrame(servicestest::kFrame);
    }

    engine::Engine engine;
    std::vector<std::string> log;
    // Objects created through the engine; the fixture keeps plain pointers and never deletes them.
    engine::GameObject* firebase = nullptr;
    engine::GameObject* panel = nullptr;
    RemoteConfig* remote = nullptr;
};

// A scene that starts after the prompt was raised shows it again, even once dismissed.
TEST_F(UpdateCheck, ASceneStartingAfterThePromptShowsItAgain) {
    RemoteConfig::AppUpdateRequire = true;
    StartChecker();
    EXPECT_TRUE(panel->activeSelf());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "info: UpdateNow");
}

// The flag is left unset, and the empty log shows that the checker then stays silent altogether.
TEST_F(UpdateCheck, NothingHappensBeforeThePromptIsDue) {
    StartChecker();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(log.empty());
}

TEST_F(UpdateCheck, AMissingAnalyticsObjectIsReported) {
    RemoteConfig::AppUpdateRequire = true;
    // Just the tag changes; the object, its RemoteConfig and the panel all still exist, which
    // shows that the checker finds them by tag.
    firebase->tag = "Untagged";
    StartChecker();
    EXPECT_FALSE(panel->activeSelf());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("warning: GameUpdateChecker: no object tagged \"Firebase\""),
              std::string::npos);
}

// The screen follows the device between the two landscape sides and ignores every other reading.
TEST_F(UpdateCheck, TheScreenKeepsToLandscape) {
    EXPECT_EQ(engine.screenOrientation, engine::ScreenOrientation::AutoRotation);
    // The rows build on each other in one engine, so their order matters: FaceUp and Portrait keep
    // the LandscapeRight set by the first row, and PortraitUpsideDown keeps the LandscapeLeft set
    // just before it. No checker is started, so the behaviour does not depend on one.
    struct Case {
        engine::DeviceOrientation device;
        engine::ScreenOrientation screen;
    } cases[] = {
        {engine::DeviceOrientation::LandscapeRight, engine::ScreenOrientation::LandscapeRight},
        {engine::DeviceOrientation::FaceUp, engine::ScreenOrientation::LandscapeRight},
        {engine::DeviceOrientation::Portrait, engine::ScreenOrientation::LandscapeRight},
        {engine::DeviceOrientation::LandscapeLeft, engine::ScreenOrientation::LandscapeLeft},
        {engine::DeviceOrientation::PortraitUpsideDown, engine::ScreenOrientation::LandscapeLeft},
    };
    for (const Case& c : cases) {
        engine.deviceOrientation = c.device;
        engine.RunFrame(servicestest::kFrame);
        EXPECT_EQ(engine.screenOrientation, c.screen) << static_cast<int>(c.device);
    }
}

}  // namespace
