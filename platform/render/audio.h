#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine.h"
#include "synth.h"

namespace render {

// Sound output: the scene's AudioSources, synthesised and mixed on SDL's audio thread.
class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // False when there is no sound device; `message` says why and the game plays on silently.
    bool Open(std::string& message);
    void Close();
    bool available() const { return device_ != 0; }

    // Once a frame: which sources sound and how loud; a source whose playCount rose starts over.
    void Sync(engine::Engine& engine);
    void SetEngineSpeed(float kmh);
    // A button press ran: the scene's "click" source sounds (muted with it), unless it already did.
    void ButtonClicked() { clickPending_ = true; }
    // Voices the mixer is sounding now (muted ones and finished one-shots do not count).
    int soundingVoices();

private:
    struct Track {
        std::shared_ptr<engine::Life> life;
        std::uint64_t id;
        int playCount;
    };
    static void Callback(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;
    int channels_ = 2;
    std::unique_ptr<Mixer> mixer_;
    std::vector<float> scratch_;
    std::unordered_map<const engine::Component*, Track> tracks_;
    std::uint64_t nextId_ = 1;
    std::set<std::string> warnedClips_;
    bool clickPending_ = false;
    int uiClicks_ = 0;
    std::uint64_t clickUntil_ = 0;
    bool subsystem_ = false;
};

}  // namespace render
