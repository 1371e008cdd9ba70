/*
 * Checks which scene folder the game boots from and how it treats its data folder. The scene tests
 * move the process into a temporary working directory, boot a game there and read its log and
 * error text. The data folder tests first let two games compete for one folder, then run whole
 * sessions in a forked child and look at what is left on disk: permission bits, and links and
 * FIFOs planted beforehand. The child reports through its exit code and a pipe, so a session that
 * hangs can be killed without stopping the test run.
 */
#include "app/game.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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
    // Leaves the temporary folder before dir_ is destroyed, so later tests do not start in a
    // directory that belonged to this one.
    void TearDown() override { fs::current_path(saved_); }

    // The log handler is set before booting so that lines written during the boot are caught. The
    // error is copied out because the game is destroyed on return.
    bool Boot(std::vector<std::string>& log, std::string& error) {
        app::GameOptions o;
        o.memoryStore = true;
        app::Game game(o);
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
    fs::create_directories("scenes/prefabs");
    // One scene file of the four is present, so the error has to list exactly the other three, in
    // the order expected below.
    fs::copy_file(source + "/mainmenu.json", "scenes/mainmenu.json");
    std::vector<std::string> log;
    std::string error;
    EXPECT_FALSE(Boot(log, error)) << "no silent switch to another folder";
    EXPECT_NE(error.find("scenes is incomplete: no start.json, gameplay.json, stuntgameplay.json"),
              std::string::npos)
        << error;
    EXPECT_TRUE(Said(log, "scenes: scenes"));
}

// The working directory has no scenes folder at all here. Unlike the incomplete folder above, that
// case falls back to the source tree.
TEST_F(SceneFolder, WithoutOneHereTheSourceTreesIsUsedAndNamed) {
    std::vector<std::string> log;
    std::string error;
    EXPECT_TRUE(Boot(log, error)) << error;
    EXPECT_TRUE(Said(log, "scenes: " + std::string(CITYDRIVE_SOURCE_DIR) + "/scenes"));
}

// Two copies on one data folder would each keep their own wallet and write over each other's
// purchases: the second is refused, saying why, until the first has quit.
TEST(DataFolder, OneRunningGamePerFolder) {
    test_support::TempDir data{"citydrive-two-copies"};
    app::GameOptions o;
    o.dataDir = data.path();
    app::Game first(o);
    ASSERT_TRUE(first.Boot("mainmenu")) << first.error();
    first.engine().store().SetInt("coine", 10000);
    first.engine().RunFrame();

    app::Game second(o);
    EXPECT_FALSE(second.Boot("mainmenu"));
    EXPECT_NE(second.error().find("data folder " + data.path() + " is in use by another running copy"),
              std::string::npos)
        << second.error();
    // Shutting down the refused game must leave the first one's store alone, and the same object
    // must still be able to boot later.
    second.Shutdown();
    EXPECT_EQ(first.engine().store().GetInt("coine"), 10000) << "the first plays on";

    first.Shutdown();
    ASSERT_TRUE(second.Boot("mainmenu")) << second.error();
    // Read through the second game's own store, so the value has come back by way of the shared
    // folder.
    EXPECT_EQ(second.engine().store().GetInt("coine"), 10000);
}

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type:
// 0100600 becomes 0600. A missing path gives -1, which equals no mode, so the permission checks
// also prove that the path exists.
int Mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Boots a game on `dataDir`, plays a few frames and quits, in a child process, so an open that
// would hang (a FIFO) fails the test instead of stopping it. True when it booted and quit in time.
bool PlaysAndQuitsWithin(double seconds, const std::string& dataDir, std::vector<std::string>* errors = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        app::GameOptions o;
        o.dataDir = dataDir;
        app::Game game(o);
        game.onLog = [&](engine::LogLevel level, const std::string& text) {
            if (level == engine::LogLevel::Error) {
                const std::string line = text + "\n";
                // The newline marks the end of each message for the parent, which splits on it.
                // The child leaves with _exit throughout, so it never returns into the test runner
                // it was forked from.
                if (write(fds[1], line.data(), line.size()) < 0) _exit(3);
            }
        };
        if (!game.Boot("mainmenu")) _exit(1);
        for (int i = 0; i < 5; ++i) game.engine().RunFrame();
        game.analytics().LogEvent("probe");
        game.Shutdown();
        _exit(0);
    }
    // The parent must drop its own write end, or the read loop below would never see end of file.
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // The blocking wait after the kill collects the child, so no zombie stays behind.
            waitpid(child, &status, 0);
            close(fds[0]);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    // Each newline closes one entry: "a\nb\n" yields "a" from offset 0, then "b" from offset 2.
    // Text after the last newline is dropped.
    if (errors)
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            errors->push_back(text.substr(at, end - at));
    // Death by a signal, a failed boot (1) and a failed pipe write (3) all count as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the game creates in the data folder is the player's alone.
TEST(DataFolder, WhatTheGameCreatesIsPrivate) {
    test_support::TempDir top{"citydrive-private"};
    // None of the three nested levels exists yet, so the game has to create each one, and the mode
    // of each is checked.
    const std::string data = top.path() + "/made/by/game";
    ASSERT_TRUE(PlaysAndQuitsWithin(60, data));
    for (const std::string& dir : {top.path() + "/made", top.path() + "/made/by", data, data + "/crashes"}) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(Mode(dir), 0700);
    }
    for (const std::string& file : {data + "/save.db", data + "/analytics.jsonl", data + "/citydrive.lock"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Mode(file), 0600);
    }
}

// Links and FIFOs where the event log and the crash folder go are neither followed nor waited on.
TEST(DataFolder, LinksAndFifosInTheFolderAreNotFollowed) {
    struct Case {
        const char* name;
        const char* file;
        bool fifo;  // else a link to a place outside the folder
    };
    for (const Case& c : {Case{"event log as a FIFO", "analytics.jsonl", true},
                          Case{"event log as a link", "analytics.jsonl", false},
                          Case{"crash folder as a link", "crashes", false}}) {
        SCOPED_TRACE(c.name);
        test_support::TempDir top{"citydrive-links"};
        const std::string data = top.path() + "/data", outside = top.path() + "/outside";
        fs::create_directories(data);
        fs::create_directories(outside);
        const std::string at = data + "/" + c.file;
        if (c.fifo) {
            // Nothing ever reads this FIFO, so a plain blocking open for writing would wait
            // forever and run into the time limit.
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        } else {
            const std::string target = outside + "/" + c.file;
            // The link's target exists and is empty in both link cases, so anything written
            // through the link shows up in the checks at the end.
            if (std::string(c.file) == "crashes") fs::create_directories(target);
            else std::ofstream(target).flush();
            fs::create_symlink(target, at);
        }
        std::vector<std::string> errors;
        EXPECT_TRUE(PlaysAndQuitsWithin(60, data, &errors));
        bool said = false;
        // The game must still play and quit normally, but at least one error line has to name the
        // planted path.
        for (auto& e : errors) said |= e.find(at) != std::string::npos;
        EXPECT_TRUE(said) << ::testing::PrintToString(errors);
        if (!c.fifo) {
            const std::string target = outside + "/" + c.file;
            if (fs::is_directory(target)) {
                EXPECT_TRUE(fs::is_empty(target));
            } else {
                EXPECT_EQ(fs::file_size(target), 0u) << "events went through the link";
            }
        }
    }
}

}  // namespace
