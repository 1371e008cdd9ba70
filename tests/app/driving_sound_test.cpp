// What a listener hears of a checkpoint level: the game's sound mix rendered offline, frame by
// frame, from a scenario played headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "game/gameplay/gamemanager.h"
#include "servers/render/sound_mix.h"
#include "world/vehicle/car_controller.h"

namespace {

constexpr int kRate = 44100;

struct Frame {
    size_t begin = 0, end = 0;  // its samples
    bool paused = false, covered = false, win = false, fail = false, driving = false;
    bool onFoot = false;
    float speed = 0;
    float volume = 1;
    int gear = 0;
    float rpm = 0;
};

struct Recording {
    std::vector<float> samples;
    std::vector<Frame> frames;
};

// Plays the scenario `text` headless on a store in memory, calling `afterFrame` after every
// frame; the scenario's checks must all hold.
void Play(const std::string& name, const std::string& text,
          const std::function<void(engine::Engine&)>& afterFrame) {
    app::Scenario scenario;
    std::vector<std::string> errors;
    EXPECT_TRUE(app::ParseScenario(name, text, scenario, errors));
    app::GameOptions options;
    options.memoryStore = true;
    std::ostringstream out;
    app::RunResult r = app::RunScenario(scenario, options, out, false, afterFrame);
    EXPECT_EQ(r.ExitCode(), 0) << out.str();
}

Recording Listen(const std::string& text) {
    Recording rec;
    render::SoundMix mix(kRate);
    double owed = 0;
    Play("listen.scn", text, [&](engine::Engine& e) {
        mix.Sync(e);
        owed += e.unscaledDeltaTime() * kRate;
        int n = static_cast<int>(owed);
        owed -= n;
        Frame f;
        f.begin = rec.samples.size();
        rec.samples.resize(f.begin + static_cast<size_t>(n));
        mix.Render(rec.samples.data() + f.begin, n);
        f.end = rec.samples.size();
        f.paused = e.timeScale <= 0;
        f.covered = e.covered();
        f.volume = e.masterVolume;
        if (gamemanager* m = gamemanager::instance.get()) {
            f.win = m->win_panel && m->win_panel->activeInHierarchy();
            f.fail = m->fail_panel && m->fail_panel->activeInHierarchy();
            f.onFoot = m->fpsplayer && m->fpsplayer->activeInHierarchy();
            if (m->player)
                if (auto* car = m->player->GetComponent<vehicle::CarController>()) {
                    f.driving = car->enabled();
                    f.speed = std::fabs(car->speedKmh());
                    f.gear = car->gear;
                    f.rpm = car->rpm;
                }
        }
        rec.frames.push_back(f);
    });
    return rec;
}

double Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

float Peak(const std::vector<float>& s, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

// The tone's frequency: past the first dip of the sound's likeness to itself, the shortest lag
// at which it nearly repeats.
double Pitch(const std::vector<float>& s, size_t from, size_t length) {
    const size_t maxLag = 2400;
    std::vector<double> x(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + length + maxLag + 2));
    double mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (double& v : x) v -= mean;
    std::vector<double> r(maxLag + 2, 0);
    for (size_t lag = 1; lag <= maxLag + 1; ++lag) {
        double a = 0, e0 = 0, e1 = 0;
        for (size_t i = 0; i < length; ++i) {
            a += x[i] * x[i + lag];
            e0 += x[i] * x[i];
            e1 += x[i + lag] * x[i + lag];
        }
        r[lag] = e0 > 0 && e1 > 0 ? a / std::sqrt(e0 * e1) : 0;
    }
    size_t dip = 1;
    while (dip < maxLag && r[dip] > 0) ++dip;
    double best = 0;
    for (size_t lag = dip; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
    for (size_t lag = dip + 1; lag <= maxLag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
            return static_cast<double>(kRate) / static_cast<double>(lag);
    return 0;
}

// Silent behind the pause and under a full-screen advertisement; the engine louder and higher as
// the car speeds up; a sting when the level is won and when it is lost.
TEST(DrivingSound, WhatAListenerHears) {
    Recording rec = Listen(
        // no advertisements at first, so getting in opens no break and the drive is heard; no
        // frequency cap, so the interstitials asked for below come at once
        "ads cap 0 0\n"
        "ads fill off\n"
        "wait 4\n"
        "set mainmenu.modecount 2\n"
        "call mainmenu.LoadScene 2\n"
        "wait 2\n"
        "expect scene gameplay\n"
        "call gamemanager.enter\n"
        // the cheapest car takes about five seconds to pass 40 km/h
        "drive 1 0 0\n"
        "wait 5\n"
        "drive 0 0 1\n"
        "ads fill on\n"
        "call AdsManager.showAdmobInterstitial\n"
        "wait 3.5\n"
        "call AdsManager.showAdmobInterstitial\n"
        "frames 1\n"
        "expect fullscreen interstitial\n"
        "drive 1 0 0\n"
        "wait 1\n"
        "ads close\n"
        "wait 0.5\n"
        "call gamemanager.puse\n"
        "wait 1\n"
        "call gamemanager.resume\n"
        "move /Cars/torvane to /CheckpointMode/Level0/Finish\n"
        "wait 2\n"
        "expect visible gamemanager.win_panel true\n"
        "drive 0 0 0\n"
        "call gamemanager.restart\n"
        "wait 1.5\n"
        "call gamemanager.enter\n"
        "set /CheckpointMode/Level0:timer.timeLeft 0.3\n"
        "wait 2\n"
        "expect visible gamemanager.fail_panel true\n");
    const auto& f = rec.frames;
    ASSERT_GT(f.size(), 100u);

    // Held still: nothing at all once the few milliseconds of fade are over.
    int paused = 0, covered = 0;
    for (size_t i = 3; i < f.size(); ++i) {
        if (!(f[i].paused && f[i - 1].paused && f[i - 2].paused && f[i - 3].paused) &&
            !(f[i].covered && f[i - 1].covered && f[i - 2].covered && f[i - 3].covered))
            continue;
        (f[i].paused ? paused : covered) += 1;
        EXPECT_EQ(Peak(rec.samples, f[i].begin, f[i].end), 0.0f) << "frame " << i;
    }
    EXPECT_GT(paused, 30);
    EXPECT_GT(covered, 30);

    // Standing on foot beside the car the player hears no engine: no car drives before the
    // player is in it, and the car heard is the one the player is with.
    int standing = 0;
    for (size_t i = 0; i < f.size() && !f[i].driving; ++i) {
        if (!f[i].onFoot || f[i].paused || f[i].covered) continue;
        ++standing;
        EXPECT_FALSE(f[i].driving) << "frame " << i;
        EXPECT_EQ(Peak(rec.samples, f[i].begin, f[i].end), 0.0f) << "frame " << i;
    }
    EXPECT_GT(standing, 20);

    // The first drive, engine alone: half a second at its top speed against half a second of its
    // last run-up from below 12 km/h.
    auto plain = [&](size_t i) {
        return f[i].driving && !f[i].paused && !f[i].covered && !f[i].win && !f[i].fail && f[i].volume == 1;
    };
    size_t fast = 0, slow = 0;
    for (size_t i = 0; i < f.size() && !f[i].covered; ++i)
        if (plain(i) && f[i].speed > f[fast].speed) fast = i;
    for (size_t i = fast; i > 0 && !slow; --i)
        if (plain(i) && f[i].speed <= 12) slow = i;
    ASSERT_GT(fast, slow + 60) << "no long plain drive";
    const size_t window = kRate / 2;
    size_t slowAt = f[slow].begin, fastAt = f[fast].end - window;
    EXPECT_GT(f[fast].speed, f[slow].speed + 20) << f[slow].speed << " -> " << f[fast].speed;
    double slowRms = Rms(rec.samples, slowAt, slowAt + window), fastRms = Rms(rec.samples, fastAt, fastAt + window);
    double slowPitch = Pitch(rec.samples, slowAt, 4096), fastPitch = Pitch(rec.samples, fastAt, 4096);
    EXPECT_GT(slowRms, 0.02);
    EXPECT_GT(fastRms, slowRms * 1.08) << slowRms << " -> " << fastRms;
    EXPECT_GT(fastPitch, slowPitch * 1.25) << slowPitch << " Hz -> " << fastPitch << " Hz";

    // The stings: the panels silence the game, so what sounds in their first second is theirs.
    auto stingAfter = [&](bool Frame::*panel) {
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i].*panel && !(f[i - 1].*panel)) {
                size_t end = std::min(rec.samples.size(), f[i].begin + kRate);
                return Rms(rec.samples, f[i].begin, end);
            }
        return -1.0;
    };
    EXPECT_GT(stingAfter(&Frame::win), 0.03);
    EXPECT_GT(stingAfter(&Frame::fail), 0.03);
}

}  // namespace

namespace {

// Floored from a standstill: the engine note climbs through each gear and drops in pitch at
// every upshift, as the revs do, then climbs again.
TEST(DrivingSound, TheEngineNoteDropsAtEachShift) {
    Recording rec = Listen(
        "ads fill off\n"
        "start gameplay\n"
        "set mainmenu.modecount 2\n"
        "frames 2\n"
        "wait 1\n"
        "call gamemanager.enter\n"
        "wait 1.5\n"
        // the cheapest car's first two upshifts, on the level's straight start
        "drive 1 0 0\n"
        "wait 10\n");
    const auto& f = rec.frames;
    const size_t length = 4096, span = length + 2402;
    int shifts = 0;
    for (size_t i = 1; i < f.size(); ++i) {
        if (!f[i].driving || f[i].gear != f[i - 1].gear + 1 || f[i - 1].gear < 1) continue;
        ASSERT_GT(f[i].begin, span);
        // Just before the shift, and a fifth of a second into the next gear.
        size_t after = f[i].begin + kRate / 5;
        ASSERT_LT(after + span, rec.samples.size());
        double high = Pitch(rec.samples, f[i].begin - span, length);
        double low = Pitch(rec.samples, after, length);
        EXPECT_LT(low, high * 0.88) << "gear " << f[i - 1].gear << " to " << f[i].gear << ": " << high
                                    << " Hz, then " << low << " Hz";
        // And rising again in the new gear, a second on.
        size_t on = f[i].begin + kRate;
        if (on + span < rec.samples.size()) {
            EXPECT_GT(Pitch(rec.samples, on, length), low * 1.02);
        }
        ++shifts;
    }
    EXPECT_GE(shifts, 2);
}

}  // namespace

namespace {

struct Plays {
    int ticks = 0, steps = 0, thumps = 0, skids = 0;
    bool allMuted = true;
};

Plays Count(const std::string& text) {
    Plays p;
    Play("count.scn", text, [&](engine::Engine& e) {
        auto count = [&](const char* path) {
            engine::GameObject* o = e.Find(path);
            auto* s = o ? o->GetComponent<engine::AudioSource>() : nullptr;
            return s ? s->playCount() : 0;
        };
        p.ticks = std::max(p.ticks, count("/Manager/Tick"));
        p.steps = std::max(p.steps, count("/Walker/Steps"));
        p.thumps = std::max(p.thumps, count("/DrivingSound/Thump"));
        p.skids = std::max(p.skids, count("/DrivingSound/Skid"));
        if (e.activeScene() == "gameplay")
            for (auto* s : e.FindAll<engine::AudioSource>(true)) p.allMuted = p.allMuted && s->mute;
    });
    return p;
}

// The game's own cues: five ticks as the countdown's last five seconds pass, a step every stride
// walked, the tyres squealing under hard braking, a thump when the car hits something hard, and
// the sound setting muting all of them.
TEST(DrivingSound, CountdownTicksStepsAndKnocksFollowThePlayAndTheSoundSetting) {
    const std::string play =
        "start gameplay\n"
        "set mainmenu.modecount 2\n"
        "frames 2\n"
        "set /CheckpointMode/Level0:timer.timeLeft 7\n"
        // the walker starts facing the car: steps walked back from it, then the countdown once in
        "walk -1 0\n"
        "wait 3\n"
        "walk 0 0\n"
        "call gamemanager.enter\n"
        "wait 8\n"
        "expect visible gamemanager.fail_panel true\n"
        "call gamemanager.restart\n"
        "frames 2\n"
        "wait 1\n"
        "call gamemanager.enter\n"
        // past 25 km/h in the cheapest car
        "drive 1 0 0\n"
        "wait 4\n"
        "drive 0 0 1\n"
        "wait 0.5\n"
        "move /Cars/torvane 0 40 0\n"
        "drive 0 0 0\n"
        "wait 4\n";
    Plays heard = Count(play);
    EXPECT_EQ(heard.ticks, 5);
    EXPECT_GE(heard.steps, 7);  // 4 m a second for 3 seconds, a step each 1.3 m
    EXPECT_LE(heard.steps, 14);
    EXPECT_GE(heard.thumps, 1);  // the drop from 40 m
    EXPECT_GE(heard.skids, 1);   // braking hard at speed
    EXPECT_FALSE(heard.allMuted);

    Plays muted = Count("store set mute 1\n" + play);
    EXPECT_TRUE(muted.allMuted);
}

}  // namespace
