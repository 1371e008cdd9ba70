/*
 * Tests two things drawing starts from: the set of live drawables with its camera, and the screen
 * polygon the sky fills. The first test takes one DrawableSet through a scene that changes under
 * it, using refreshes() to tell a new search from a reused result, so its steps depend on those
 * before. The second gives SkyShape hand-made view vectors and checks the corners and area it
 * returns.
 */
#include "servers/render/scene_front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/components.h"
#include "core/engine.h"
#include "core/registry.h"
#include "servers/render/passes.h"

namespace {

using engine::Vec3;

// Stands in for the physics package's body, so the front end sees a moving object.
class Body : public engine::Component {};

// Compares addresses only, so it can be asked about a renderer already marked for destruction.
bool Holds(const render::DrawableSet& set, const engine::MeshRenderer* r) {
    const auto& list = set.renderers();
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.renderer == r; });
}

// The drawable set is kept between frames and found again only when something live changed; each
// kind of change shows in it at once, without a frame in between.
TEST(SceneFrontEnd, KeepsTheDrawablesAndFollowsEveryChangeToWhatIsLive) {
    engine::Registry reg;
    engine::register_types(reg);
    // Registered under this name, Body makes Car a moving body though no physics runs here.
    reg.type<Body>("Rigidbody");
    engine::Engine e(engine::EngineConfig{}, reg);
    auto* camObj = e.CreateObject("Camera");
    auto* camera = camObj->AddComponent<engine::Camera>();
    e.CreateObject("Sun")->AddComponent<engine::Light>();
    auto* house = e.CreateObject("House")->AddComponent<engine::MeshRenderer>();
    auto* car = e.CreateObject("Car");
    car->AddComponent<Body>();
    auto* wheel = e.CreateObject("Wheel", car)->AddComponent<engine::MeshRenderer>();
    auto* plate = e.CreateObject("Plate", car)->AddComponent<engine::TextMesh>();
    plate->text = "AB 12";

    render::DrawableSet set;
    set.Refresh(e);
    EXPECT_EQ(set.Camera(), camera);
    ASSERT_NE(set.light(), nullptr);
    ASSERT_EQ(set.renderers().size(), 2u);
    EXPECT_EQ(set.renderers()[0].renderer, house) << "scene order";
    EXPECT_EQ(set.renderers()[0].body, nullptr);
    EXPECT_EQ(set.renderers()[1].body, car) << "a part of a moving body knows its body";
    EXPECT_EQ(set.texts().size(), 1u);
    for (int i = 0; i < 3; ++i) {
        e.RunFrame(0.016f);
        set.Refresh(e);
    }
    EXPECT_EQ(set.refreshes(), 1) << "nothing changed: not looked for again";

    // The cases run in order on one wheel, each from the state the last one left. Destruction
    // comes last, as the others need a live wheel.
    struct Case {
        const char* name;
        void (*change)(engine::MeshRenderer* wheel);
        bool held;
    } cases[] = {
        {"disabled", [](engine::MeshRenderer* w) { w->SetEnabled(false); }, false},
        {"enabled again", [](engine::MeshRenderer* w) { w->SetEnabled(true); }, true},
        {"its parent hidden", [](engine::MeshRenderer* w) { w->gameObject().parent()->SetActive(false); }, false},
        {"its parent shown", [](engine::MeshRenderer* w) { w->gameObject().parent()->SetActive(true); }, true},
        {"marked for destruction", [](engine::MeshRenderer* w) { w->engine().Destroy(w); }, false},
    };
    long refreshes = set.refreshes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(wheel);
        set.Refresh(e);
        EXPECT_EQ(set.refreshes(), ++refreshes);
        EXPECT_EQ(Holds(set, wheel), c.held);
        EXPECT_TRUE(Holds(set, house));
    }
    e.RunFrame(0.016f);
    auto* added = e.CreateObject("Shed")->AddComponent<engine::MeshRenderer>();
    set.Refresh(e);
    EXPECT_TRUE(Holds(set, added)) << "added";
    // House and Shed: the destroyed Wheel is gone, and Plate is counted among the texts.
    EXPECT_EQ(set.renderers().size(), 2u);

    // A camera's depth is read each frame: the deepest enabled one is drawn from.
    auto* other = e.CreateObject("Other")->AddComponent<engine::Camera>();
    set.Refresh(e);
    EXPECT_EQ(set.Camera(), camera) << "the first of equals";
    // No Refresh follows this change: Camera() must compare depths when called, not keep its
    // earlier answer.
    other->depth = 2;
    EXPECT_EQ(set.Camera(), other);
}

// The sky is drawn over the screen only where the view looks up (and a little below the horizon).
TEST(SceneFrontEnd, TheSkyCoversOnlyThePartOfTheScreenThatLooksUp) {
    // Half the view's height and width at distance 1, for 60 degrees at 16:9. With right and up
    // scaled by them, the ray through screen point (x, y), each from -1 to 1, is forward + right *
    // x + up * y.
    const float tanY = std::tan(30 * engine::kDegToRad), tanX = tanY * 16 / 9;
    struct Case {
        const char* name;
        Vec3 forward, right, up;
        int corners;
        // In the level case the sky starts 0.1 / tanY = 0.173 below mid-screen, so it fills (1 +
        // 0.173) / 2 = 0.587 of the screen. A negative share leaves the area unchecked.
        float share;  // of the screen's area
    } cases[] = {
        {"level", {0, 0, 1}, {tanX, 0, 0}, {0, tanY, 0}, 4, 0.5f + 0.05f / tanY},
        {"straight up", {0, 1, 0}, {tanX, 0, 0}, {0, 0, -tanY}, 4, 1},
        {"straight down", {0, -1, 0}, {tanX, 0, 0}, {0, 0, tanY}, 0, 0},
        {"rolled, looking up", {0, 0.5f, 0.866f}, Vec3{tanX, tanX, 0} * 0.7071f, Vec3{-tanY, tanY, 0} * 0.7071f, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for five x, y pairs: one straight cut through a rectangle leaves at most five
        // corners, as in the rolled case, where only (-1, -1) is cut away.
        float shape[10];
        const int n = render::SkyShape(c.forward, c.right, c.up, shape);
        ASSERT_EQ(n, c.corners);
        float area = 0;
        for (int i = 0; i < n; ++i) {
            const float x = shape[i * 2], y = shape[i * 2 + 1];
            EXPECT_GE(c.forward.y + c.right.y * x + c.up.y * y, -render::kSkyBelowHorizon - 1e-4f);
            EXPECT_LE(std::fabs(x), 1.0001f);
            EXPECT_LE(std::fabs(y), 1.0001f);
            const int j = (i + 1) % n;
            area += x * shape[j * 2 + 1] - shape[j * 2] * y;
        }
        if (c.share >= 0) {
            // The shoelace sum is twice the signed area, and the screen from -1 to 1 measures 4;
            // the sign only tells which way round the corners run.
            EXPECT_NEAR(std::fabs(area) / 2 / 4, c.share, 1e-3f);
        }
    }
}

}  // namespace
