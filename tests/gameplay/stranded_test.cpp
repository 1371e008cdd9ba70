// Nobody is stranded: a car that cannot get anywhere is offered "Reset", which puts it back on
// the route, and the stunt track's banked bends no longer hold a car on their edge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/game.h"
#include "core/registry.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/level_components.h"
#include "game/gameplay/stunt.h"
#include "game/gamestate/run_state.h"
#include "servers/physics/colliders.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_model.h"

namespace {

using engine::GameObject;
using engine::Vec3;

void Frames(engine::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.RunFrame();
}

app::GameOptions Options() {
    app::GameOptions o;
    o.memoryStore = true;
    return o;
}

float YawOf(const GameObject& o) {
    Vec3 f = o.transform.forward();
    return std::atan2(f.x, f.z) / engine::kDegToRad;
}

// Wedged against a wall with the throttle down: after five seconds "Reset" is offered; the
// R key puts the car at the last gantry or checkpoint it passed, facing along the route, at
// rest, and the countdown goes on where it was.
TEST(Stranded, ResetPutsTheCarBackOnTheRoute) {
    struct Case {
        const char* name;
        bool stunt;
        int level;
        Vec3 at;
        float yaw;
        Vec3 wall, wallSize;
        Vec3 expected;  // where it goes back to
        float expectedYaw;
    };
    const Case cases[] = {
        {"stunt level 3, past its first gantry", true, 3, {0, 0.6f, -20}, 0, {0, 1.5f, -16.5f}, {12, 3, 1},
         {0, 0, -23}, 0},
        {"checkpoint level 2, past its second point", false, 2, {78.5f, 0.8f, 1.75f}, -90, {75, 1.5f, 0}, {1, 3, 40},
         {101.75f, 0.02f, 1.75f}, -90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gamestate::run.stuntlvno = c.level;
        gamestate::run.modecount = 2;
        gamestate::run.lvno = c.level;
        app::Game game(Options());
        ASSERT_TRUE(game.Boot(c.stunt ? "stuntgameplay" : "gameplay")) << game.error();
        engine::Engine& e = game.engine();
        Frames(e, 2);
        GameObject* car = nullptr;
        if (c.stunt) {
            car = stuntgamemanager::instance->player.get();
        } else {
            const engine::ComponentType* t = e.registry().Find("gamemanager");
            t->Op("enter")->call(*t->instance(), engine::OpArg{});
            car = gamemanager::instance->player.get();
        }
        ASSERT_TRUE(car);
        GameObject* wall = e.CreateObject("Wall");
        wall->transform.SetPosition(c.wall);
        wall->transform.localScale = c.wallSize;
        wall->AddComponent<physics::BoxCollider>();
        car->transform.SetPosition(c.at);
        car->transform.SetRotation(engine::Quat::Euler(0, c.yaw, 0));
        Frames(e, 30);
        auto* reset = e.FindAll<vehicle::FlipRecovery>().front();
        GameObject* button = reset->button.get();
        ASSERT_TRUE(button);
        e.input().throttle = 1;
        Frames(e, 4 * 60);
        EXPECT_FALSE(button->activeSelf()) << "not yet: four seconds";
        Frames(e, 90);
        ASSERT_TRUE(button->activeSelf()) << "wedged for five seconds";
        float timeLeft = timer::instance ? timer::instance->timeLeft : 0;
        e.input().recover = true;
        Frames(e, 1);
        e.input().recover = false;
        e.input().throttle = 0;
        Vec3 p = car->transform.position();
        EXPECT_NEAR(p.x, c.expected.x, 0.05f);
        EXPECT_NEAR(p.z, c.expected.z, 0.05f);
        EXPECT_NEAR(p.y, c.expected.y, 0.5f);
        EXPECT_NEAR(std::remainder(YawOf(*car) - c.expectedYaw, 360.0f), 0, 0.5f);
        EXPECT_LT(car->GetComponent<physics::Rigidbody>()->velocity().Length(), 0.5f) << "at rest";
        EXPECT_FALSE(button->activeSelf());
        if (!c.stunt) {
            ASSERT_TRUE(timer::instance);
            EXPECT_LE(timer::instance->timeLeft, timeLeft) << "the countdown is not refunded";
        }
    }
}

// The entry and exit segments of stunt level 3's banked bend, where a car at the inner kerb
// used to hang on the road's edge: full throttle, reverse and steering for ten seconds and it
// neither got anywhere nor fell. Now it either drives on or leaves the track (and the level
// fails), whichever way it faces.
TEST(Stranded, TheBankedBendHoldsNoCarOnItsEdge) {
    struct Segment {
        Vec3 centre;
        float yaw, roll;
    };
    const Segment segments[] = {{{-0.073f, -0.5f, -18.432f}, -3.462f, 2.5f},
                                {{-21.31f, -0.496f, 5.592f}, -79.615f, 7.5f},
                                {{-24.432f, -0.5f, 5.927f}, -86.538f, 2.5f}};
    for (const Segment& s : segments)
        for (float turn : {0.0f, 60.0f, -60.0f}) {
            SCOPED_TRACE("segment at yaw " + std::to_string(s.yaw) + ", car turned " + std::to_string(turn));
            gamestate::run.stuntlvno = 3;
            app::Game game(Options());
            ASSERT_TRUE(game.Boot("stuntgameplay"));
            engine::Engine& e = game.engine();
            Frames(e, 1);
            stuntgamemanager* m = stuntgamemanager::instance.get();
            GameObject* car = m->player.get();
            // On the inner kerb, the car's outer wheels on the road and its inner ones past it.
            Vec3 inward = engine::Quat::Euler(0, s.yaw, s.roll) * Vec3{-1, 0, 0};
            car->transform.SetPosition(s.centre + inward * 4.4f + Vec3{0, 0.8f, 0});
            car->transform.SetRotation(engine::Quat::Euler(0, s.yaw + turn, 0));
            Frames(e, 60);
            Vec3 from = car->transform.position();
            for (int i = 0; i < 600 && !m->fail_panel->activeSelf(); ++i) {
                e.input().steer = (i / 120) % 2 ? 1.0f : -1.0f;
                e.input().throttle = (i / 200) % 2 ? -1.0f : 1.0f;
                e.RunFrame();
            }
            float moved = (car->transform.position() - from).Length();
            EXPECT_TRUE(moved >= 2 || m->fail_panel->activeSelf()) << "moved " << moved << " m and the level goes on";
        }
}

}  // namespace
