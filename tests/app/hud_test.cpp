#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scenario.h"
#include "game/gamestate/run_state.h"
#include "servers/render/layout.h"
#include "game/gameplay/hud.h"
#include "core/components.h"
#include "world/vehicle/car_controller.h"

namespace {

// What the driving screen showed on one frame.
struct Shown {
    bool speed = false, target = false, arrow = false, beacon = false;
    std::string speedText, targetText;
    float arrowAngle = 0, carKmh = 0;
    int roads = 0, traffic = 0, marks = 0;
};

Shown Read(engine::Engine& e) {
    Shown s;
    // An object that is absent counts as not shown, the same as one that is inactive or under an
    // inactive parent.
    auto shown = [&](const char* p) { return e.Find(p) && e.Find(p)->activeInHierarchy(); };
    s.speed = shown("/Canvas/Hud/Speed");
    s.target = shown("/Canvas/Hud/Target");
    s.arrow = shown("/Canvas/Hud/Arrow");
    s.beacon = shown("/ObjectiveBeacon");
    // The texts and the angle are read even while their objects are hidden, so a test has to check
    // the matching flag as well.
    if (auto* o = e.Find("/Canvas/Hud/Speed")) s.speedText = o->GetComponent<engine::Text>()->text;
    if (auto* o = e.Find("/Canvas/Hud/Target")) s.targetText = o->GetComponent<engine::Text>()->text;
    if (auto* o = e.Find("/Canvas/Hud/Arrow")) s.arrowAngle = o->GetComponent<engine::Figure>()->angle;
    if (auto* o = e.Find("/Canvas/Hud/Minimap")) {
        auto* m = o->GetComponent<engine::Minimap>();
        s.roads = static_cast<int>(m->lines.size());
        s.marks = static_cast<int>(m->marks.size());
        // Marks of size 5 are counted as traffic; they are also part of the total in `marks`.
        for (auto& mark : m->marks) s.traffic += mark.size == 5;
    }
    // Stays 0 when no car's controller is enabled; with several enabled, the last one found wins.
    for (auto* car : e.FindAll<vehicle::CarController>())
        if (car->enabled()) s.carKmh = car->speedKmh();
    return s;
}

// Takes the number before the first space, so "180 m" gives 180. Text that doesn't start with a
// number, such as an empty one, makes std::stof throw.
float Metres(const std::string& text) { return std::stof(text.substr(0, text.find(' '))); }

// The checks in here are EXPECTs because gtest's ASSERTs can't be used in a function that returns
// a value. A failed scenario therefore still returns its frames, perhaps none, and callers check
// the count before using them.
std::vector<Shown> Play(const std::string& text) {
    app::Scenario s;
    std::vector<std::string> errors;
    EXPECT_TRUE(app::ParseScenario("hud.scn", text, s, errors)) << (errors.empty() ? "" : errors[0]);
    app::GameOptions options;
    options.memoryStore = true;
    std::vector<Shown> frames;
    std::ostringstream out;
    app::RunResult r = app::RunScenario(s, options, out, false, [&](engine::Engine& e) {
        if (e.activeScene() == "gameplay" || e.activeScene() == "stuntgameplay") frames.push_back(Read(e));
    });
    EXPECT_EQ(r.ExitCode(), 0) << out.str();
    return frames;
}

const char* kCheckpoint = R"(start mainmenu
frames 1
call mainmenu.checkpointmode
press /Canvas/CheckpointLevels/Viewport/Content/Level0
wait 2.5
walk 1 0
wait 0.6
walk 0 0
click gamemanager.enterbutn
frames 1
)";

// A checkpoint level: on foot the screen points at the finish; in the car it shows the speed,
// and the distance shrinks as the car drives at the finish, straight ahead of its start.
TEST(Hud, ACheckpointLevelShowsSpeedDistanceAndDirection) {
    std::vector<Shown> f = Play(std::string(kCheckpoint) + "drive 1 0 0\nwait 5\n");
    ASSERT_GT(f.size(), 200u);
    // At 60 frames a second the closing "wait 5" covers the last 300 frames. Index size - 305 thus
    // lies before the drive, while the player is still on foot, and size - 300 is the drive's
    // first frame.
    const Shown& walking = f[f.size() - 305];
    EXPECT_FALSE(walking.speed) << "no speed on foot";
    EXPECT_TRUE(walking.target);
    const Shown& start = f[f.size() - 300];
    const Shown& end = f.back();
    EXPECT_TRUE(end.speed);
    EXPECT_TRUE(end.target && end.arrow && end.beacon);
    EXPECT_GT(end.carKmh, 20);
    // The text must match the speed read from the car on the same frame, rounded to a whole
    // number: 49.6 would read "50 km/h".
    EXPECT_EQ(end.speedText, std::to_string(std::lround(end.carKmh)) + " km/h");
    EXPECT_NEAR(Metres(start.targetText), 180, 3);
    EXPECT_LT(Metres(end.targetText), Metres(start.targetText) - 20);
    EXPECT_NEAR(end.arrowAngle, 0, 5) << "the finish lies straight ahead";
    EXPECT_GT(end.roads, 0);
    EXPECT_GE(end.marks, 2) << "the player and the goal on the map";
}

// Turning right puts the finish on the left: the arrow turns against the car.
TEST(Hud, TheArrowTurnsTowardTheGoal) {
    std::vector<Shown> f = Play(std::string(kCheckpoint) + "drive 0.6 1 0\nwait 1.5\n");
    ASSERT_FALSE(f.empty());
    // Negative angles point left. The lower bound of -180 keeps the reading within half a turn.
    EXPECT_LT(f.back().arrowAngle, -20);
    EXPECT_GT(f.back().arrowAngle, -180);
}

// Free roam has no goal: no distance, arrow or beacon; the map still shows roads and traffic.
TEST(Hud, FreeRoamShowsNoGoal) {
    std::vector<Shown> f = Play("start mainmenu\nframes 1\ncall mainmenu.freemode\nwait 3\n");
    ASSERT_FALSE(f.empty());
    const Shown& s = f.back();
    EXPECT_FALSE(s.target);
    EXPECT_FALSE(s.arrow);
    EXPECT_FALSE(s.beacon);
    // The script never gets into a car, so the speed stays hidden too.
    EXPECT_FALSE(s.speed);
    EXPECT_GT(s.roads, 0);
    EXPECT_GT(s.traffic, 0);
}

// A stunt level's goal is its finish.
TEST(Hud, AStuntLevelPointsAtItsFinish) {
    // Unlike the checkpoint script, this one drives without clicking the enter button first.
    std::vector<Shown> f = Play(
        "start mainmenu\nframes 1\ncall mainmenu.stuntlevelno 0\ncall mainmenu.stuntmode\nwait 3\n"
        "drive 1 0 0\nwait 1\n");
    ASSERT_FALSE(f.empty());
    const Shown& s = f.back();
    EXPECT_TRUE(s.speed && s.target && s.arrow && s.beacon);
    EXPECT_GT(Metres(s.targetText), 10);
    EXPECT_GT(s.roads, 0) << "the track is on the map";
}

TEST(Hud, SpeedAndDistanceTexts) {
    struct Case {
        float value;
        const char* speed;
        // Both texts drop the sign and round to the nearest whole number, so -12.4 reads as 12,
        // and a value that is not a number reads as 0.
        const char* distance;
    } cases[] = {{0, "0 km/h", "0 m"}, {49.6f, "50 km/h", "50 m"}, {-12.4f, "12 km/h", "12 m"},
                 {NAN, "0 km/h", "0 m"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SpeedText(c.value), c.speed);
        EXPECT_EQ(DistanceText(c.value), c.distance);
    }
}

// Free roam: a tap on the map picks that place as the destination, through the same hit test a
// finger or the mouse meets; the way to it is shown until the player arrives.
TEST(Hud, APlacePickedOnTheMapInFreeRoamIsGuidedTo) {
    gamestate::run.modecount = 0;
    app::GameOptions options;
    options.memoryStore = true;
    app::Game game(options);
    ASSERT_TRUE(game.Boot("gameplay")) << game.error();
    engine::Engine& e = game.engine();
    for (int i = 0; i < 3; ++i) e.RunFrame();
    hud* screen = e.FindFirst<hud>();
    auto* map = e.Find("/Canvas/Hud/Minimap")->GetComponent<engine::Minimap>();
    ASSERT_TRUE(screen && map);
    EXPECT_FALSE(screen->hasDestination());
    EXPECT_FALSE(e.Find("/Canvas/Hud/Target")->activeInHierarchy());

    auto items = render::LayoutWidgets(e, 1280, 720);
    float x = 0, y = 0;
    ASSERT_TRUE(render::ReachablePoint(items, *map, x, y));
    // A quarter of the way in from the map's top right corner.
    render::PointerTarget at = render::HitTest(items, x, y);
    float px = at.area.x + at.area.w * 0.75f, py = at.area.y + at.area.h * 0.25f;
    render::PointerTarget hit = render::HitTest(items, px, py);
    auto* picker = dynamic_cast<engine::PointerHoldHandler*>(hit.hold.get());
    ASSERT_TRUE(picker) << "the map does not take the pointer";
    engine::PointerData data;
    data.local = {(px - hit.area.x) / hit.area.w, (py - hit.area.y) / hit.area.h, 0};
    engine::Vec3 place = MapPlace(*map, data.local.x, data.local.y);
    picker->OnPointerDown(data);
    e.RunFrame();
    ASSERT_TRUE(screen->hasDestination());
    EXPECT_TRUE(e.Find("/Canvas/Hud/Target")->activeInHierarchy());
    EXPECT_TRUE(e.Find("/Canvas/Hud/Turn")->activeInHierarchy());
    ASSERT_GE(screen->route().size(), 2u);
    engine::Vec3 end = screen->route().back();
    EXPECT_LT(std::hypot(end.x - place.x, end.z - place.z), 12.0f) << "the way ends near the place picked";

    // Arriving there clears it.
    e.Find("/Walker")->transform.SetPosition({place.x, 0.1f, place.z});
    for (int i = 0; i < 3; ++i) e.RunFrame();
    EXPECT_FALSE(screen->hasDestination());
    EXPECT_FALSE(e.Find("/Canvas/Hud/Target")->activeInHierarchy());
}

// Wherever the player goes, the map shows each road line with an end within its reach (the map's
// corner and the line's own length past it), in the roads' order, and no other.
TEST(Hud, TheMapShowsTheRoadsWithinReachWhereverThePlayerGoes) {
    gamestate::run.modecount = 0;
    app::GameOptions options;
    options.memoryStore = true;
    app::Game game(options);
    ASSERT_TRUE(game.Boot("gameplay")) << game.error();
    engine::Engine& e = game.engine();
    for (int i = 0; i < 3; ++i) e.RunFrame();
    hud* screen = e.FindFirst<hud>();
    engine::GameObject* walker = e.Find("/Walker");
    auto* map = e.Find("/Canvas/Hud/Minimap")->GetComponent<engine::Minimap>();
    ASSERT_TRUE(screen && screen->roads && walker && map);
    struct Road {
        engine::Vec3 from, to;
    };
    std::vector<Road> roads;
    for (auto& lane : screen->roads->children()) {
        const auto& points = lane->children();
        for (size_t i = 0; i < points.size() && points.size() > 1; ++i)
            roads.push_back({points[i]->transform.position(), points[(i + 1) % points.size()]->transform.position()});
    }
    ASSERT_FALSE(roads.empty());
    auto flat = [](const engine::Vec3& a, const engine::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); };
    // Walked across the city a little at a time, there and back along another line.
    engine::Vec3 start = walker->transform.position();
    int checked = 0;
    for (int step = 0; step < 900; ++step) {
        float k = step < 450 ? step * 0.9f : (900 - step) * 0.9f;
        float side = step < 450 ? 0.0f : 37.0f;
        walker->transform.SetPosition({start.x + k + side, start.y, start.z + k * 0.6f});
        e.RunFrame();
        const engine::Vec3 at = map->centre;
        const float reach = map->radius * 1.5f;
        std::vector<const Road*> expected;
        for (const Road& r : roads) {
            float near = reach + std::max(flat(r.from, r.to), 1.0f);
            if (flat(r.from, at) < near || flat(r.to, at) < near) expected.push_back(&r);
        }
        ASSERT_EQ(map->lines.size(), expected.size()) << "at step " << step;
        for (size_t i = 0; i < expected.size(); ++i) {
            const engine::Minimap::Line& l = map->lines[i];
            ASSERT_TRUE(l.from == expected[i]->from && l.to == expected[i]->to) << "at step " << step << ", line " << i;
        }
        checked += !expected.empty() && expected.size() < roads.size();
    }
    EXPECT_GT(checked, 100) << "the walk never had part of the roads in reach";
}

}  // namespace
