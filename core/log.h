#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

// The developer log: plain lines at three levels, fanned out to pluggable sinks.
class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    void Info(const std::string& text) { Write(LogLevel::Info, text); }
    void Warning(const std::string& text) { Write(LogLevel::Warning, text); }
    void Error(const std::string& text) { Write(LogLevel::Error, text); }
    void Write(LogLevel level, const std::string& text);

    // Returns a handle for RemoveSink.
    int AddSink(Sink sink);
    void RemoveSink(int handle);

private:
    struct Entry {
        int handle;
        Sink sink;
    };
    std::vector<Entry> sinks_;
    int nextHandle_ = 1;
};

}  // namespace engine
