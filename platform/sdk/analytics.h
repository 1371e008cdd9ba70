#pragma once

#include <fstream>
#include <functional>
#include <mutex>
#include <string>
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

// The analytics service: events by name, kept in memory (scenario checks) and appended to
// analytics.jsonl in the data folder, one JSON object a line (time, session, name, parameters).
class Analytics {
public:
    // `jsonlPath` empty: memory only.
    explicit Analytics(std::string jsonlPath = "", std::string session = "");

    void LogEvent(const std::string& name);
    void LogEvent(const std::string& name, const std::string& parameter, int value);

    // Every event since the start (or the last ClearRecorded), in order.
    std::vector<AnalyticsEvent> Recorded() const;
    void ClearRecorded();
    // Called for each event as it is logged (the --trace printout).
    void SetObserver(std::function<void(const AnalyticsEvent&)> observer) { observer_ = std::move(observer); }

private:
    void Append(const AnalyticsEvent& e);

    mutable std::mutex mutex_;
    std::string path_;
    std::string session_;
    std::vector<AnalyticsEvent> events_;
    std::function<void(const AnalyticsEvent&)> observer_;
};

// Logs an event on the engine's analytics service; nothing happens when none is attached.
void LogEvent(engine::Engine& engine, const std::string& name);

}  // namespace sdk
