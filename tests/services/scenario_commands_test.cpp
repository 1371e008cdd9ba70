#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services_fixture.h"

namespace {

using servicestest::RunScenarioText;

// The services' set-up belongs at the top, except "ads fill", which may also act later; every
// malformed line is reported with its line.
TEST(ServiceCommands, ShapesAndPlacesAreChecked) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: the file parses
    } cases[] = {
        {"remote appversion \"2.0\"\nremote fail\nanalytics deps 7\nconsent form-error\nads fill "
         "off\n"
         "ads latency 2.5\ndevice ram 2047\nwait 1\nads fill on\nads close\nads earn\napp "
         "background\n"
         "app foreground\nexpect banner top-left adaptive-500 hidden\nexpect fullscreen "
         "rewarded_interstitial\n",
         nullptr},
        {"remote appversion 2.0\n", "t.scn:1: use: remote KEY \"value\" or remote fail"},
        {"analytics deps many\n", "t.scn:1: use: analytics deps N"},
        {"consent maybe\n", "t.scn:1: use: consent given|refused|error|form-error"},
        {"device ram 0\n", "t.scn:1: use: device ram MB"},
        {"ads fill sometimes\n",
         "t.scn:1: use: ads fill on|off, ads latency SECONDS, ads cap GAP FIRST, ads close or ads earn"},
        {"app sleep\n", "t.scn:1: use: app restart [SCENE], app background or app foreground"},
        {"expect banner left standard shown\n", "t.scn:1: use: expect banner"},
        {"expect banner top huge shown\n", "t.scn:1: use: expect banner"},
        {"expect fullscreen video\n", "t.scn:1: use: expect fullscreen"},
        {"wait 1\nads latency 2\n",
         "t.scn:2: 'ads' is a set-up command and belongs at the top, before the run"},
        {"wait 1\nconsent given\n",
         "t.scn:2: 'consent' is a set-up command and belongs at the top, before the run"},
    };
    for (const Case& c : cases) {
        app::Scenario s;
        std::vector<std::string> errors;
        bool ok = app::ParseScenario("t.scn", c.text, s, errors);
        if (!c.error) {
            EXPECT_TRUE(ok) << c.text << (errors.empty() ? "" : errors[0]);
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
}

// The network's settings act: latency delays every answer, fill off serves nothing, and both
// hold across a restart of the program, with fill as the run last set it.
TEST(ServiceCommands, NetworkSettingsActAndSurviveARestart) {
    auto outcome = RunScenarioText(
        "ads latency 3\n"
        "ads fill off\n"
        "wait 5\n"
        "expect banner top-left standard hidden\n"
        "ads fill on\n"
        "call mainmenu.mainmenusmartbanner\n"
        "wait 2.9\n"
        "expect banner top-left standard hidden\n"
        "wait 0.2\n"
        "expect banner top-left standard shown\n"
        "ads fill off\n"
        "app restart\n"
        "wait 6\n"
        "expect scene mainmenu\n"
        "expect banner top-left standard hidden\n"
        "expect value AdsManager.interstitialAd0.filled false\n"
        "ads close\n");
    EXPECT_EQ(outcome.result.failures, 1) << outcome.output;
    EXPECT_NE(
        outcome.output.find("case.scn:17: ads close: no full-screen advertisement is on screen"),
        std::string::npos)
        << outcome.output;
}

// The device's memory and the consent answer are set-up too, and hold after a restart.
TEST(ServiceCommands, DeviceAndConsentHoldAfterARestart) {
    auto outcome = RunScenarioText(
        "device ram 1000\n"
        "consent error\n"
        "wait 1\n"
        "expect value AdsManager.deviceRam 1000\n"
        "expect log \"consent information update failed\"\n"
        "app restart\n"
        "clear log\n"
        "wait 1\n"
        "expect scene mainmenu\n"
        "expect value AdsManager.deviceRam 1000\n"
        "expect log \"consent information update failed\"\n");
    EXPECT_EQ(outcome.result.ExitCode(), 0) << outcome.output;
}

}  // namespace
