#pragma once

#include <iosfwd>
#include <string>

#include "app/game.h"

namespace app {

struct WindowRunOptions {
    std::string scenario;       // play this scenario in the window instead of the player's input
    std::string record;         // write the player's inputs as a scenario
    std::string frameReport;    // write per-scene frame times as JSON
    std::string screenshotDir;  // save one screenshot of each scene shown
    std::string replayFramesDir;  // save every frame of an instant replay as a numbered PNG
    std::string shareDir;         // where a shared picture goes (desktop); empty: the data folder's
    bool trace = false;
    bool allowOffscreen = false;
    // A scenario runs at the pace of the clock (a frame per frame duration), to be watched and
    // heard; without it, as fast as frames can be drawn.
    bool realtime = false;
    int width = 1280, height = 720;  // the window's size in points
    // For tests of the clock: every drawn frame of windowed play takes at least this long (a
    // slow machine), and play ends after this much time on the clock (0: when the player quits).
    double frameDelayMs = 0;
    double quitAfterSeconds = 0;
};

// Exit status of a windowed run, or kNoWindow when no window could be opened.
constexpr int kNoWindow = 3;

// Plays in a 1280x720 window until the player quits (or the scenario ends).
int RunWindowed(const GameOptions& options, const WindowRunOptions& run, std::ostream& out);

}  // namespace app
