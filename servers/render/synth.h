#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace render {

// The game's sounds, synthesised in code; an AudioSource names one by its clip.
enum class Clip { None, MenuMusic, Click, Engine, Coin, Win, Fail, Tick, Thump, Skid, Step };

// Clip::None for a name the synthesiser does not know.
Clip ClipFromName(const std::string& name);
// Seconds until a clip ends by itself; 0 for the engine and the tyres, which sound for as long
// as they play.
double ClipLength(Clip clip);
// The engine's tone in hertz at a pitch (1 idle): the vehicle's engine sound sets the pitch.
float EngineFrequency(float pitch);

// One playing sound. Time advances by whole samples, so a loop repeats exactly.
class Voice {
public:
    Voice(Clip clip, bool loop, int sampleRate);
    // Adds `frames` mono samples of this voice at `gain` and `pitch` into `out`.
    void Mix(float* out, int frames, float gain, float pitch);
    void Restart();
    void SetLoop(bool loop) { loop_ = loop; }
    bool finished() const { return finished_; }

private:
    float Sample(double t, float pitch);

    Clip clip_;
    bool loop_;
    int sampleRate_;
    long long position_ = 0;
    bool finished_ = false;
    double enginePhase_ = 0;
    float engineFrequency_ = 0;
    float filter_ = 0, filter2_ = 0;
    double squealPhase_ = 0;
    float gain_ = -1;
};

// What the game wants heard: one entry per sounding AudioSource.
struct VoiceRequest {
    std::uint64_t id = 0;
    Clip clip = Clip::None;
    bool loop = false;
    float gain = 1;  // the source's volume, 0 while muted
    // A change restarts the voice; a finished one-shot stays quiet until the next change.
    int playCount = 0;
    float pitch = 1;
    // Sounds whatever the master volume says (a panel's sting); a hold still silences it.
    bool ignoreMaster = false;
};

// Mixes the requested voices. Not thread-safe: the audio output locks around every call.
class Mixer {
public:
    explicit Mixer(int sampleRate) : sampleRate_(sampleRate) {}
    // Voices whose id is missing stop; new ids start from the beginning.
    void Apply(const std::vector<VoiceRequest>& requests);
    void SetMasterVolume(float volume) { master_ = volume < 0 ? 0 : (volume > 1 ? 1 : volume); }
    // Held, the mix fades out within a few milliseconds and then stands still: every voice keeps
    // its place and goes on from there when released (the game is paused or covered).
    void SetHeld(bool held) { held_ = held; }
    // Writes `frames` mono samples in -1..1.
    void Render(float* out, int frames);
    // Voices that are still sounding (a finished one-shot no longer counts).
    int soundingVoices() const;

private:
    struct Slot {
        VoiceRequest request;
        Voice voice;
    };
    int sampleRate_;
    float master_ = 1, masterNow_ = -1;
    bool held_ = false;
    float holdGain_ = 1;
    std::vector<float> listener_, free_;
    std::map<std::uint64_t, Slot> slots_;
};

}  // namespace render
