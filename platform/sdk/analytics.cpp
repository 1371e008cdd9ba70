/*
 * Records named events in memory and, when a path is set, also as JSON lines in a file. Both
 * LogEvent overloads of the class end in Append, which stores and writes under the mutex and then
 * informs the observer. Recorded hands out a copy, so a caller can go through it while logging
 * continues.
 */
#include "analytics.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"

namespace sdk {

Analytics::Analytics(std::string jsonlPath, std::string session)
    : path_(std::move(jsonlPath)), session_(std::move(session)) {}

void Analytics::LogEvent(const std::string& name) { Append({name, "", 0}); }

void Analytics::LogEvent(const std::string& name, const std::string& parameter, int value) {
    Append({name, parameter, value});
}

void Analytics::Append(const AnalyticsEvent& e) {
    // Copied under the lock but called after its release, so an observer can itself log or read
    // events without deadlocking on the mutex.
    std::function<void(const AnalyticsEvent&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
        observer = observer_;
        if (!path_.empty()) {
            nlohmann::json line;
            auto now = std::chrono::system_clock::now();
            // Seconds since the epoch, with the milliseconds as a fraction: 1500 ms becomes 1.5.
            line["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / 1000.0;
            line["session"] = session_;
            line["name"] = e.name;
            line["parameters"] = nlohmann::json::object();
            if (!e.parameter.empty()) line["parameters"][e.parameter] = e.value;
            std::ofstream out(path_, std::ios::app);
            if (out) out << line.dump() << "\n";
        }
    }
    if (observer) observer(e);
}

std::vector<AnalyticsEvent> Analytics::Recorded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void Analytics::ClearRecorded() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void LogEvent(engine::Engine& engine, const std::string& name) {
    if (auto* a = engine.service<Analytics>()) a->LogEvent(name);
}

}  // namespace sdk
