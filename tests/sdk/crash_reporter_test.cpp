/*
 * Checks crash reports by really crashing. Each case forks a child that installs a reporter and
 * dies in a chosen way; the parent waits for it, checks which signal ended it and reads the one
 * report left under crashes/. A second test stays in one process and covers the installs that are
 * refused.
 */
#include "servers/sdk/crash_reporter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/log.h"
#include "sdk_fixture.h"

namespace {

enum class Death { Abort, Segv, Fpe, UncaughtException };

// Returns only if the chosen death did not happen, which the caller turns into an exit code of its
// own.
void Die(Death how) {
    switch (how) {
        case Death::Abort:
            std::abort();
        case Death::Segv:
            raise(SIGSEGV);
            break;
        case Death::Fpe:
            raise(SIGFPE);
            break;
        // Thrown on the calling thread, the exception could be caught by the test framework and
        // would never count as uncaught.
        case Death::UncaughtException:
            // An exception that leaves a thread's function is uncaught by construction.
            std::thread([] { throw std::runtime_error("wheel fell off"); }).join();
            break;
    }
}

// Holds how the child dies and what the parent must find. An uncaught exception ends in
// std::terminate, which aborts, so its signal is SIGABRT too.
struct Case {
    const char* name;
    Death how;
    bool exceptionsFatal;
    int signal;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST(CrashReporter, ChildThatDiesLeavesOneReportInCrashes) {
    // The two exception rows differ in the flag. With it on, the report names the type and
    // message, and the abort that follows must not add a fatal_signal; with it off, only the abort
    // is reported and the message must not appear.
    const Case cases[] = {
        {"abort", Death::Abort, false, SIGABRT, {"kind: fatal_signal", "signal: SIGABRT"}, {}},
        {"segv", Death::Segv, false, SIGSEGV, {"signal: SIGSEGV", "signal_number: 11"}, {}},
        {"fpe", Death::Fpe, true, SIGFPE, {"signal: SIGFPE"}, {}},
        {"exception as fatal",
         Death::UncaughtException,
         true,
         SIGABRT,
         {"kind: fatal_exception", "exception_type: std::runtime_error", "message: wheel fell off"},
         {"fatal_signal"}},
        {"exception not as fatal",
         Death::UncaughtException,
         false,
         SIGABRT,
         {"kind: fatal_signal", "signal: SIGABRT"},
         {"wheel fell off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdktest::TempDir dir;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child must never leave this block, or a second copy of the test program would go on
        // running the remaining tests. _exit also skips the exit handlers and buffers inherited
        // from the parent.
        if (child == 0) {
            engine::Log log;
            sdk::CrashReporter reporter;
            if (!reporter.Install(dir.path(), log, "run-7", "1.2.3")) _exit(90);
            reporter.SetReportUncaughtExceptionsAsFatal(c.exceptionsFatal);
            // The default handler's message would only clutter the test output.
            if (c.how == Death::UncaughtException) close(STDERR_FILENO);
            Die(c.how);
            _exit(91);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that exits by itself fails here and shows its code: 90 means Install failed, 91
        // that Die returned.
        ASSERT_TRUE(WIFSIGNALED(status))
            << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        // Writing the report must not swallow the crash: the process still has to end by the
        // signal that was expected.
        EXPECT_EQ(WTERMSIG(status), c.signal);

        std::vector<std::string> reports;
        for (auto& entry : std::filesystem::directory_iterator(dir.path() + "/crashes"))
            reports.push_back(entry.path().string());
        // Exactly one file, so a crash that passes through both the exception and the signal path
        // is not reported twice.
        ASSERT_EQ(reports.size(), 1u);
        std::string text = sdktest::ReadFile(reports[0]);
        for (auto& p : c.present)
            EXPECT_NE(text.find(p), std::string::npos) << p << " in\n" << text;
        for (auto& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << " in\n" << text;
        EXPECT_NE(text.find("session: run-7"), std::string::npos) << text;
        EXPECT_NE(text.find("version: 1.2.3"), std::string::npos) << text;
        EXPECT_NE(text.find("pid: " + std::to_string(child)), std::string::npos) << text;
    }
}

TEST(CrashReporter, RefusesAnUnusableFolderAndASecondReporter) {
    sdktest::TempDir dir;
    std::vector<std::string> errors;
    engine::Log log;
    // The sink takes messages of every level, so a count of one below means the refused install
    // logged its error and nothing else.
    log.AddSink([&](engine::LogLevel, const std::string& text) { errors.push_back(text); });

    // A file where the data folder should be: crashes/ cannot be made inside it.
    std::string notAFolder = dir.Write("data", "x");
    sdk::CrashReporter blocked;
    EXPECT_FALSE(blocked.Install(notAFolder, log));
    EXPECT_FALSE(blocked.installed());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("crashes will not be reported"), std::string::npos);

    // Only one reporter can be installed at a time. The second is refused although the folder is
    // usable, and the same call succeeds once the first has been uninstalled.
    sdk::CrashReporter first, second;
    ASSERT_TRUE(first.Install(dir.path() + "/ok", log));
    EXPECT_FALSE(second.Install(dir.path() + "/ok", log));
    first.Uninstall();
    EXPECT_TRUE(second.Install(dir.path() + "/ok", log));
}

}  // namespace
