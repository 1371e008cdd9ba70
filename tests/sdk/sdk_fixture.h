/*
 * Gives tests a fixed-step frame loop, a scratch folder, a file reader and a recorder of an
 * engine's log. A test turns a delay into frames with FramesFor and runs them with RunFrames,
 * while a LogCapture made beforehand collects what the engine logs meanwhile.
 */
#pragma once

#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"

namespace sdktest {

constexpr float kFrame = 1 / 60.f;

inline void RunFrames(engine::Engine& engine, int frames) {
    for (int i = 0; i < frames; ++i) engine.RunFrame(kFrame);
}

// Frames of kFrame that `seconds` of latency take.
inline int FramesFor(double seconds) {
    // The small subtraction keeps rounding error from adding a frame: 0.1 s stays at 6 even if the
    // product lands a hair above it, while 0.11 s (6.6) gives 7.
    return static_cast<int>(std::ceil(seconds * 60 - 1e-6));
}

// A fresh folder of its own, removed with the object.
class TempDir : public test_support::TempDir {
public:
    TempDir() : test_support::TempDir("citydrive-sdk") {}
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The developer log lines of one engine.
class LogCapture {
public:
    explicit LogCapture(engine::Engine& engine) : engine_(engine) {
        handle_ = engine.log().AddSink([this](engine::LogLevel level, const std::string& text) {
            lines.push_back(std::string(engine::LogLevelName(level)) + ": " + text);
        });
    }
    // The sink holds this object's address, so it must go before the object does; the engine has
    // to outlive the capture.
    ~LogCapture() { engine_.log().RemoveSink(handle_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    bool Contains(const std::string& text) const {
        for (auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    engine::Engine& engine_;
    int handle_ = 0;
};

}  // namespace sdktest
