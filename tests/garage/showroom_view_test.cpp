#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scenario.h"
#include "core/engine.h"

namespace {

using engine::Vec3;

// Where the showroom camera looks at the car from, each frame: degrees round from the car's
// front (0 in front, 180 behind) and up from the pivot's level, and which shop is open.
struct View {
    float around = 0, up = 0;
    std::string shop;
};

float Degrees(float radians) { return radians / engine::kDegToRad; }

View Look(engine::Engine& e) {
    View v;
    engine::GameObject* camera = e.Find("/Camera");
    engine::GameObject* pivot = e.Find("/Garage/Turntable/Pivot");
    engine::GameObject* table = e.Find("/Garage/Turntable");
    if (!camera || !pivot || !table) return v;
    Vec3 d = camera->transform.position() - pivot->transform.position();
    Vec3 f = table->transform.forward();
    float flat = std::hypot(d.x, d.z);
    v.around = std::fabs(std::remainder(Degrees(std::atan2(d.x, d.z) - std::atan2(f.x, f.z)), 360.0f));
    v.up = Degrees(std::atan2(d.y, flat));
    for (const char* shop : {"PaintShop", "WheelShop", "SpoilerShop"})
        if (engine::GameObject* o = e.Find(std::string("/Canvas/") + shop); o && o->activeInHierarchy()) v.shop = shop;
    return v;
}

std::vector<View> Play(const std::string& text) {
    app::Scenario s;
    std::vector<std::string> errors;
    EXPECT_TRUE(app::ParseScenario("showroom.scn", text, s, errors)) << (errors.empty() ? "" : errors[0]);
    app::GameOptions options;
    options.memoryStore = true;
    std::vector<View> frames;
    std::ostringstream out;
    app::RunResult r = app::RunScenario(s, options, out, false, [&](engine::Engine& e) {
        if (e.activeScene() == "mainmenu") frames.push_back(Look(e));
    });
    EXPECT_EQ(r.ExitCode(), 0) << out.str();
    return frames;
}

// Left alone in the showroom, the turntable and the camera turn against each other: within 20
// seconds the car has been seen from every side.
TEST(ShowroomView, IdleEverySideIsSeenWithinTwentySeconds) {
    std::vector<View> f = Play("start mainmenu\nframes 1\npress /Canvas/MainMenuPanel/Play\nwait 20\n");
    ASSERT_GT(f.size(), 1200u);
    // The last 20 seconds, in 15-degree steps from the car's front (0) to its back (180).
    bool seen[12] = {};
    float total = 0;
    for (size_t i = f.size() - 1200; i < f.size(); ++i) {
        seen[std::min(11, static_cast<int>(f[i].around / 15))] = true;
        if (i > f.size() - 1200) total += std::fabs(f[i].around - f[i - 1].around);
    }
    for (int s = 0; s < 12; ++s) EXPECT_TRUE(seen[s]) << "never seen from " << s * 15 << "-" << s * 15 + 15 << " degrees";
    // From front to back and round again: a full turn or more of the car against the camera.
    EXPECT_GE(total, 355) << "turned " << total << " degrees against the camera";
}

// Each shop shows what it sells, and keeps showing it while the turntable turns: paint from the
// front three-quarters, rims low from the side, the spoiler from behind and above.
TEST(ShowroomView, EachShopFramesWhatItSells) {
    struct Case {
        const char* button;
        const char* shop;
        float aroundMin, aroundMax;  // degrees from the car's front
        float upMin, upMax;
    } cases[] = {
        {"Paint", "PaintShop", 20, 55, 10, 22},
        {"Wheels", "WheelShop", 45, 80, 0, 9},
        {"Spoiler", "SpoilerShop", 125, 160, 25, 36},
    };
    for (const Case& c : cases) {
        std::vector<View> f = Play(std::string("start mainmenu\nframes 1\npress /Canvas/MainMenuPanel/Play\nwait 3\n") +
                                   "press /Canvas/CarSelection/Customize\npress /Canvas/Customization/" + c.button +
                                   "\nwait 6\npress /Canvas/" + c.shop + "/Back\nwait 1\n");
        // From a second in (the camera has swung round) until the shop closes.
        std::vector<View> open;
        for (const View& v : f)
            if (v.shop == c.shop) open.push_back(v);
        ASSERT_GT(open.size(), 300u) << c.shop;
        for (size_t i = 60; i < open.size(); i += 30) {
            EXPECT_GE(open[i].around, c.aroundMin) << c.shop << " frame " << i;
            EXPECT_LE(open[i].around, c.aroundMax) << c.shop << " frame " << i;
            EXPECT_GE(open[i].up, c.upMin) << c.shop << " frame " << i;
            EXPECT_LE(open[i].up, c.upMax) << c.shop << " frame " << i;
        }
    }
}

}  // namespace
