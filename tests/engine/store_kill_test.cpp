#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/store.h"

namespace engine {
namespace {

constexpr int kIntKeys = 5;

// The child's game loop: every frame writes all six keys, commits, then tells the parent. With a
// writer thread (as the game runs) a frame is told once the writer says it is on disk; the frames
// in between go on committing while the writer works.
[[noreturn]] void RunFrames(const std::string& path, int reportFd, bool threaded) {
    Log log;
    bool failed = false;
    log.AddSink([&](LogLevel level, const std::string&) { failed |= level == LogLevel::Error; });
    SqliteStoreOptions options;
    options.writerThread = threaded;
    auto store = OpenSqliteStore(path, log, options);
    if (failed) _exit(3);
    for (int n = store->GetInt("k0") + 1;; ++n) {
        for (int k = 0; k < kIntKeys; ++k) store->SetInt(std::string("k").append(std::to_string(k)), n);
        store->SetString("s", std::to_string(n));
        if (!threaded && !store->Commit()) _exit(4);
        if (threaded) {
            store->Commit();
            if (n % 3 != 0) continue;
            if (!store->Flush(10)) _exit(4);
        }
        if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(5);
    }
}

// SIGKILL can land anywhere in a commit; whatever survives must be one whole frame, and never
// older than a frame whose commit had already returned.
TEST(StoreKillTest, AKilledWriterLeavesTheLastWholeFrame) {
    char tmpl[] = "/tmp/citydrive-kill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string path = dir + "/save.db";

    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> delayUs(0, 30000);
    int lastReported = 0;
    for (int round = 0; round < 40; ++round) {
        const bool threaded = round % 2 == 1;
        SCOPED_TRACE("round " + std::to_string(round) + (threaded ? ", writer thread" : ", inline"));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            RunFrames(path, fds[1], threaded);
        }
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child stopped on its own, exit code " << WEXITSTATUS(status);

        // The pipe keeps every report written before the kill.
        int n;
        while (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) lastReported = n;
        close(fds[0]);

        Log log;
        std::vector<std::string> errors;
        log.AddSink([&](LogLevel level, const std::string& text) {
            if (level == LogLevel::Error) errors.push_back(text);
        });
        auto store = OpenSqliteStore(path, log);
        ASSERT_TRUE(errors.empty()) << errors.front();
        // Frames count from 1, so 0 means no frame landed yet and every key must then be absent.
        const int frame = store->GetInt("k0");
        for (int k = 1; k < kIntKeys; ++k) EXPECT_EQ(store->GetInt(std::string("k").append(std::to_string(k))), frame);
        EXPECT_EQ(store->GetString("s"), frame == 0 ? "" : std::to_string(frame));
        EXPECT_GE(frame, lastReported);
        if (HasFailure()) break;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace engine
