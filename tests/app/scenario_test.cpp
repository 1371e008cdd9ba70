#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/scenario.h"

namespace {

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
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_EQ(errors[0], std::string("t.scn:2: ") + c.message) << c.text;
    }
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
    ASSERT_TRUE(app::ParseScenario("t.scn", "expect log \"a # b \\\"c\\\"\"  # comment\n", s, errors));
    ASSERT_EQ(s.commands.size(), 1u);
    EXPECT_EQ(s.commands[0].Word(2), "a # b \"c\"");
    EXPECT_TRUE(s.commands[0].words[2].quoted);
}

class ScenarioRun : public ::testing::Test {
protected:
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
    EXPECT_EQ(r.failures, 3);
    EXPECT_NE(out.find("mainmenu has no field nosuchfield"), std::string::npos) << out;
    EXPECT_NE(out.find("no object at /Nowhere"), std::string::npos) << out;
}

TEST_F(ScenarioRun, SubstitutesTargetValuesInArguments) {
    std::string out;
    app::RunResult r = Run("start mainmenu\nframes 1\ncall mainmenu.coineaddfortest\n"
                           "expect text mainmenu.coine \"${mainmenu.money}\"\n",
                           out);
    EXPECT_EQ(r.ExitCode(), 0) << out;
}

// A broken scene file stops the run with status 2 and names the file and object.
TEST_F(ScenarioRun, SceneErrorsExitWithStatusTwo) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "citydrive-scenario-test";
    fs::create_directories(dir);
    std::ofstream(dir / "start.json")
        << R"({"name": "start", "objects": [{"name": "Bad", "components": [{"type": "NoSuchType"}]}]})";
    std::string out;
    app::RunResult r = Run("wait 1\n", out, dir.string());
    EXPECT_EQ(r.ExitCode(), 2);
    EXPECT_NE(out.find("scenes/start.json: /Bad: unknown component type \"NoSuchType\""), std::string::npos) << out;
    fs::remove_all(dir);
}

}  // namespace
