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
    r.type<g>("gamemanager")
        .instance(&g::instance)
        .field("player", &g::player)
        .field("fpsplayer", &g::fpsplayer)
        .requiring({"CharacterController", "fpstrigger"})
        .field("fps", &g::fps)
        .field("torvane", &g::torvane)
        .requiring({"CarController", "Rigidbody"})
        .field("hilux", &g::hilux)
        .requiring({"CarController", "Rigidbody"})
        .field("grandy", &g::grandy)
        .requiring({"CarController", "Rigidbody"})
        .field("civic", &g::civic)
        .requiring({"CarController", "Rigidbody"})
        .field("civic2022", &g::civic2022)
        .requiring({"CarController", "Rigidbody"})
        .field("civic2008", &g::civic2008)
        .requiring({"CarController", "Rigidbody"})
        .field("lc300", &g::lc300)
        .requiring({"CarController", "Rigidbody"})
        .field("carcontrollerui", &g::carcontrollerui)
        .field("enterbutn", &g::enterbutn)
        .field("rcccam", &g::rcccam)
        .field("trafficspawner", &g::trafficspawner)
        .field("lockedtext", &g::lockedtext)
        .field("levels", &g::levels)
        .field("position", &g::position)
        .field("pause_panel", &g::pause_panel)
        .field("fail_panel", &g::fail_panel)
        .field("win_panel", &g::win_panel)
        .field("ad_panel", &g::ad_panel)
        .field("parkin_gmode", &g::parkin_gmode)
        .field("checkpoint_mode", &g::checkpoint_mode)
        .field("modecount", &g::modecount)
        .field("randomposition", &g::randomposition)
        .field("collect", &g::collect)
        .field("timer", &g::timer)
        .field("tick", &g::tick)
        .field("level", &g::level)
        .field("currentcar", &g::currentcar)
        .op("controlleroff", &g::controlleroff)
        .op("enter", &g::enter)
        .op("exit", &g::exit)
        .op("puse", &g::puse)
        .op("resume", &g::resume)
        .op("restart", &g::restart)
        .op("nextad", &g::nextad)
        .op("next", &g::next)
        .op("homead", &g::homead)
        .op("home", &g::home);
    r.type<enabledisable>("enabledisable");

    r.type<carcollider>("carcollider").field("carindex", &carcollider::carindex);
    r.type<fpstrigger>("fpstrigger").field("buycar", &fpstrigger::buycar).field("carindex", &fpstrigger::carindex);
    r.type<startposition>("startposition")
        .field("player", &startposition::player)
        .field("startpoint", &startposition::startpoint);
    r.type<checkpointmode>("checkpointmode").field("levels", &checkpointmode::levels).field("lvno", &checkpointmode::lvno);
    r.type<parkingmode>("parkingmode").field("levels", &parkingmode::levels).field("lvno", &parkingmode::lvno);
    r.type<timer>("timer")
        .instance(&timer::instance)
        .shared("paused", &timer::paused)
        .field("timeLeft", &timer::timeLeft)
        .field("soundcount", &timer::soundcount)
        .op("wait", &timer::wait);
    r.type<coinecollect>("coinecollect");

    using s = stuntgamemanager;
    r.type<s>("stuntgamemanager")
        .instance(&s::instance)
        .field("player", &s::player)
        .field("torvane", &s::torvane)
        .requiring({"CarController", "Rigidbody"})
        .field("hilux", &s::hilux)
        .requiring({"CarController", "Rigidbody"})
        .field("grandy", &s::grandy)
        .requiring({"CarController", "Rigidbody"})
        .field("civic", &s::civic)
        .requiring({"CarController", "Rigidbody"})
        .field("civic2022", &s::civic2022)
        .requiring({"CarController", "Rigidbody"})
        .field("civic2008", &s::civic2008)
        .requiring({"CarController", "Rigidbody"})
        .field("lc300", &s::lc300)
        .requiring({"CarController", "Rigidbody"})
        .field("pause_panel", &s::pause_panel)
        .field("ad_panel", &s::ad_panel)
        .field("win_panel", &s::win_panel)
        .field("fail_panel", &s::fail_panel)
        .field("levels", &s::levels)
        .field("level", &s::level)
        .op("pauses", &s::pauses)
        .op("puse", &s::puse)
        .op("resume", &s::resume)
        .op("restart", &s::restart)
        .op("homead", &s::homead)
        .op("home", &s::home)
        .op("nextad", &s::nextad)
        .op("next", &s::next)
        .op("REWARDEDnext", &s::REWARDEDnext);
    r.type<medaltargets>("medaltargets")
        .field("gold", &medaltargets::gold)
        .field("silver", &medaltargets::silver)
        .field("angle", &medaltargets::angle)
        .field("offset", &medaltargets::offset)
        .field("gates", &medaltargets::gates)
        .field("gateRadius", &medaltargets::gateRadius);
    r.type<bestrun>("bestrun")
        .instance(&bestrun::instance)
        .field("stunt", &bestrun::stunt)
        .field("split", &bestrun::split)
        .field("camera", &bestrun::camera)
        .field("replayui", &bestrun::replayui)
        .field("panels", &bestrun::panels)
        .field("hide", &bestrun::hide)
        .field("ghostlabel", &bestrun::ghostlabel)
        .op("ghosttoggle", &bestrun::ghosttoggle)
        .op("replay", &bestrun::replay)
        .op("replayskip", &bestrun::replayskip)
        .op("replayexit", &bestrun::replayexit)
        .op("share", &bestrun::share);
    r.type<medalpanel>("medalpanel")
        .field("best", &medalpanel::best)
        .field("medal", &medalpanel::medal)
        .field("next", &medalpanel::next);
    r.type<stuntstart>("stuntstart").field("startpointName", &stuntstart::startpointName).field("camera", &stuntstart::camera);
    r.type<stuntpace>("stuntpace").field("speed", &stuntpace::speed);
    r.type<stunttrigger>("stunttrigger").field("rb", &stunttrigger::rb).field("manager", &stunttrigger::manager);
}

}  // namespace gameplay
