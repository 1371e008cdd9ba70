#include "servers/render/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using render::Clip;
using render::Mixer;
using render::VoiceRequest;

constexpr int kRate = 44100;

std::vector<float> Render(Mixer& m, double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * kRate));
    // In device-sized blocks, as the audio thread asks for them.
    for (size_t i = 0; i < out.size(); i += 1024)
        m.Render(out.data() + i, static_cast<int>(std::min<size_t>(1024, out.size() - i)));
    return out;
}

float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

int Crossings(const std::vector<float>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
    return n;
}

// A one-shot sounds once per Play(): retriggered by the play count, not by isPlaying.
TEST(Synth, OneShotsRetriggerOnlyWhenThePlayCountRises) {
    Mixer m(kRate);
    VoiceRequest coin{7, Clip::Coin, false, 1, 1};
    m.Apply({coin});
    auto first = Render(m, 1.0);
    EXPECT_GT(Peak(first, 0, kRate / 10), 0.05f);
    EXPECT_EQ(Peak(first, static_cast<size_t>(0.6 * kRate)), 0.0f);
    EXPECT_EQ(m.soundingVoices(), 0);

    m.Apply({coin});
    EXPECT_EQ(Peak(Render(m, 0.3)), 0.0f);

    coin.playCount = 2;
    m.Apply({coin});
    EXPECT_GT(Peak(Render(m, 0.1)), 0.05f);

    // A source that stops playing, or is muted, is silent at once.
    m.Apply({{9, Clip::MenuMusic, true, 1, 1}});
    EXPECT_GT(Peak(Render(m, 0.5)), 0.01f);
    m.Apply({{9, Clip::MenuMusic, true, 0, 1}});
    auto muted = Render(m, 0.2);
    EXPECT_EQ(Peak(muted, kRate / 20), 0.0f);
    m.Apply({});
    EXPECT_EQ(Peak(Render(m, 0.1)), 0.0f);
}

// The menu tune loops seamlessly when asked to and ends when not.
TEST(Synth, MusicLoopsOnlyWhenLooping) {
    const double length = render::ClipLength(Clip::MenuMusic);
    ASSERT_GT(length, 5);
    Mixer looping(kRate), once(kRate);
    looping.Apply({{1, Clip::MenuMusic, true, 1, 1}});
    once.Apply({{1, Clip::MenuMusic, false, 1, 1}});
    auto a = Render(looping, length + 1.0);
    auto b = Render(once, length + 1.0);
    size_t end = static_cast<size_t>(length * kRate);
    EXPECT_GT(Peak(a, end + kRate / 10), 0.01f);
    EXPECT_EQ(Peak(b, end), 0.0f);
    // The second time round starts exactly like the first.
    for (size_t i = 0; i < 2000; ++i) ASSERT_NEAR(a[end + i], a[i], 1e-4f);
}

// The engine's tone follows its source's pitch, and the master volume scales everything.
TEST(Synth, EnginePitchFollowsItsSourceAndMasterVolumeScales) {
    auto engineAt = [](float pitch, float master) {
        Mixer m(kRate);
        m.SetMasterVolume(master);
        m.Apply({{3, Clip::Engine, false, 1, 1, pitch}});
        return Render(m, 1.0);
    };
    auto slow = engineAt(1.5f, 1), fast = engineAt(5, 1), quiet = engineAt(5, 0.5f),
         off = engineAt(5, 0);
    EXPECT_GT(render::EngineFrequency(5), render::EngineFrequency(1.5f) * 2);
    EXPECT_GT(Crossings(fast), 2 * Crossings(slow));
    EXPECT_GT(Peak(fast), 0.05f);
    EXPECT_NEAR(Peak(quiet), 0.5f * Peak(fast), 0.02f * Peak(fast));
    EXPECT_EQ(Peak(off), 0.0f);
    EXPECT_EQ(render::ClipFromName("engine"), Clip::Engine);
    EXPECT_EQ(render::ClipFromName("menu_music"), Clip::MenuMusic);
    EXPECT_EQ(render::ClipFromName("Engine"), Clip::None);
}

// A held mix fades out and stands still: released, each voice goes on from where it was. A
// source that ignores the master volume sounds at master 0, but not while held.
TEST(Synth, HoldStandsStillAndStingsIgnoreOnlyTheMasterVolume) {
    Mixer held(kRate), straight(kRate);
    for (Mixer* m : {&held, &straight}) m->Apply({{1, Clip::MenuMusic, true, 1, 1}});
    Render(held, 0.5);
    Render(straight, 0.5);
    held.SetHeld(true);
    auto during = Render(held, 1.0);
    EXPECT_EQ(Peak(during, kRate / 20), 0.0f);
    held.SetHeld(false);
    auto after = Render(held, 0.5);
    auto reference = Render(straight, 0.6);
    // Once faded back in, the music goes on where it stood: as the unheld one plays it, apart from
    // the few milliseconds the fades took, not a second later.
    double best = 1e9;
    for (size_t shift = 0; shift < kRate / 20; ++shift) {
        double err = 0;
        for (size_t i = kRate / 10; i < kRate / 10 + 2000; ++i) err += std::fabs(after[i] - reference[i + shift]);
        best = std::min(best, err / 2000);
    }
    EXPECT_LT(best, 1e-3);

    Mixer panel(kRate);
    panel.SetMasterVolume(0);
    render::VoiceRequest win{2, Clip::Win, false, 1, 1};
    win.ignoreMaster = true;
    panel.Apply({{1, Clip::MenuMusic, true, 1, 1}, win});
    EXPECT_GT(Peak(Render(panel, 0.5)), 0.05f);
    panel.Apply({{1, Clip::MenuMusic, true, 1, 1}});
    EXPECT_EQ(Peak(Render(panel, 0.5), kRate / 20), 0.0f);
    win.playCount = 2;
    panel.Apply({win});
    panel.SetHeld(true);
    EXPECT_EQ(Peak(Render(panel, 0.5), kRate / 20), 0.0f);
}

}  // namespace
