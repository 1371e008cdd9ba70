#pragma once

#include <string>
#include <vector>

namespace engine {
class Log;
}

namespace sdk {

// Signal handlers are process-wide: one reporter at a time, and the previous handlers come back.
class CrashReporter {
public:
    CrashReporter() = default;
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // A folder that cannot be made is logged and the game runs on without crash reports.
    bool Install(const std::string& dataDir, engine::Log& log, const std::string& session = "",
                 const std::string& version = "");
    void Uninstall();
    bool installed() const { return installed_; }

    // Off, an uncaught exception is still reported, but only as the abort it ends in.
    void SetReportUncaughtExceptionsAsFatal(bool on);
    bool reportUncaughtExceptionsAsFatal() const;

    const std::string& crashDir() const { return crashDir_; }
    // Report files in the crash folder, oldest name first (left by this or an earlier run).
    std::vector<std::string> Reports() const;

private:
    bool installed_ = false;
    std::string crashDir_;
};

}  // namespace sdk
