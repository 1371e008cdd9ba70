#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scenario.h"
#include "game/gamestate/tuning.h"
#include "tests/support/temp_dir.h"

namespace {

struct Played {
    int exitCode = 0;
    std::string output;  // failed checks, and with the trace every developer log line
};

Played Play(const std::string& tuningPath, const std::string& text) {
    app::Scenario s;
    std::vector<std::string> errors;
    EXPECT_TRUE(app::ParseScenario("tuning.scn", text, s, errors)) << (errors.empty() ? "" : errors[0]);
    app::GameOptions options;
    options.memoryStore = true;
    options.tuningPath = tuningPath;
    std::ostringstream out;
    app::RunResult r = app::RunScenario(s, options, out, true);
    return {r.ExitCode(), out.str()};
}

// What a row expects the game to pay and charge.
struct Amounts {
    int video, black, nardo, level, bronze, levelCount;
};

std::string Num(int n) { return std::to_string(n); }

// The menu: a rewarded video earned, both body colours bought, the level buttons of a player far
// ahead. Each amount through the path a player takes, checked in the wallet.
std::string MenuRun(const Amounts& a) {
    int wallet = 20000 + a.video;
    std::string s = "store set coine 20000\nstore set levels 25\nads cap 0 0\nwait 8\nexpect scene mainmenu\n"
                    "call AdsManager.ShowAdmobRewardedVideoAd\nframes 1\nads earn\nads close\nframes 2\n"
                    "expect store coine " + Num(wallet) + "\n"
                    "press /Canvas/MainMenuPanel/Play\nwait 1.5\n"
                    "call mainmenu.blackkk\nexpect text mainmenu.price \"" + Num(a.black) + "\"\n"
                    "click mainmenu.buybutn\n";
    wallet -= a.black;
    s += "expect store coine " + Num(wallet) + "\nexpect store black 1\n"
         "call mainmenu.nardooo\nexpect text mainmenu.price \"" + Num(a.nardo) + "\"\nclick mainmenu.buybutn\n";
    wallet -= a.nardo;
    s += "expect store coine " + Num(wallet) + "\nexpect store nardo 1\n"
         "call mainmenu.select\ncall mainmenu.play\nwait 1.5\ncall mainmenu.grage\ncall mainmenu.checkpointmode\nframes 1\n";
    const std::string level = "/Canvas/CheckpointLevels/Viewport/Content/Level";
    s += "expect interactable " + level + Num(a.levelCount) + " true\n";
    if (a.levelCount < 10) s += "expect interactable " + level + Num(a.levelCount + 1) + " false\n";
    return s;
}

// A parking level won with the countdown nearly out (a bronze medal), then `next` from the last
// level back to the first.
std::string LevelRun(const Amounts& a) {
    return "start gameplay\nset mainmenu.modecount 1\nframes 2\nwait 1\ncall gamemanager.enter\n"
           "set /ParkingMode/Level0:timer.timeLeft 1\nmove /Cars/torvane to /ParkingMode/Level0/Finish\nframes 3\n"
           "expect visible gamemanager.win_panel true\n"
           "expect store coine " + Num(a.level + a.bronze) + "\n"
           "set mainmenu.lvno " + Num(a.levelCount) + "\ncall gamemanager.next\nexpect value mainmenu.lvno 1\n";
}

// The tuning file decides what the game pays and charges; a file that is broken as a whole, or
// in some entries, is named in a warning and those numbers keep their built-in values.
TEST(Tuning, TheFileDecidesWhatIsPaidAndChargedAndABrokenOneFallsBack) {
    const Amounts builtIn{500, 3000, 6000, 4000, 250, 10};
    struct Row {
        const char* name;
        const char* file;  // null: the shipped config/tuning.json
        Amounts expected;
        std::vector<std::string> warnings;
    };
    const Row rows[] = {
        {"shipped", nullptr, builtIn, {}},
        {"tuned",
         R"({"rewards": {"video": 700, "level": 999, "bronzeMedal": 11},
             "prices": {"blackBody": 1234, "nardoBody": 2345}, "levels": {"count": 3}})",
         {700, 1234, 2345, 999, 11, 3},
         {}},
        {"not JSON", R"({"rewards": {"video": 700,)", builtIn, {"is not valid JSON", "the built-in numbers are used"}},
        {"bad entries",
         R"({"rewards": {"video": "lots", "level": 999, "levle": 5}, "prices": {"blackBody": -5, "nardoBody": 2.5},
             "colours": {}, "levels": {"count": 0}})",
         {500, 3000, 6000, 999, 250, 10},
         {"\"rewards.video\" is \"lots\", not a whole number from 0 to 100000000; the built-in 500 is used",
          "unknown entry \"rewards.levle\" is ignored",
          "\"prices.blackBody\" is -5, not a whole number",
          "\"prices.nardoBody\" is 2.5, not a whole number",
          "unknown entry \"colours\" is ignored",
          "\"levels.count\" is 0, not a whole number from 1 to 1000; the built-in 10 is used"}},
        {"missing", "", builtIn, {"cannot read", "the built-in numbers are used"}},
    };
    for (const Row& row : rows) {
        test_support::TempDir dir("citydrive-tuning");
        std::string path = app::DefaultConfigPath("tuning.json");
        if (row.file) path = *row.file ? dir.Write("tuning.json", row.file) : dir.path() + "/none.json";
        const Played menu = Play(path, MenuRun(row.expected));
        EXPECT_EQ(menu.exitCode, 0) << row.name << "\n" << menu.output;
        const Played level = Play(path, LevelRun(row.expected));
        EXPECT_EQ(level.exitCode, 0) << row.name << "\n" << level.output;
        for (const std::string& w : row.warnings)
            EXPECT_NE(menu.output.find(w), std::string::npos) << row.name << ": no warning \"" << w << "\"\n"
                                                              << menu.output;
        if (row.warnings.empty()) {
            EXPECT_EQ(menu.output.find("tuning: "), std::string::npos) << row.name << "\n" << menu.output;
        }
    }
}

// A scene that sets its own price or reward keeps it; one left at the built-in value takes the
// tuned one.
TEST(Tuning, ASceneOwnNumberStandsOverTheTunedOne) {
    test_support::TempDir dir("citydrive-tuning");
    const std::string path = dir.Write("tuning.json", R"({"prices": {"blackBody": 1234}})");
    const Played menu = Play(path, "store set coine 5000\nstart mainmenu\nframes 1\npress /Canvas/MainMenuPanel/Play\n"
                                   "call mainmenu.blackkk\nexpect text mainmenu.price \"1234\"\n"
                                   "set mainmenu.priceee 1500\ncall mainmenu.blackkk\n"
                                   "expect text mainmenu.price \"1500\"\nclick mainmenu.buybutn\n"
                                   "expect store coine 3500\n");
    EXPECT_EQ(menu.exitCode, 0) << menu.output;

    const std::string rewarded = dir.Write("rewarded.json", R"({"rewards": {"level": 999, "bronzeMedal": 0}})");
    const std::string win = "start gameplay\nset mainmenu.modecount 1\nframes 2\nwait 1\ncall gamemanager.enter\n"
                            "set /ParkingMode/Level0:timer.timeLeft 1\n";
    const Played tuned = Play(rewarded, win + "move /Cars/torvane to /ParkingMode/Level0/Finish\nframes 3\n"
                                              "expect store coine 999\nexpect text /Canvas/WinPanel/Reward \"+999 coins\"\n");
    EXPECT_EQ(tuned.exitCode, 0) << tuned.output;
    const Played own = Play(rewarded, win + "set /Canvas/WinPanel:levellock.reward 1500\n"
                                            "move /Cars/torvane to /ParkingMode/Level0/Finish\nframes 3\n"
                                            "expect store coine 1500\nexpect text /Canvas/WinPanel/Reward \"+1500 coins\"\n");
    EXPECT_EQ(own.exitCode, 0) << own.output;
}

}  // namespace
