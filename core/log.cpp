/*
 * Passes a message to the sinks at once, on the calling thread, in the order they were added.
 * Nothing is stored, so a sink misses what was written before it joined.
 */
#include "log.h"

#include <algorithm>

namespace engine {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, const std::string& text) {
    // Copy first: a sink may add or remove sinks while it runs.
    auto sinks = sinks_;
    for (auto& e : sinks) e.sink(level, text);
}

int Log::AddSink(Sink sink) {
    sinks_.push_back({nextHandle_, std::move(sink)});
    // Handles count up and are not reused after a removal.
    return nextHandle_++;
}

void Log::RemoveSink(int handle) {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                                [&](const Entry& e) { return e.handle == handle; }),
                 sinks_.end());
}

}  // namespace engine
