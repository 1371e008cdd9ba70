#include <gtest/gtest.h>

#include <string>

#include "services_fixture.h"

namespace {

using servicestest::RunScenarioText;
using servicestest::TempDir;

// Whatever the consent step answers, the game reaches the main menu: at once on an error (which
// the error log names), at the end of the advertising start-up when ads may be requested, and by
// the splash after 5 seconds when they may not.
TEST(Startup, EveryConsentOutcomeReachesTheMainMenu) {
    struct Case {
        const char* consent;
        const char* sceneAt1s;
        const char* sceneAt2s;
        const char* log;
        const char* banners;  // the remote top banners, 5.5 s after the start
    } cases[] = {
        {"given", "start", "mainmenu", "", "shown"},
        {"refused", "start", "start", "", "hidden"},
        {"error", "mainmenu", "mainmenu", "error: UmpManager: consent information update failed",
         "hidden"},
        {"form-error", "mainmenu", "mainmenu", "error: UmpManager: consent form failed", "hidden"},
    };
    for (const Case& c : cases) {
        std::string text = std::string("consent ") + c.consent + "\n" + "wait 1\nexpect scene " +
                           c.sceneAt1s + "\n" + "wait 1\nexpect scene " + c.sceneAt2s + "\n" +
                           "wait 3.5\nexpect scene mainmenu\n" +
                           "expect banner top-left standard " + c.banners + "\n" +
                           "expect banner top-right standard " + c.banners + "\n";
        if (*c.log)
            text += std::string("expect log \"") + (c.log + 7) + "\"\n";
        else
            text += "expect nolog \"UmpManager\"\n";
        auto outcome = RunScenarioText(text);
        EXPECT_EQ(outcome.result.ExitCode(), 0) << c.consent << ":\n" << outcome.output;
    }
}

// An advertising start-up that ends after the splash opened the main menu opens it once more,
// whatever scene is showing then.
TEST(Startup, ALateAdvertisingStartUpLoadsTheMainMenuAgain) {
    TempDir dir;
    app::GameOptions options;
    options.adNetworkPath = dir.Write("slow.json", R"({"init_latency_seconds": 6})");
    auto outcome = RunScenarioText(
        "wait 5.1\n"
        "expect scene mainmenu\n"
        "call mainmenu.freemode\n"
        "wait 1.2\n"
        "expect scene gameplay\n"
        "wait 1\n"
        "expect scene mainmenu\n"
        "expect visible mainmenu.mainmenu_panel true\n",
        options);
    EXPECT_EQ(outcome.result.ExitCode(), 0) << outcome.output;
}

// Unusable remote documents and ad network files are reported on the log; the game still reaches
// the main menu, and every switch a document did not deliver as a boolean stays off.
TEST(Startup, BadServiceFilesAreReportedAndTheGamePlaysOn) {
    struct Case {
        const char* name;
        const char* remote;   // document text, or nullptr for the real one
        const char* network;  // settings text, or nullptr for the real one
        const char* log;
        const char* checks;
    } cases[] = {
        {"missing remote document", "", nullptr, "cannot read the server document",
         "expect banner top-left standard none\n"},
        {"malformed remote document", "{ \"appversion\": ", nullptr, "is not valid JSON",
         "expect value RemoteConfig.dataFetched false\n"},
        {"remote document that is no object", "[true, false]", nullptr, "must hold a JSON object",
         "expect value AdsManager.stopmainmenuinterad false\n"},
        {"remote values of the wrong type",
         R"({"appversion": 2, "updatepopupshow": "sometimes", "mainmenuleftbanner": [1], "gameplayinterad": 1})",
         nullptr, "\\\"updatepopupshow\\\" holds \\\"sometimes\\\", which is not a boolean",
         "expect value RemoteConfig.updateVersion \"2\"\n"
         "expect value RemoteConfig.AppUpdateRequire false\n"
         "expect log \"key \\\"mainmenuleftbanner\\\" holds array\"\n"
         "expect banner top-left standard shown\n"
         "expect value AdsManager.stopgameplayinterad true\n"},
        {"remote document without a version", R"({"updatepopupshow": true})", nullptr,
         "Remote data loaded",
         "expect value RemoteConfig.AppUpdateRequire true\n"
         "expect visible /Firebase/RemoteConfig/UpdateCanvas/UpdatePanel true\n"},
        {"malformed ad network settings", nullptr, "{ fill_rate: ", "is not valid JSON (",
         "expect value AdsManager.interstitialAd0.filled true\n"},
        {"ad network settings of the wrong type", nullptr,
         R"({"fill": "yes", "load_latency_seconds": -3})", "\\\"fill\\\" should be true or false",
         "expect banner top-left standard shown\n"},
        {"missing ad network settings", nullptr, "", "ad network: cannot read",
         "expect value AdsManager.interstitialAd0.filled true\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        app::GameOptions options;
        if (c.remote)
            options.remoteConfigPath =
                *c.remote ? dir.Write("remote.json", c.remote) : dir.path() + "/absent.json";
        if (c.network)
            options.adNetworkPath =
                *c.network ? dir.Write("network.json", c.network) : dir.path() + "/absent.json";
        std::string text =
            std::string("wait 4\nexpect scene mainmenu\nexpect log \"") + c.log + "\"\n" + c.checks;
        auto outcome = RunScenarioText(text, options);
        EXPECT_EQ(outcome.result.ExitCode(), 0) << c.name << ":\n" << outcome.output;
    }
}

}  // namespace
