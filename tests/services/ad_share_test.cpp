// How much of a player's time the full-screen advertisements take: a scripted ten-minute session
// of the usual loop (main menu, a drive in free roam, a checkpoint level, the garage), played on
// the game's own ad network with each interstitial closed after five seconds, as a player does.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/game.h"
#include "app/scenario.h"
#include "servers/sdk/ads.h"
#include "services_fixture.h"

namespace {

// One turn of the loop, about 75 seconds.
const char* const kLoop = R"(
press /Canvas/MainMenuPanel/Play
wait 3
press /Canvas/CarSelection/Customize
wait 4
press /Canvas/Customization/Back
wait 1
call mainmenu.grage
call mainmenu.freemode
wait 8
call gamemanager.enter
drive 1 0 0
wait 8
drive 1 0.3 0
wait 4
drive 0 0 1
wait 3
call gamemanager.exit
wait 2
call gamemanager.enter
drive 1 -0.2 0
wait 5
drive 0 0 1
wait 3
call gamemanager.puse
wait 2
call gamemanager.resume
call gamemanager.homead
wait 8
press /Canvas/MainMenuPanel/Play
call mainmenu.grage
call mainmenu.checkpointmode
press /Canvas/CheckpointLevels/Viewport/Content/Level0
wait 8
call gamemanager.enter
drive 1 0 0
wait 6
move gamemanager.player to /CheckpointMode/Level0/Finish
drive 0 0 1
wait 3
call gamemanager.homead
wait 8
)";

struct Share {
    double seconds = 0, underAds = 0;
    int interstitials = 0;
    double Percent() const { return seconds > 0 ? 100.0 * underAds / seconds : 0; }
};

Share PlaySession(double gapSeconds, double firstAfterSeconds) {
    servicestest::TempDir dir;
    std::ifstream in(app::DefaultConfigPath("ad_network.json"));
    std::stringstream file;
    file << in.rdbuf();
    std::string network = file.str();
    // The player closes each one after five seconds.
    network.replace(network.find("\"fullscreen_seconds\": 0"), 23, "\"fullscreen_seconds\": 5");
    app::GameOptions options;
    options.memoryStore = true;
    options.adNetworkPath = dir.Write("ad_network.json", network);
    std::ostringstream text;
    text << "ads cap " << gapSeconds << " " << firstAfterSeconds << "\nwait 6\n";
    for (int i = 0; i < 8; ++i) text << kLoop;
    app::Scenario s;
    std::vector<std::string> errors;
    EXPECT_TRUE(app::ParseScenario("session.scn", text.str(), s, errors)) << (errors.empty() ? "" : errors[0]);
    Share share;
    std::ostringstream out;
    app::RunScenario(s, options, out, false, [&](engine::Engine& e) {
        double dt = e.unscaledDeltaTime();
        share.seconds += dt;
        auto* ads = e.service<sdk::AdService>();
        if (ads && ads->FullScreenOnScreen() != sdk::FullScreenFormat::None) share.underAds += dt;
        if (ads) share.interstitials = ads->InterstitialsShown();
    });
    return share;
}

TEST(AdShare, TenMinutesOfTheUsualLoopStayMostlyFreeOfFullScreenAds) {
    Share capped = PlaySession(90, 60);
    Share uncapped = PlaySession(0, 0);
    std::cout << "  ten-minute session, " << capped.seconds << " s: under full-screen ads " << capped.underAds
              << " s (" << capped.Percent() << " %), " << capped.interstitials << " interstitials; without the cap "
              << uncapped.underAds << " s (" << uncapped.Percent() << " %), " << uncapped.interstitials
              << " interstitials\n";
    EXPECT_GT(capped.seconds, 590);
    EXPECT_LE(capped.Percent(), 10.0);
    // One interstitial per 90 seconds at most, none in the first minute.
    EXPECT_LE(capped.interstitials, static_cast<int>((capped.seconds - 60) / 90) + 1);
    EXPECT_GT(capped.interstitials, 0) << "the cap spaces them out; it does not remove them";
    EXPECT_GT(uncapped.interstitials, capped.interstitials);
}

}  // namespace
