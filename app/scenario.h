#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/game.h"

namespace app {

struct ScenarioToken {
    std::string text;
    bool quoted = false;
};

struct ScenarioCommand {
    int line = 0;
    std::vector<ScenarioToken> words;
    std::string Word(size_t i) const { return i < words.size() ? words[i].text : std::string(); }
};

struct Scenario {
    std::string file;
    std::vector<ScenarioCommand> setup;     // before the first frame
    std::vector<ScenarioCommand> commands;  // the run
};

// Reads a scenario; syntax errors are reported as "FILE:LINE: message" into `errors`.
bool ParseScenario(const std::string& file, const std::string& text, Scenario& out,
                   std::vector<std::string>& errors);
// A folder, or a file that cannot be read, is an error too.
bool LoadScenario(const std::string& file, Scenario& out, std::vector<std::string>& errors);

// Every scenario command, a line each: its form and what it does (`--help`, the README).
std::string ScenarioHelp();

struct RunResult {
    int failures = 0;
    int checks = 0;  // checks made, failed ones included: checks - failures passed
    bool sceneError = false;
    // 0 every check held, 1 a check failed, 2 a scene or scenario error.
    int ExitCode() const { return sceneError ? 2 : (failures ? 1 : 0); }
};

// The name a scenario's `photo` command gave since the last call, or ""; the window saves its next
// frame under it, and headless runs let it go.
std::string TakePhotoRequest();

// Drives the game frame by frame from a scenario, printing failures (and, with `trace`, every
// command, developer log line and analytics event) to `out`.
// `afterFrame`, when set, runs after every frame (the window draws there).
RunResult RunScenario(const Scenario& scenario, GameOptions options, std::ostream& out, bool trace,
                      std::function<void(engine::Engine&)> afterFrame = nullptr);

}  // namespace app
