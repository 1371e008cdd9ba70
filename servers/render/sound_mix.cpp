#include "sound_mix.h"

#include <algorithm>
#include <vector>

#include "core/components.h"

namespace render {

namespace {
// The button click the window adds, apart from every AudioSource's own voice.
constexpr std::uint64_t kUiClickId = 0;
}  // namespace

void SoundMix::Render(float* out, int frames) {
    mixer_.Render(out, frames);
    rendered_ += static_cast<std::uint64_t>(frames > 0 ? frames : 0);
}

void SoundMix::Sync(engine::Engine& engine) {
    std::vector<VoiceRequest>& requests = requests_;
    requests.clear();
    seen_.clear();
    engine::AudioSource* clickSource = nullptr;
    bool clickSourceRestarted = false;
    engine.ForEachFound<engine::AudioSource>([&](engine::AudioSource* source) {
        if (!source->enabled()) return;
        Clip clip = ClipFromName(source->clip);
        auto it = std::lower_bound(tracks_.begin(), tracks_.end(), static_cast<const engine::Component*>(source),
                                   [](const auto& t, const engine::Component* c) { return std::less<>()(t.first, c); });
        bool known = it != tracks_.end() && it->first == source && it->second.life == source->LifeToken();
        Track track = known ? it->second : Track{source->LifeToken(), nextId_++, source->playCount()};
        bool restarted = track.playCount != source->playCount();
        if (clip == Clip::Click && !clickSource) {
            clickSource = source;
            clickSourceRestarted = restarted;
        }
        if (clip == Clip::None && source->isPlaying() && warnedClips_.insert(source->clip).second)
            engine.log().Warning("sound: " + source->gameObject().Path() +
                                 ": no sound for clip \"" + source->clip + "\"; it plays silently");
        track.playCount = source->playCount();
        seen_.emplace_back(source, track);
        if (!source->isPlaying() || clip == Clip::None) return;
        VoiceRequest r;
        r.id = track.id;
        r.clip = clip;
        r.loop = ClipLength(clip) == 0 || source->loop;
        r.gain = source->mute ? 0.0f : engine::Clamp01(source->volume);
        r.pitch = source->pitch > 0 ? source->pitch : 1.0f;
        r.ignoreMaster = source->ignoreListenerVolume;
        r.playCount = source->playCount();
        requests.push_back(r);
    });
    std::sort(seen_.begin(), seen_.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
    tracks_.swap(seen_);
    if (clickPending_ && clickSource && !clickSourceRestarted) {
        ++uiClicks_;
        clickUntil_ = rendered_ + static_cast<std::uint64_t>(0.3 * sampleRate_);
    }
    clickPending_ = false;
    // Only while it can still sound; kept longer, it would restart when the source returns.
    if (clickSource && rendered_ < clickUntil_) {
        VoiceRequest r;
        r.id = kUiClickId;
        r.clip = Clip::Click;
        r.gain = clickSource->mute ? 0.0f : engine::Clamp01(clickSource->volume);
        r.playCount = uiClicks_;
        requests.push_back(r);
    }
    // In the background, behind the pause and under a full-screen advertisement the game is
    // silent, as a phone game is: its sounds wait and go on from where they were.
    mixer_.SetHeld(engine.paused() || engine.covered() || engine.timeScale <= 0);
    mixer_.SetMasterVolume(engine.masterVolume);
    mixer_.Apply(requests);
}

}  // namespace render
