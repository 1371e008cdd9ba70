/*
 * Ties string names to the C++ members behind them, so that controllers can be set up and called
 * by name. One function goes through the types in turn, opening a builder for each and chaining
 * its fields, its operations and, for some, a static instance pointer. The two level controllers
 * also share a helper that binds their car slots, so both expose the same car names. Behaviour
 * stays in the classes themselves; the registry passed in receives the bindings.
 */
#include "game/gameplay/register.h"

#include "game/gameplay/best_run.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/hud.h"
#include "game/gameplay/level_components.h"
#include "game/gameplay/level_reward.h"
#include "game/gameplay/parked_cars.h"
#include "game/gameplay/stunt.h"
#include "game/gameplay/stunt_pace.h"
#include "game/gameplay/stunt_start.h"

namespace gameplay {

namespace {
// The level controller's car slots, each a field of its own name, in car index order.
template <class Face>
void CarSlots(engine::TypeBuilder<Face>& t) {
    // Position is the car index, so "civic" at 3 stands for cars[3], and reordering the names
    // would put cars in the wrong slots. The array has kCarSlots entries whatever the list holds:
    // an extra name fails to compile, while a missing one leaves a null pointer at the end.
    static const char* const kNames[LevelController::kCarSlots] = {"torvane",   "hilux",     "grandy", "civic",
                                                                   "civic2022", "civic2008", "lc300"};
    // The accessor captures i by value, so it keeps its own index after the loop has moved on, and
    // it returns a reference so that the slot itself is reached, not a copy.
    for (size_t i = 0; i < LevelController::kCarSlots; ++i)
        t.template fieldAt<engine::Ref<engine::GameObject>>(kNames[i], [i](Face& m) -> engine::Ref<engine::GameObject>& {
             return m.cars[i];
         }).requiring({"CarController", "Rigidbody"});
}
}  // namespace

// The compiler checks the member pointers but not the strings: removing a member breaks the build
// here, while a misspelled name still builds and just no longer matches.
void register_types(engine::Registry& r) {
    r.type<levellock>("levellock").field("reward", &levellock::reward).field("rewardText", &levellock::rewardText);
    r.type<hud>("hud")
        .field("speed", &hud::speed)
        .field("target", &hud::target)
        .field("turn", &hud::turn)
        .field("arrow", &hud::arrow)
        .field("minimap", &hud::minimap)
        .field("beacon", &hud::beacon)
        .field("walker", &hud::walker)
        .field("roads", &hud::roads)
        .field("junctions", &hud::junctions)
        .field("areas", &hud::areas);
    r.type<MapPicker>("MapPicker").field("screen", &MapPicker::screen);
    r.type<ParkedCars>("ParkedCars")
        .field("models", &ParkedCars::models)
        .field("colors", &ParkedCars::colors)
        .field("cars", &ParkedCars::cars)
        .field("cones", &ParkedCars::cones);
    using g = gamemanager;
    // Held in a variable because CarSlots is a free function and cannot sit inside the chain; the
    // remaining fields carry on from the same builder afterwards.
    auto gm = r.type<g>("gamemanager");
    gm.instance(&g::instance)
        .field("player", &g::player)
        .field("fpsplayer", &g::fpsplayer)
        .requiring({"CharacterController", "fpstrigger"})
        .field("fps", &g::fps);
    CarSlots(gm);
    // Several names differ from their members: "position" is startPoints, "randomposition" is
    // chosenStart, "puse" is Pause. When a member is renamed, change the pointer and leave the
    // string.
    gm.field("carcontrollerui", &g::drivingControls)
        .field("enterbutn", &g::enterButton)
        .field("rcccam", &g::followCamera)
        .field("trafficspawner", &g::trafficSpawner)
        .field("lockedtext", &g::lockedNotice)
        .field("levels", &g::levels)
        .field("position", &g::startPoints)
        .field("pause_panel", &g::pause_panel)
        .field("fail_panel", &g::fail_panel)
        .field("win_panel", &g::win_panel)
        .field("ad_panel", &g::ad_panel)
        .field("parkin_gmode", &g::parkingRoot)
        .field("checkpoint_mode", &g::checkpointRoot)
        .field("modecount", &g::modecount)
        .field("randomposition", &g::chosenStart)
        .field("collect", &g::pickupSound)
        .field("timer", &g::countdownText)
        .field("tick", &g::countdownTick)
        .field("level", &g::level)
        .field("currentcar", &g::currentcar)
        .op("controlleroff", &g::SwitchOffIdleCars)
        .op("enter", &g::GetIn)
        .op("exit", &g::GetOut)
        .op("puse", &g::Pause)
        .op("resume", &g::Resume)
        .op("restart", &g::Restart)
        .op("nextad", &g::NextAfterAd)
        .op("next", &g::Next)
        .op("homead", &g::HomeAfterAd)
        .op("home", &g::Home);
    r.type<enabledisable>("enabledisable");

    r.type<carcollider>("carcollider").field("carindex", &carcollider::carindex);
    r.type<fpstrigger>("fpstrigger").field("buycar", &fpstrigger::buycar).field("carindex", &fpstrigger::carindex);
    r.type<startposition>("startposition")
        .field("player", &startposition::player)
        .field("startpoint", &startposition::startpoint);
    r.type<checkpointmode>("checkpointmode").field("levels", &checkpointmode::levels).field("lvno", &checkpointmode::lvno);
    r.type<parkingmode>("parkingmode").field("levels", &parkingmode::levels).field("lvno", &parkingmode::lvno);
    // The op called "wait" runs RunOut, and paused is bound through shared, unlike the plain
    // fields beside it.
    r.type<timer>("timer")
        .instance(&timer::instance)
        .shared("paused", &timer::paused)
        .field("timeLeft", &timer::timeLeft)
        .field("soundcount", &timer::soundcount)
        .op("wait", &timer::RunOut);
    r.type<coinecollect>("coinecollect");

    using s = stuntgamemanager;
    auto stunt = r.type<s>("stuntgamemanager");
    stunt.instance(&s::instance).field("player", &s::player);
    CarSlots(stunt);
    // Close names lead to different methods: "pauses" runs PauseAfterBreak but "puse" runs Pause,
    // and "next", "nextad" and "REWARDEDnext" each have their own.
    stunt.field("pause_panel", &s::pause_panel)
        .field("ad_panel", &s::ad_panel)
        .field("win_panel", &s::win_panel)
        .field("fail_panel", &s::fail_panel)
        .field("levels", &s::levels)
        .field("level", &s::level)
        .op("pauses", &s::PauseAfterBreak)
        .op("puse", &s::Pause)
        .op("resume", &s::Resume)
        .op("restart", &s::Restart)
        .op("homead", &s::HomeAfterAd)
        .op("home", &s::Home)
        .op("nextad", &s::NextAfterAd)
        .op("next", &s::Next)
        .op("REWARDEDnext", &s::NextAfterRewardedVideo);
    r.type<medaltargets>("medaltargets")
        .field("gold", &medaltargets::gold)
        .field("silver", &medaltargets::silver)
        .field("angle", &medaltargets::angle)
        .field("offset", &medaltargets::offset)
        .field("gates", &medaltargets::gates)
        .field("gateRadius", &medaltargets::gateRadius);
    // "replayskip" moves on through NextShot; leaving the replay is "replayexit".
    r.type<bestrun>("bestrun")
        .instance(&bestrun::instance)
        .field("stunt", &bestrun::stunt)
        .field("split", &bestrun::split)
        .field("camera", &bestrun::camera)
        .field("replayui", &bestrun::replayui)
        .field("panels", &bestrun::panels)
        .field("hide", &bestrun::hide)
        .field("ghostlabel", &bestrun::ghostlabel)
        .op("ghosttoggle", &bestrun::ToggleGhost)
        .op("replay", &bestrun::Replay)
        .op("replayskip", &bestrun::NextShot)
        .op("replayexit", &bestrun::ExitReplay)
        .op("share", &bestrun::Share);
    r.type<medalpanel>("medalpanel")
        .field("best", &medalpanel::best)
        .field("medal", &medalpanel::medal)
        .field("next", &medalpanel::next);
    // Without a startpointName of its own, a component looks for "StartPoint" under the active
    // level. The camera may stay unset, as Start checks it.
    r.type<stuntstart>("stuntstart").field("startpointName", &stuntstart::startpointName).field("camera", &stuntstart::camera);
    r.type<stuntpace>("stuntpace").field("speed", &stuntpace::speed);
    // Both references are optional: with no manager a finish or fail volume counts at once, and
    // with no rb the car is not stopped.
    r.type<stunttrigger>("stunttrigger").field("rb", &stunttrigger::rb).field("manager", &stunttrigger::manager);
}

}  // namespace gameplay
