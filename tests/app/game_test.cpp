/*
 * Boots the game from an empty temporary working directory to check where it takes its scenes
 * from: a `scenes` folder found there is used even when incomplete, and without one the source
 * tree's is used. The fixture changes the process's working directory around each test, so the
 * tests' relative paths fall inside the temporary folder.
 */
#include "app/game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs from a folder of its own, as a player starting the program somewhere else would.
class SceneFolder : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Runs before dir_ is destroyed, so the process has left the temporary folder by then.
    void TearDown() override { fs::current_path(saved_); }

    bool Boot(std::vector<std::string>& log, std::string& error) {
        app::GameOptions o;
        o.memoryStore = true;
        app::Game game(o);
        // Hooked up before Boot so that messages logged while booting are kept.
        game.onLog = [&](engine::LogLevel, const std::string& text) { log.push_back(text); };
        bool ok = game.Boot();
        error = game.error();
        return ok;
    }
    static bool Said(const std::vector<std::string>& log, const std::string& part) {
        for (auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    test_support::TempDir dir_{"citydrive-scenes"};
    fs::path saved_;
};

TEST_F(SceneFolder, AnIncompleteFolderHereFailsNamingWhatIsMissing) {
    const std::string source = std::string(CITYDRIVE_SOURCE_DIR) + "/scenes";
    // The prefabs folder exists but stays empty, and one scene file is copied, so the error lists
    // just the other three.
    fs::create_directories("scenes/prefabs");
    fs::copy_file(source + "/mainmenu.json", "scenes/mainmenu.json");
    std::vector<std::string> log;
    std::string error;
    EXPECT_FALSE(Boot(log, error)) << "no silent switch to another folder";
    EXPECT_NE(error.find("scenes is incomplete: no start.json, gameplay.json, stuntgameplay.json"),
              std::string::npos)
        << error;
    EXPECT_TRUE(Said(log, "scenes: scenes"));
}

TEST_F(SceneFolder, WithoutOneHereTheSourceTreesIsUsedAndNamed) {
    std::vector<std::string> log;
    std::string error;
    EXPECT_TRUE(Boot(log, error)) << error;
    EXPECT_TRUE(Said(log, "scenes: " + std::string(CITYDRIVE_SOURCE_DIR) + "/scenes"));
}

}  // namespace
