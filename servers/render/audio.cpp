/*
 * Opens an SDL sound device and feeds it the mono output of a SoundMix, copied to each channel.
 * Two threads meet here: SDL's audio thread pulls sound through Callback, while Sync and
 * soundingVoices reach the same mixer from the game's side under the device lock. Nothing sounds
 * until Open has succeeded; without a device those two return early and the game runs on silently.
 */
#include "audio.h"

#include <SDL.h>

#include <algorithm>

#include "core/components.h"

namespace render {

AudioOutput::~AudioOutput() {
    Close();
}

bool AudioOutput::Open(std::string& message) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        message = std::string("no sound device (") + SDL_GetError() + "); playing silently";
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioOutput::Callback;
    want.userdata = this;
    // The device may come back with another frequency, channel count or buffer size, but not
    // another format, so Callback can count on floats.
    SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (dev == 0) {
        message = std::string("no sound device (") + SDL_GetError() + "); playing silently";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return false;
    }
    // A device opens paused, so the channel count, mixer and scratch list are in place before the
    // unpause below lets Callback read them.
    channels_ = std::max<int>(1, have.channels);
    mix_ = std::make_unique<SoundMix>(have.freq);
    scratch_.assign(std::max<int>(have.samples, 1024) * 4, 0.0f);
    device_ = dev;
    message = std::string("sound through ") +
              (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") + " at " +
              std::to_string(have.freq) + " Hz";
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void AudioOutput::Close() {
    // Closing the device ends its callbacks, so the mixer they render from is freed only after
    // that.
    if (device_) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        // The last subsystem out lets SDL release what they share (its D-Bus link).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    mix_.reset();
}

void AudioOutput::Callback(void* userdata, std::uint8_t* stream, int bytes) {
    auto* self = static_cast<AudioOutput*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    // With 2 channels, 8192 bytes are 1024 frames. A request longer than the scratch list is
    // rendered in several chunks.
    int frames = bytes / static_cast<int>(sizeof(float)) / self->channels_;
    while (frames > 0) {
        int chunk = std::min<int>(frames, static_cast<int>(self->scratch_.size()));
        self->mix_->Render(self->scratch_.data(), chunk);
        for (int i = 0; i < chunk; ++i)
            for (int c = 0; c < self->channels_; ++c) *out++ = self->scratch_[i];
        frames -= chunk;
    }
}

void AudioOutput::ButtonClicked() {
    clickPending_ = true;
}

int AudioOutput::soundingVoices() {
    if (!device_) return 0;
    SDL_LockAudioDevice(device_);
    int n = mix_->soundingVoices();
    SDL_UnlockAudioDevice(device_);
    return n;
}

void AudioOutput::Sync(engine::Engine& engine) {
    // Taken even when there is no device, so a press made in silence does not click once one
    // opens.
    bool click = clickPending_;
    clickPending_ = false;
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    if (click) mix_->ButtonClicked();
    mix_->Sync(engine);
    SDL_UnlockAudioDevice(device_);
}

}  // namespace render
