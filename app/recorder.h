#pragma once

#include <fstream>
#include <string>

#include "core/engine.h"

namespace app {

// Writes what the player does as a scenario: frame-timed presses, drives, walks, drags and
// typing, so `citydrive --headless --scenario FILE` plays the same game again frame for frame.
class Recorder {
public:
    // `startScene` empty: the recording starts where the program starts, at the start scene.
    bool Open(const std::string& path, unsigned seed, const std::string& startScene = "");
    bool active() const { return out_.is_open(); }

    // Before each frame, with the input that frame will see.
    void BeforeFrame(const engine::InputState& in);
    void AfterFrame() { ++pending_; }
    // A player action between frames, as a scenario line ("press /Canvas/Play").
    void Event(const std::string& line);
    // The window's loop runs no frame once the game has quit, so a recording ends with the quit.
    void Close();

private:
    void Line(const std::string& l);
    std::ofstream out_;
    engine::InputState last_;
    long pending_ = 0;
};

// The player's acts that the window and tests perform the same way; each answers the scenario
// line that replays it, or empty when it did nothing.
// The pause key: pauses whichever level is playing.
std::string PauseGame(engine::Engine& e);
// The game left the player's sight (the page hidden, the window minimised, the phone held
// upright): a level in play goes to its pause panel, as its pause button leads to, with no
// advertisement break on the way; a level behind a panel already (paused, won, failed, a break)
// stays as it is.
std::string PauseForAbsence(engine::Engine& e);
// An answer on the consent form the player was asked.
std::string AnswerConsent(engine::Engine& e, bool given);

// A text as a quoted scenario argument.
std::string QuoteScenarioText(const std::string& s);

}  // namespace app
