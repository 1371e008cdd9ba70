/*
 * Checks the audio output against a real engine: the test changes the state of sources, Sync reads
 * the scene, and the number of sounding voices is compared. A change shows in the count only after
 * the next Sync.
 */
#include "servers/render/audio.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/components.h"
#include "core/engine.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's sound start-up uses D-Bus, whose library keeps a buffer until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

namespace {

// Sound follows the sources: playing, muted, stopped, destroyed, and unknown clips reported once.
TEST(SoundOutput, FollowsTheScenesSources) {
    // Must come before Open, so that SDL picks its dummy driver and no sound hardware is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    render::AudioOutput out;
    std::string message;
    if (!out.Open(message)) GTEST_SKIP() << message;
    engine::Engine e;
    std::vector<std::string> warnings;
    e.log().AddSink([&](engine::LogLevel level, const std::string& text) {
        if (level == engine::LogLevel::Warning) warnings.push_back(text);
    });
    auto* music = e.CreateObject("Music")->AddComponent<engine::AudioSource>();
    music->clip = "menu_music";
    music->loop = true;
    auto* engineSound = e.CreateObject("Engine")->AddComponent<engine::AudioSource>();
    engineSound->clip = "engine";
    auto* odd = e.CreateObject("Odd")->AddComponent<engine::AudioSource>();
    odd->clip = "trumpet";

    out.Sync(e);
    EXPECT_EQ(out.soundingVoices(), 0);
    music->Play();
    engineSound->Play();
    odd->Play();
    // Three sources play but only two voices sound: the unknown clip gives one warning instead.
    out.Sync(e);
    EXPECT_EQ(out.soundingVoices(), 2);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"trumpet\""), std::string::npos);

    music->mute = true;
    out.Sync(e);
    EXPECT_EQ(out.soundingVoices(), 1);
    engineSound->Stop();
    out.Sync(e);
    EXPECT_EQ(out.soundingVoices(), 0);

    // Play is not called again: muting silenced a source that was still playing.
    music->mute = false;
    out.Sync(e);
    EXPECT_EQ(out.soundingVoices(), 1);
    // A frame runs after Destroy before the next Sync looks at the scene.
    e.Destroy(&music->gameObject());
    e.RunFrame(0.016f);
    out.Sync(e);
    EXPECT_EQ(out.soundingVoices(), 0);
}

}  // namespace
