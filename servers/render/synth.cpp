/*
 * Computes the game's sounds sample by sample from formulas and mixes them. Mixer::Apply matches
 * requests to voices by id, and Mixer::Render has each Voice add its samples to one of two
 * buffers, then applies the master volume, the hold fade and the clamp. A Voice counts its
 * position in samples; most clips are functions of that position, while the engine and the skid
 * also carry phase and filter state from one sample to the next.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace render {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Equal temperament around note 69 at 440 Hz: 12 notes up doubles the frequency, so 81 gives 880.
double Midi(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
double Sine(double f, double t) {
    return std::sin(kTwoPi * f * t);
}
double Triangle(double f, double t) {
    double p = f * t - std::floor(f * t);
    return 4.0 * std::fabs(p - 0.5) - 1.0;
}
// A soft square: the fundamental with a little of its third harmonic.
double Reed(double f, double t) {
    return Sine(f, t) + 0.3 * Sine(3 * f, t);
}

// Attack, exponential decay and a short release before `length`, so a note never ends on a step.
double Envelope(double t, double length, double decay) {
    if (t < 0 || t >= length) return 0;
    // The attack lasts 8 ms and the release 20 ms: at t = 0.004 the attack factor is 0.5, and 0.01
    // s before the end the release factor is 0.5.
    double attack = std::min(1.0, t / 0.008);
    double release = std::min(1.0, (length - t) / 0.02);
    return attack * release * std::exp(-t / decay);
}

// White noise from the sample index, so a click sounds the same every time.
double Noise(long long n) {
    // Unsigned arithmetic wraps by definition, so the scrambling is repeatable. The low 16 bits
    // are then scaled to the range from -1 up to just under 1.
    unsigned x = static_cast<unsigned>(n) * 1103515245u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<double>(x & 0xffff) / 32768.0 - 1.0;
}

struct Note {
    double start, length;
    int midi;
};

// Each note runs on its own clock from its start, and notes that overlap are added, which is how a
// chord is written.
double PlayNotes(const Note* notes, int count, double t, double decay,
                 double (*wave)(double, double)) {
    double s = 0;
    for (int i = 0; i < count; ++i) {
        const Note& n = notes[i];
        if (t >= n.start && t < n.start + n.length)
            s += wave(Midi(n.midi), t - n.start) * Envelope(t - n.start, n.length, decay);
    }
    return s;
}

constexpr double kEighth = 0.3;
constexpr int kBars = 8;
// 8 bars of 8 eighths at 0.3 s make 19.2 s, the point where the looped music wraps.
constexpr double kMusicLength = kBars * 8 * kEighth;
// Two bars on each chord: C, A minor, F, G.
const int kChords[4][4] = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
const int kBass[4] = {48, 45, 41, 43};
// One note a quarter, 0 a rest: a pentatonic line over the chords.
const int kMelody[kBars * 4] = {72, 74, 76, 79, 76, 74, 72, 0,  69, 72, 74, 76, 74, 72, 69, 0,
                                65, 69, 72, 74, 72, 69, 67, 65, 67, 71, 74, 79, 77, 74, 71, 0};

// Every part is found from t alone, so no state is kept between samples. At t = 12.1 the eighth is
// 40, which gives chord 40 / 16 = 2 and melody quarter 20, note 72. The arpeggio is then 0.1 s
// into pattern step 0, note 53.
double MenuMusic(double t) {
    int eighth = static_cast<int>(t / kEighth);
    double inEighth = t - eighth * kEighth;
    int chord = (eighth / 16) % 4;
    static const int kPattern[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    double arp = Triangle(Midi(kChords[chord][kPattern[eighth % 8]]), inEighth) *
                 Envelope(inEighth, kEighth, 0.18);
    int half = eighth / 4;
    double inHalf = t - half * 4 * kEighth;
    double bass = Sine(Midi(kBass[chord]), inHalf) * Envelope(inHalf, 4 * kEighth, 0.6);
    int quarter = eighth / 2;
    double inQuarter = t - quarter * 2 * kEighth;
    double melody = 0;
    if (int m = kMelody[quarter % (kBars * 4)]) {
        double vibrato = 1.0 + 0.004 * std::sin(kTwoPi * 5.0 * inQuarter);
        melody = Sine(Midi(m) * vibrato, inQuarter) * Envelope(inQuarter, 2 * kEighth, 0.35);
    }
    // The weights add up to 2.3, so the music peaks at no more than about 0.51 and leaves room for
    // other voices before the mixer clamps.
    return 0.22 * (0.6 * arp + 0.9 * bass + 0.8 * melody);
}

// The two inner exponentials shape the sound; the envelope's decay of 1.0 is almost flat over 60
// ms and mainly adds the attack and release. Its length equals the clip's ClipLength.
double Click(long long n, double t) {
    return 0.6 * (0.5 * Noise(n) * std::exp(-t / 0.004) + Sine(1800, t) * std::exp(-t / 0.012)) *
           Envelope(t, 0.06, 1.0);
}

double Coin(double t) {
    static const Note kNotes[] = {{0, 0.08, 83}, {0.08, 0.42, 88}};
    return 0.3 * PlayNotes(kNotes, 2, t, 0.15, Reed);
}

double Win(double t) {
    static const Note kNotes[] = {
        {0, 0.12, 72}, {0.12, 0.12, 76}, {0.24, 0.12, 79}, {0.36, 0.94, 84}, {0.36, 0.94, 76}};
    return 0.3 * PlayNotes(kNotes, 5, t, 0.4, Triangle);
}

// Has its own loop instead of PlayNotes because the last note, 64, has its frequency multiplied by
// a wobble.
double Fail(double t) {
    static const Note kNotes[] = {
        {0, 0.22, 67}, {0.22, 0.22, 66}, {0.44, 0.22, 65}, {0.66, 0.84, 64}};
    double s = 0;
    for (const Note& n : kNotes) {
        double local = t - n.start;
        if (local < 0 || local >= n.length) continue;
        double wobble = n.midi == 64 ? 1.0 + 0.02 * std::sin(kTwoPi * 6.0 * local) : 1.0;
        s += Reed(Midi(n.midi) * wobble, local) * Envelope(local, n.length, 0.5);
    }
    return 0.25 * s;
}

// The countdown's tick: a short bright blip.
double Tick(long long n, double t) {
    return 0.35 * (Sine(1500, t) * std::exp(-t / 0.018) + 0.25 * Noise(n) * std::exp(-t / 0.003)) *
           Envelope(t, 0.09, 1.0);
}

// A knock: a low thud falling in pitch under a burst of noise.
double Thump(long long n, double t) {
    double f = 55.0 + 60.0 * std::exp(-t / 0.05);
    return 0.7 * (Sine(f, t) * std::exp(-t / 0.12) + 0.35 * Noise(n) * std::exp(-t / 0.02)) *
           Envelope(t, 0.4, 1.0);
}

// A footstep on tarmac: a soft, short scuff.
double Step(long long n, double t) {
    return 0.3 * (0.6 * Noise(n) * std::exp(-t / 0.015) + Sine(110, t) * std::exp(-t / 0.03)) *
           Envelope(t, 0.12, 1.0);
}

}  // namespace

// The match is exact, including case. SoundMix sends no request for Clip::None, so an unknown name
// stays silent.
Clip ClipFromName(const std::string& name) {
    if (name == "menu_music") return Clip::MenuMusic;
    if (name == "click") return Clip::Click;
    if (name == "engine") return Clip::Engine;
    if (name == "coin") return Clip::Coin;
    if (name == "win") return Clip::Win;
    if (name == "fail") return Clip::Fail;
    if (name == "tick") return Clip::Tick;
    if (name == "thump") return Clip::Thump;
    if (name == "skid") return Clip::Skid;
    if (name == "step") return Clip::Step;
    return Clip::None;
}

// Mix ends or wraps a voice at this length, so it must agree with the clip's formula: Win's last
// notes start at 0.36 and last 0.94, giving 1.3. A shorter value would cut the sound off. None is
// slightly above 0 because 0 means endless.
double ClipLength(Clip clip) {
    switch (clip) {
        case Clip::MenuMusic:
            return kMusicLength;
        case Clip::Click:
            return 0.06;
        case Clip::Engine:
            return 0;
        case Clip::Coin:
            return 0.5;
        case Clip::Win:
            return 1.3;
        case Clip::Fail:
            return 1.5;
        case Clip::Tick:
            return 0.09;
        case Clip::Thump:
            return 0.4;
        case Clip::Skid:
            return 0;
        case Clip::Step:
            return 0.12;
        case Clip::None:
            return 0.001;
    }
    return 0.001;
}

// Pitch 1 gives 45 Hz; pitch 10 would give 450 and is held to 420.
float EngineFrequency(float pitch) {
    return std::clamp(45.0f * pitch, 20.0f, 420.0f);
}

// A rate of zero or less becomes 44100, since the rate is a divisor in Mix and Sample.
Voice::Voice(Clip clip, bool loop, int sampleRate)
    : clip_(clip), loop_(loop), sampleRate_(sampleRate > 0 ? sampleRate : 44100) {}

// Gain, phases and filters are kept, so a restarted voice carries on from its present level.
void Voice::Restart() {
    position_ = 0;
    finished_ = false;
}

// Must be called once per output sample and in order, because the engine and skid cases advance
// their phases and filters on each call. Noise takes position_ rather than t, so it repeats
// exactly after a restart.
float Voice::Sample(double t, float pitch) {
    switch (clip_) {
        case Clip::MenuMusic:
            return static_cast<float>(MenuMusic(t));
        case Clip::Click:
            return static_cast<float>(Click(position_, t));
        case Clip::Coin:
            return static_cast<float>(Coin(t));
        case Clip::Win:
            return static_cast<float>(Win(t));
        case Clip::Fail:
            return static_cast<float>(Fail(t));
        case Clip::Tick:
            return static_cast<float>(Tick(position_, t));
        case Clip::Thump:
            return static_cast<float>(Thump(position_, t));
        case Clip::Step:
            return static_cast<float>(Step(position_, t));
        case Clip::None:
            return 0;
        case Clip::Skid: {
            // A tyre's squeal: a high whine that wavers, over band-passed hiss.
            double wobble = 1.0 + 0.03 * std::sin(kTwoPi * 7.0 * t) + 0.015 * std::sin(kTwoPi * 2.3 * t);
            // The frequency changes all the time, so phase is summed step by step; multiplying it
            // by t would make the wave jump. Dropping the whole cycles keeps the number small.
            squealPhase_ += 1150.0 * pitch * wobble / sampleRate_;
            squealPhase_ -= std::floor(squealPhase_);
            float noise = static_cast<float>(Noise(position_));
            // Two low-pass steps in a row; the difference between them keeps a middle band of the
            // noise.
            filter_ += (noise - filter_) * 0.35f;
            filter2_ += (filter_ - filter2_) * 0.35f;
            double hiss = filter_ - filter2_;
            return static_cast<float>(0.16 * std::sin(kTwoPi * squealPhase_) + 0.3 * hiss);
        }
        case Clip::Engine: {
            float target = EngineFrequency(pitch);
            // The pitch glides to the new speed instead of stepping, which would crackle.
            if (engineFrequency_ <= 0) engineFrequency_ = target;
            // Closes 20 / sampleRate of the gap per sample, a time constant of about 50 ms at any
            // rate.
            engineFrequency_ +=
                (target - engineFrequency_) * (20.0f / static_cast<float>(sampleRate_));
            enginePhase_ += engineFrequency_ / sampleRate_;
            enginePhase_ -= std::floor(enginePhase_);
            double saw = 2.0 * enginePhase_ - 1.0;
            double sub = std::sin(kTwoPi * enginePhase_ * 0.5);
            double raw = 0.6 * saw + 0.5 * sub;
            filter_ += static_cast<float>((raw - filter_) * 0.12);
            return 0.35f * filter_;
        }
    }
    return 0;
}

void Voice::Mix(float* out, int frames, float gain, float pitch) {
    const double length = ClipLength(clip_);
    // A coin at 44100 Hz lasts 22050 samples. Endless clips give 0, which turns off the end check
    // below.
    const long long lengthSamples = static_cast<long long>(length * sampleRate_);
    // Gain changes glide over a few milliseconds, so muting and volume steps do not click.
    const float glide = std::min(1.0f, 1.0f / (0.003f * static_cast<float>(sampleRate_)));
    // Negative means nothing has been mixed yet: the first block starts at the requested gain
    // instead of gliding to it.
    if (gain_ < 0) gain_ = gain;
    for (int i = 0; i < frames && !finished_; ++i) {
        // Tested before the sample is made, so a one-shot that ends exactly with a block is marked
        // finished in the next one.
        if (lengthSamples > 0 && position_ >= lengthSamples) {
            if (!loop_) {
                finished_ = true;
                break;
            }
            position_ = 0;
        }
        gain_ += (gain - gain_) * glide;
        if (std::fabs(gain - gain_) < 1e-4f) gain_ = gain;
        out[i] += Sample(static_cast<double>(position_) / sampleRate_, pitch) * gain_;
        ++position_;
    }
}

// Finished one-shots keep their slot while they are requested; without it the same request would
// look new and play again.
void Mixer::Apply(const std::vector<VoiceRequest>& requests) {
    for (const auto& r : requests) {
        auto it = slots_.find(r.id);
        if (it == slots_.end() || it->second.request.clip != r.clip) {
            // emplace does nothing when the key exists, so a slot with another clip has to go
            // first.
            slots_.erase(r.id);
            slots_.emplace(r.id, Slot{r, Voice(r.clip, r.loop, sampleRate_)});
            continue;
        }
        Slot& s = it->second;
        // Compared before s.request is overwritten below, or a change would never show.
        if (s.request.playCount != r.playCount) s.voice.Restart();
        s.voice.SetLoop(r.loop);
        s.request = r;
    }
    // The requests are a handful, so a look along them is cheaper than a set made each frame.
    auto wanted = [&](std::uint64_t id) {
        return std::any_of(requests.begin(), requests.end(), [id](const VoiceRequest& r) { return r.id == id; });
    };
    for (auto it = slots_.begin(); it != slots_.end();) it = wanted(it->first) ? std::next(it) : slots_.erase(it);
}

void Mixer::Render(float* out, int frames) {
    // Cleared first, so the early return for a held mix leaves silence.
    std::fill(out, out + frames, 0.0f);
    // Volume steps glide over a few milliseconds, so a pause or a panel does not click.
    const float glide = std::min(1.0f, 1.0f / (0.004f * static_cast<float>(sampleRate_)));
    if (masterNow_ < 0) masterNow_ = master_;
    if (held_ && holdGain_ <= 0) return;  // faded out: the voices wait where they are
    // The scratch buffers only grow, so a steady block size stops allocating after the first call.
    if (static_cast<int>(listener_.size()) < frames) {
        listener_.resize(static_cast<size_t>(frames));
        free_.resize(static_cast<size_t>(frames));
    }
    std::fill(listener_.begin(), listener_.begin() + frames, 0.0f);
    std::fill(free_.begin(), free_.begin() + frames, 0.0f);
    for (auto& [id, slot] : slots_)
        slot.voice.Mix(slot.request.ignoreMaster ? free_.data() : listener_.data(), frames, slot.request.gain,
                       slot.request.pitch);
    // Voices keep advancing during the fade. With a 4 ms time constant, falling from 1 to the
    // 0.001 cutoff takes about 28 ms.
    const float holdTarget = held_ ? 0.0f : 1.0f;
    for (int i = 0; i < frames; ++i) {
        masterNow_ += (master_ - masterNow_) * glide;
        holdGain_ += (holdTarget - holdGain_) * glide;
        if (std::fabs(master_ - masterNow_) < 1e-4f) masterNow_ = master_;
        // Below -60 dB a fade is done: held, the mix is silent from here on.
        if (std::fabs(holdTarget - holdGain_) < 1e-3f) holdGain_ = holdTarget;
        out[i] = std::clamp((listener_[i] * masterNow_ + free_[i]) * holdGain_, -1.0f, 1.0f);
    }
}

// Uses the requested gain, not the gliding one, and ignores the hold: a paused game's voices still
// count.
int Mixer::soundingVoices() const {
    int n = 0;
    for (const auto& [id, slot] : slots_)
        if (!slot.voice.finished() && slot.request.gain > 0) ++n;
    return n;
}

}  // namespace render
