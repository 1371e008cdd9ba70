#pragma once

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class Engine;
}

namespace sdk {

struct AnalyticsEvent {
    std::string name;
    std::string parameter;  // empty for the plain form
    int value = 0;
};

// Answer of the dependency check: 0 the service can be used, 1..7 why it cannot.
enum class DependencyStatus {
    Available = 0,
    ServiceDisabled = 1,
    ServiceInvalid = 2,
    ServiceMissing = 3,
    PermissionDenied = 4,
    UpdateRequired = 5,
    Updating = 6,
    Other = 7,
};

const char* DependencyStatusName(DependencyStatus status);
// Why the event log at `path` cannot be written (something other than a plain file is there);
// empty when it can, or when there is nothing there yet.
std::string EventLogProblem(const std::string& path);
// Numbers outside 0..7 read as Other, as the service does with reasons it cannot name.
DependencyStatus DependencyStatusFromInt(int value);

// Which thread hears the end of a dependency check.
enum class CompletionThread { Worker, Main };

struct AnalyticsSettings {
    // What dependency checks answer (scenario `analytics deps N`).
    DependencyStatus dependencyResult = DependencyStatus::Available;
    // Unscaled engine seconds, so headless runs answer on the same frame every time.
    double checkLatencySeconds = 0;
    // The frame waits for a worker's completion, so the completion never races game code.
    bool completeWithinFrame = true;
};

// The analytics service: events by name, kept in memory (scenario checks) and appended to
// analytics.jsonl in the data folder, one JSON object a line (time, session, name, parameters).
class Analytics {
public:
    static constexpr const char* kEventAppOpen = "app_open";
    static constexpr const char* kEventLogin = "login";

    // `jsonlPath` empty: memory only.
    explicit Analytics(std::string jsonlPath = "", std::string session = "");
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Checks are timed by this engine's frames; detach (nullptr) before the engine goes.
    void Attach(engine::Engine* engine);

    void LogEvent(const std::string& name);
    void LogEvent(const std::string& name, const std::string& parameter, int value);

    // Every event since the start (or the last ClearRecorded), in order.
    std::vector<AnalyticsEvent> Recorded() const;
    void ClearRecorded();
    // Called for each event as it is logged (the --trace printout).
    void SetObserver(std::function<void(const AnalyticsEvent&)> observer);

    // Unattached, a worker answers at once: there are no frames to time it by.
    void CheckDependenciesAsync(std::function<void(DependencyStatus)> done,
                                CompletionThread thread = CompletionThread::Worker);
    DependencyStatus lastDependencyStatus() const;
    // The service's default application exists once a check has answered Available.
    bool DefaultAppReady() const;

    // Collection starts on; while off, events are dropped, as the user asked.
    void SetCollectionEnabled(bool enabled);
    bool collectionEnabled() const;

    // Forgets this installation's analytics identity: later events carry a new session.
    void ResetAnalyticsData();
    std::string session() const;

    AnalyticsSettings settings() const;
    void SetSettings(const AnalyticsSettings& settings);
    void SetDependencyResult(DependencyStatus status);

private:
    struct CheckState;
    void Append(const AnalyticsEvent& e);

    mutable std::mutex mutex_;
    std::string path_;
    std::string session_;
    std::string baseSession_;
    int resets_ = 0;
    bool collection_ = true;
    std::vector<AnalyticsEvent> events_;
    std::function<void(const AnalyticsEvent&)> observer_;
    AnalyticsSettings settings_;
    engine::Engine* engine_ = nullptr;

    std::shared_ptr<CheckState> checks_;
    std::vector<std::thread> workers_;
};

// Logs an event on the engine's analytics service; nothing happens when none is attached.
void LogEvent(engine::Engine& engine, const std::string& name);

}  // namespace sdk
