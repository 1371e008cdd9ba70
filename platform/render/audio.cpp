/*
 * Plays the scene's AudioSources through an SDL audio device. Once a frame Sync turns the sources
 * into a complete list of voice requests for the mixer, while SDL's audio thread calls Callback to
 * pull samples out of that same mixer. Both threads use mixer_, so while the device runs the
 * game's thread touches it only under SDL's device lock. Until Open succeeds there is no mixer,
 * and the per-frame calls return early.
 */
#include "audio.h"

#include <SDL.h>

#include <algorithm>

#include "platform/engine/components.h"

namespace render {

namespace {
// The button click the window adds, apart from every AudioSource's own voice.
constexpr std::uint64_t kUiClickId = 0;
}  // namespace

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
    // The sample format is not among the allowed changes, so SDL converts for the hardware and
    // Callback can rely on floats. Rate, channel count and buffer size may differ from `want`, so
    // they are read from `have` below.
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
    channels_ = std::max<int>(1, have.channels);
    mixer_ = std::make_unique<Mixer>(have.freq);
    scratch_.assign(std::max<int>(have.samples, 1024) * 4, 0.0f);
    device_ = dev;
    message = std::string("sound through ") +
              (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") + " at " +
              std::to_string(have.freq) + " Hz";
    // A device opens paused. Starting it comes last because Callback reads mixer_, scratch_ and
    // channels_ without checking them.
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void AudioOutput::Close() {
    // The device goes before the mixer: closing it ends the callbacks that still render from
    // mixer_.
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
    mixer_.reset();
    tracks_.clear();
}

void AudioOutput::Callback(void* userdata, std::uint8_t* stream, int bytes) {
    auto* self = static_cast<AudioOutput*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    // The mixer's output is mono and each sample is copied to every channel. With two channels,
    // 8192 bytes are 2048 floats or 1024 frames; a request longer than scratch_ is rendered in
    // several chunks.
    int frames = bytes / static_cast<int>(sizeof(float)) / self->channels_;
    while (frames > 0) {
        int chunk = std::min<int>(frames, static_cast<int>(self->scratch_.size()));
        self->mixer_->Render(self->scratch_.data(), chunk);
        for (int i = 0; i < chunk; ++i)
            for (int c = 0; c < self->channels_; ++c) *out++ = self->scratch_[i];
        frames -= chunk;
    }
}

void AudioOutput::SetEngineSpeed(float kmh) {
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    mixer_->SetEngineSpeed(kmh);
    SDL_UnlockAudioDevice(device_);
}

int AudioOutput::soundingVoices() {
    if (!device_) return 0;
    SDL_LockAudioDevice(device_);
    int n = mixer_->soundingVoices();
    SDL_UnlockAudioDevice(device_);
    return n;
}

void AudioOutput::Sync(engine::Engine& engine) {
    if (!device_) {
        clickPending_ = false;
        return;
    }
    std::vector<VoiceRequest> requests;
    std::unordered_map<const engine::Component*, Track> seen;
    engine::AudioSource* clickSource = nullptr;
    bool clickSourceRestarted = false;
    for (auto* source : engine.FindAll<engine::AudioSource>()) {
        if (!source->enabled()) continue;
        Clip clip = ClipFromName(source->clip);
        auto it = tracks_.find(source);
        // A track carries over only if the life token matches, so a new component at a freed one's
        // address gets a fresh id and not the old voice.
        Track track = it != tracks_.end() && it->second.life == source->LifeToken()
                          ? it->second
                          : Track{source->LifeToken(), nextId_++, source->playCount()};
        bool restarted = track.playCount != source->playCount();
        if (clip == Clip::Click && !clickSource) {
            clickSource = source;
            clickSourceRestarted = restarted;
        }
        if (clip == Clip::None && source->isPlaying() && warnedClips_.insert(source->clip).second)
            engine.log().Warning("sound: " + source->gameObject().Path() +
                                 ": no sound for clip \"" + source->clip + "\"; it plays silently");
        track.playCount = source->playCount();
        seen[source] = track;
        if (!source->isPlaying() || clip == Clip::None) continue;
        float gain = source->mute ? 0.0f : engine::Clamp01(source->volume);
        requests.push_back(
            {track.id, clip, clip == Clip::Engine || source->loop, gain, source->playCount()});
    }
    // Only sources seen this frame stay tracked, so destroyed or disabled ones drop out and a
    // returning one gets a new id.
    tracks_.swap(seen);
    // A click source whose play count rose this frame sounds by itself, so no second click is
    // added. Otherwise the raised uiClicks_ serves as the play count of the extra click voice.
    if (clickPending_ && clickSource && !clickSourceRestarted) {
        ++uiClicks_;
        clickUntil_ = SDL_GetTicks64() + 300;
    }
    clickPending_ = false;
    // Only while it can still sound; kept longer, it would restart when the source returns.
    if (clickSource && SDL_GetTicks64() < clickUntil_)
        requests.push_back({kUiClickId, Clip::Click, false,
                            clickSource->mute ? 0.0f : engine::Clamp01(clickSource->volume),
                            uiClicks_});

    SDL_LockAudioDevice(device_);
    // In the background the game is silent, as a phone game is when put away.
    mixer_->SetMasterVolume(engine.paused() ? 0.0f : engine.masterVolume);
    mixer_->Apply(requests);
    SDL_UnlockAudioDevice(device_);
}

}  // namespace render
