#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "sound_mix.h"

namespace render {

// Sound output: the game's SoundMix played on SDL's audio thread.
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
    // A button press ran: the scene's "click" source sounds (muted with it), unless it already did.
    void ButtonClicked();
    // Voices the mixer is sounding now (muted ones and finished one-shots do not count).
    int soundingVoices();

private:
    static void Callback(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;
    int channels_ = 2;
    std::unique_ptr<SoundMix> mix_;
    std::vector<float> scratch_;
    bool clickPending_ = false;
    bool subsystem_ = false;
};

}  // namespace render
