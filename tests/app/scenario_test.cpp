#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

// One scenario line and the message expected after the "t.scn:2: " prefix.
struct BadLine {
    const char* text;
    const char* message;
};

// Every malformed line is reported with its file and line, and nothing runs.
TEST(ScenarioParse, ReportsEachSyntaxErrorWithItsLine) {
    const BadLine cases[] = {
        {"wait soon", "'wait' takes a number of seconds"},
        {"frames -3", "'frames' takes a whole number"},
        {"expect text mainmenu.coine 0", "use: expect text TARGET \"text\""},
        {"expect colour mainmenu.black 1 1 1 1", "unknown check 'expect colour'"},
        {"expect color mainmenu.black 1 1 1", "use: expect color TARGET R G B A"},
        {"type mainmenu.mirrortext \"abc", "unterminated string"},
        {"hold maybe", "use: hold on|off"},
        {"store set coine lots", "store set: the value is an integer or a quoted text"},
        {"teleport /Car", "unknown command 'teleport'"},
        {"call mainmenu", "use: call TYPE.OP [ARG]"},
    };
    for (const auto& c : cases) {
        std::string text = std::string("# header\n") + c.text + "\n";
        app::Scenario s;
        std::vector<std::string> errors;
        EXPECT_FALSE(app::ParseScenario("t.scn", text, s, errors)) << c.text;
        // Exactly one error: the bad line must not set off follow-up messages, and errors[0] below
        // needs an entry to read.
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_EQ(errors[0], std::string("t.scn:2: ") + c.message) << c.text;
    }
}

// Numbers are read whole and finite, and a wait or a frame count always ends: a bad number is a
// scenario error at its line, never an abort or a run that never stops.
TEST(ScenarioParse, RefusesNumbersThatAreNotWholeFiniteOrBounded) {
    using namespace std::string_literals;
    // The `s` suffix keeps the zero bytes inside the strings: "wait 1\0x"s has 8 characters, while
    // a plain literal turned into a string would end at "wait 1", which is valid. The sizes differ
    // on purpose too: 1e999 is too large for a double, while 1e39 fits a double but not a float,
    // whose largest value is about 3.4e38.
    const std::string cases[] = {
        "wait \0"s,          "wait 1\0x"s,        "wait 1e999",        "wait inf",
        "wait nan",          "wait -1",           "wait 3601",         "frames 99999999999",
        "frames 2000000",    "drive 1e39 0 0",    "drive 0 -2 0",      "walk 0 1e39",
        "seed 1\0"s,         "move /Car 1e39 0 0", "drag /Car 0 inf",  "expect value mainmenu.coine 1e999",
        "expect value mainmenu.coine 1 -1", "expect position /Car 0 0 1e39", "expect color /Car 1 1 1 nan",
        "expect framerate 1e3", "expect volume 1e999",
    };
    for (const std::string& line : cases) {
        app::Scenario s;
        std::vector<std::string> errors;
        EXPECT_FALSE(app::ParseScenario("t.scn", "start mainmenu\n" + line + "\n", s, errors)) << line;
        ASSERT_EQ(errors.size(), 1u) << line;
        // rfind with position 0 tests whether the message starts with the prefix, so only file and
        // line are fixed here and the wording is free.
        EXPECT_EQ(errors[0].rfind("t.scn:2: ", 0), 0u) << errors[0];
    }
    const std::string setup[] = {"ads latency 1e999", "ads latency inf", "ads latency -1", "device ram 1e999",
                                 "analytics deps 99999999999"};
    for (const std::string& line : setup) {
        app::Scenario s;
        std::vector<std::string> errors;
        EXPECT_FALSE(app::ParseScenario("t.scn", line + "\n", s, errors)) << line;
        ASSERT_EQ(errors.size(), 1u) << line;
        EXPECT_EQ(errors[0].rfind("t.scn:1: ", 0), 0u) << errors[0];
    }
}

// A folder is not a scenario: it is refused rather than run as an empty file that passes.
TEST(ScenarioParse, AFolderIsRefused) {
    test_support::TempDir dir("citydrive-scenario-folder");
    // The folder holds a valid scenario, so the refusal comes from the path being a folder and not
    // from it being empty.
    dir.Write("a.scn", "wait 1\n");
    app::Scenario s;
    std::vector<std::string> errors;
    EXPECT_FALSE(app::LoadScenario(dir.path(), s, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], dir.path() + ": is a folder; give one scenario file (.scn)");
}

// `--help` and the README list the same commands the parser knows.
TEST(ScenarioParse, TheReadmeListsEveryCommand) {
    // The build has to define CITYDRIVE_SOURCE_DIR. If the file cannot be opened the text stays
    // empty and each help line is reported as lacking.
    std::ifstream in(std::string(CITYDRIVE_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    std::istringstream help(app::ScenarioHelp());
    std::string line;
    int lines = 0;
    while (std::getline(help, line)) {
        ++lines;
        // The newline makes the match reach the end of the README's line, so extra words after a
        // command fail, while indentation before it does not matter.
        EXPECT_NE(readme.str().find(line + "\n"), std::string::npos) << "README.md lacks: " << line;
    }
    // Keeps an empty or badly cut help text from passing with little or nothing compared.
    EXPECT_GT(lines, 40);
}

TEST(ScenarioParse, SetupBelongsBeforeTheRun) {
    app::Scenario s;
    std::vector<std::string> errors;
    EXPECT_FALSE(app::ParseScenario("t.scn", "start mainmenu\nwait 1\nstore set coine 5\n", s, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("t.scn:3:"), std::string::npos);
}

TEST(ScenarioParse, QuotedTextKeepsSpacesHashesAndEscapes) {
    app::Scenario s;
    std::vector<std::string> errors;
    // With the C++ escapes removed, the parser sees: expect log "a # b \"c\""  # comment. The
    // first hash is text because it stands inside the quotes, the second starts a comment, and the
    // quoted part is one word at index 2.
    ASSERT_TRUE(app::ParseScenario("t.scn", "expect log \"a # b \\\"c\\\"\"  # comment\n", s, errors));
    ASSERT_EQ(s.commands.size(), 1u);
    EXPECT_EQ(s.commands[0].Word(2), "a # b \"c\"");
    EXPECT_TRUE(s.commands[0].words[2].quoted);
}

class ScenarioRun : public ::testing::Test {
protected:
    // The text is parsed under the name run.scn, which is the prefix the tests look for in the
    // output.
    app::RunResult Run(const std::string& text, std::string& output, const std::string& sceneDir = "") {
        app::Scenario s;
        std::vector<std::string> errors;
        EXPECT_TRUE(app::ParseScenario("run.scn", text, s, errors));
        app::GameOptions o;
        o.memoryStore = true;
        o.sceneDir = sceneDir;
        std::ostringstream out;
        app::RunResult r = app::RunScenario(s, o, out, false);
        output = out.str();
        return r;
    }
};

// A failed check is reported at its line and the run goes on to the next one.
TEST_F(ScenarioRun, FailedChecksReportTheirLineAndDoNotStopTheRun) {
    std::string out;
    app::RunResult r = Run("start mainmenu\nframes 1\nexpect text mainmenu.coine \"7\"\n"
                           "expect store coine 3\nexpect framerate 60\n",
                           out);
    EXPECT_EQ(r.ExitCode(), 1);
    EXPECT_EQ(r.failures, 2);
    EXPECT_EQ(r.checks, 3);
    EXPECT_NE(out.find("run.scn:3: expected text of mainmenu.coine \"7\", got \"0\""), std::string::npos) << out;
    EXPECT_NE(out.find("run.scn:4: "), std::string::npos) << out;
}

TEST_F(ScenarioRun, TargetsThatNameNothingFailClearly) {
    std::string out;
    app::RunResult r = Run("start mainmenu\nframes 1\nexpect value mainmenu.nosuchfield 1\n"
                           "expect active /Nowhere true\nexpect value mainmenu.coine 1\n",
                           out);
    // The last check is covered by this count alone; the other two also have their messages
    // tested.
    EXPECT_EQ(r.failures, 3);
    EXPECT_NE(out.find("mainmenu has no field nosuchfield"), std::string::npos) << out;
    EXPECT_NE(out.find("no object at /Nowhere"), std::string::npos) << out;
}

// Values that do not fit at run time (a substituted or set number) fail the line; a check that
// cannot be made counts as failed, so the passed count never goes below zero.
TEST_F(ScenarioRun, ValuesThatDoNotFitFailTheirLine) {
    std::string out;
    // 1e39 does not fit a float and 99999999999 does not fit a 32-bit integer. If a failed set
    // raised only the failures, two failed sets and two failed checks would give 2 - 4 = -2
    // passed.
    app::RunResult r = Run("start mainmenu\nframes 1\nset BD_ShowroomCamera.orbitX 1e39\n"
                           "set mainmenu.modecount 99999999999\ncall mainmenu.coineaddfortest\n"
                           "expect active /Nowhere true\nexpect text mainmenu.coine \"${mainmenu.nosuchfield}\"\n",
                           out);
    EXPECT_EQ(r.ExitCode(), 1) << out;
    EXPECT_GE(r.checks - r.failures, 0);
    EXPECT_EQ(r.failures, r.checks);
    EXPECT_NE(out.find("run.scn:3: set: BD_ShowroomCamera.orbitX is not a field that takes 1e39"), std::string::npos)
        << out;
    EXPECT_NE(out.find("run.scn:4: "), std::string::npos) << out;
}

// A drag goes where a finger would: onto the part of the target the buttons leave free, and only
// while it is on screen. The showroom's drag area swings the camera; hidden, it takes no drag.
TEST_F(ScenarioRun, DragsGoThroughThePointersHitTest) {
    std::string out;
    app::RunResult r = Run("start mainmenu\nframes 1\ncall BD_ShowroomCamera.orbit false\n"
                           "drag /Canvas/CarSelection/DragArea 50 0\n"
                           "press /Canvas/MainMenuPanel/Play\nset BD_ShowroomCamera.orbitX 0\n"
                           "drag /Canvas/CarSelection/DragArea 50 0\nexpect value BD_ShowroomCamera.orbitX 10 0.001\n",
                           out);
    EXPECT_EQ(r.failures, 1) << out;
    EXPECT_NE(out.find("run.scn:4: the pointer cannot reach /Canvas/CarSelection/DragArea"), std::string::npos) << out;
    EXPECT_EQ(out.find("run.scn:8:"), std::string::npos) << out;
}

TEST_F(ScenarioRun, SubstitutesTargetValuesInArguments) {
    std::string out;
    // The expected text comes from the money field itself, so the test does not depend on how much
    // the call adds.
    app::RunResult r = Run("start mainmenu\nframes 1\ncall mainmenu.coineaddfortest\n"
                           "expect text mainmenu.coine \"${mainmenu.money}\"\n",
                           out);
    EXPECT_EQ(r.ExitCode(), 0) << out;
}

// A broken scene file stops the run with status 2 and names the file and object.
TEST_F(ScenarioRun, SceneErrorsExitWithStatusTwo) {
    test_support::TempDir dir("citydrive-scenario-scene");
    dir.Write("start.json",
              R"({"name": "start", "objects": [{"name": "Bad", "components": [{"type": "NoSuchType"}]}]})");
    // The other scenes are valid and empty, which leaves start.json as the only source of an
    // error.
    for (const char* other : {"mainmenu", "gameplay", "stuntgameplay"})
        dir.Write(std::string(other) + ".json", R"({"name": ")" + std::string(other) + R"(", "objects": []})");
    std::string out;
    app::RunResult r = Run("wait 1\n", out, dir.path());
    EXPECT_EQ(r.ExitCode(), 2);
    EXPECT_NE(out.find("scenes/start.json: /Bad: unknown component type \"NoSuchType\""), std::string::npos) << out;
}

}  // namespace
