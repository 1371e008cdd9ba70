#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "core/engine.h"
#include "synth.h"

namespace render {

// What the game sounds like: the scene's AudioSources synthesised and mixed, through the master
// volume. The game is silent, and its sounds stand still, while it is in the background, paused
// (time scale 0) or covered by a full-screen advertisement. No sound device is needed: the
// window's output feeds a device from it, and tests render it offline.
class SoundMix {
public:
    explicit SoundMix(int sampleRate) : mixer_(sampleRate), sampleRate_(sampleRate) {}

    // Once a frame: which sources sound and how; a source whose playCount rose starts over.
    void Sync(engine::Engine& engine);
    // A button press ran: the scene's "click" source sounds (muted with it), unless it already did.
    void ButtonClicked() { clickPending_ = true; }
    // Writes `frames` mono samples in -1..1.
    void Render(float* out, int frames);
    // Voices sounding now (muted ones and finished one-shots do not count).
    int soundingVoices() const { return mixer_.soundingVoices(); }
    int sampleRate() const { return sampleRate_; }

private:
    struct Track {
        std::shared_ptr<engine::Life> life;
        std::uint64_t id;
        int playCount;
    };
    Mixer mixer_;
    int sampleRate_;
    // By source, sorted by its address; remade each Sync into seen_ and swapped, so both lists
    // keep their room and a steady frame allocates nothing.
    std::vector<std::pair<const engine::Component*, Track>> tracks_, seen_;
    std::vector<VoiceRequest> requests_;
    std::uint64_t nextId_ = 1;
    std::set<std::string> warnedClips_;
    bool clickPending_ = false;
    int uiClicks_ = 0;
    std::uint64_t rendered_ = 0, clickUntil_ = 0;  // in samples
};

}  // namespace render
