#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/game.h"
#include "game/gamestate/run_state.h"
#include "game/gameplay/stunt.h"
#include "game/gameplay/stunt_pace.h"
#include "world/vehicle/car_controller.h"

namespace {

using engine::GameObject;
using engine::Vec3;

enum class Outcome { Won, Failed, Stranded };

const char* Name(Outcome o) {
    return o == Outcome::Won ? "won" : o == Outcome::Failed ? "failed" : "stranded";
}

Vec3 Flat(Vec3 v) {
    v.y = 0;
    return v;
}

// How a scripted driver takes a level: following the level's guide at its pace notes (capped at
// `maxSpeed` km/h), or holding full throttle with the wheel straight.
struct Style {
    bool follow = true;
    float maxSpeed = 1e9f;
};

// Loads the stunt scene at `level` with car slot `car` and drives it through the player's input,
// as the keyboard would, until a panel ends the level or `seconds` pass.
Outcome DriveLevel(int level, int car, Style style, float seconds, std::string& where) {
    gamestate::run.stuntlvno = level;
    app::GameOptions options;
    options.memoryStore = true;
    app::Game game(options);
    if (!game.Boot("stuntgameplay", [&](engine::Engine& e) { e.store().SetInt("selectedcar", car); })) {
        ADD_FAILURE() << game.error();
        return Outcome::Stranded;
    }
    engine::Engine& e = game.engine();
    e.RunFrame();
    stuntgamemanager* m = stuntgamemanager::instance.get();
    GameObject* player = m ? m->player.get() : nullptr;
    GameObject* levelObject = m ? m->levels[static_cast<size_t>(level)].get() : nullptr;
    GameObject* guide = levelObject ? levelObject->FindChild("Guide") : nullptr;
    if (!player || !guide) {
        ADD_FAILURE() << "level " << level << ": no car or no guide";
        return Outcome::Stranded;
    }
    auto* controller = player->GetComponent<vehicle::CarController>();
    std::vector<Vec3> points;
    std::vector<float> pace;
    for (auto& g : guide->children()) {
        points.push_back(g->transform.position());
        auto* note = g->GetComponent<stuntpace>();
        pace.push_back(note ? note->speed : 40);
    }
    if (points.size() < 2) {
        ADD_FAILURE() << "level " << level << ": a guide needs two points";
        return Outcome::Stranded;
    }
    size_t next = 1;
    int frames = static_cast<int>(seconds * 60);
    for (int f = 0; f < frames; ++f) {
        if (m->win_panel->activeSelf()) return Outcome::Won;
        if (m->fail_panel->activeSelf()) {
            Vec3 q = player->transform.position();
            where = "at " + std::to_string(q.x) + ", " + std::to_string(q.y) + ", " + std::to_string(q.z) +
                    " at guide point " + std::to_string(next);
            return Outcome::Failed;
        }
        engine::InputState& in = e.input();
        Vec3 p = Flat(player->transform.position());
        if (!style.follow) {
            in.throttle = 1, in.steer = 0, in.brake = 0;
        } else {
            while (next + 1 < points.size() &&
                   (p - Flat(points[next])).Dot(Flat(points[next] - points[next - 1])) > 0)
                ++next;
            float v = controller->speedKmh();
            // Aim a little ahead on the line.
            Vec3 a = Flat(points[next - 1]), b = Flat(points[next]);
            Vec3 seg = b - a;
            float len = std::max(seg.Length(), 1e-3f);
            float t = std::clamp((p - a).Dot(seg) / (len * len), 0.0f, 1.0f);
            float ahead = std::clamp(v / 3.6f * 0.5f, 5.0f, 14.0f);
            Vec3 target = a + seg * t;
            size_t k = next;
            float left = ahead;
            while (left > 0) {
                Vec3 to = Flat(points[k]) - target;
                if (to.Length() >= left || k + 1 >= points.size()) {
                    target = target + to.Normalized() * std::min(left, to.Length());
                    break;
                }
                left -= to.Length();
                target = Flat(points[k]);
                ++k;
            }
            Vec3 fwd = Flat(player->transform.forward()).Normalized();
            Vec3 to = (target - p).Normalized();
            float angle = std::atan2(fwd.z * to.x - fwd.x * to.z, fwd.Dot(to)) / engine::kDegToRad;
            in.steer = std::clamp(angle / 20.0f, -1.0f, 1.0f);
            // The pace of this stretch, and of those ahead braked down to in time.
            float want = pace[next - 1];
            float dist = (Flat(points[next]) - p).Length();
            for (size_t j = next; j < points.size() && dist < 150; ++j) {
                float vj = pace[j] / 3.6f;
                want = std::min(want, std::sqrt(vj * vj + 2 * 4.0f * dist) * 3.6f);
                if (j + 1 < points.size()) dist += (Flat(points[j + 1]) - Flat(points[j])).Length();
            }
            want = std::min(want, style.maxSpeed);
            float err = want - v;
            in.throttle = std::clamp(err / 8.0f, 0.0f, 1.0f);
            in.brake = err < -4 ? std::clamp(-err / 15.0f, 0.0f, 1.0f) : 0.0f;
        }
        e.RunFrame();
    }
    Vec3 p = player->transform.position();
    where = "at " + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
    return Outcome::Stranded;
}

// Every stunt level can be won by a driver who follows its line at its pace, in each of the seven
// cars, from the slow cheap one to the heavy SUV.
TEST(StuntLevels, EachLevelIsWonByDrivingItsLine) {
    for (int car = 0; car <= 6; ++car)
        for (int level = 0; level <= 10; ++level) {
            std::string where;
            Outcome o = DriveLevel(level, car, {}, 120, where);
            EXPECT_EQ(o, Outcome::Won) << "level " << level << " car " << car << ": " << Name(o)
                                       << " " << where;
        }
}

// Holding full throttle with the wheel straight fails every level from 3 on; and whatever a
// driver gets wrong (no steering, too slow for a gap), a level ends in a panel, never with the
// car stranded under a landing.
TEST(StuntLevels, GettingItWrongEndsInTheFailPanel) {
    for (int level = 0; level <= 10; ++level) {
        std::string where;
        Outcome straight = DriveLevel(level, 0, {false}, 90, where);
        if (level >= 3)
            EXPECT_EQ(straight, Outcome::Failed) << "level " << level << " at full throttle: "
                                                 << Name(straight) << " " << where;
        else
            EXPECT_NE(straight, Outcome::Stranded) << "level " << level << " " << where;
        Outcome slow = DriveLevel(level, 0, {true, 22}, 120, where);
        EXPECT_EQ(slow, Outcome::Failed)
            << "level " << level << " at a crawl: " << Name(slow) << " " << where;
    }
}

}  // namespace
