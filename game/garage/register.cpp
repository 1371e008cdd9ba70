#include "game/garage/register.h"

#include "game/garage/BD_ShowroomCamera.h"
#include "game/garage/BD_UIMobileDrag.h"
#include "game/garage/carselection.h"
#include "game/garage/customizationsave.h"
#include "game/garage/garageenable.h"
#include "game/garage/paintselection.h"
#include "game/garage/rotate.h"
#include "game/garage/shopview.h"
#include "game/garage/rotatearoundobject.h"
#include "game/garage/rotatee.h"
#include "game/garage/shop_record.h"
#include "game/garage/spoilerselection.h"
#include "game/garage/wheelcustomization.h"
#include "game/garage/wheelselection.h"
#include "core/registry.h"
#include "world/vehicle/customization.h"

namespace garage {

namespace {
template <class R>
void Record(engine::Registry& r, const char* name) {
    r.record<R>(name)
        .field("name", &R::name)
        .field("index", &R::index)
        .field("price", &R::price)
        .field("isunlock", &R::isunlock);
}

void Shops(engine::Registry& r) {
    using C = carselection;
    r.type<C>("carselection")
        .instance(&C::instance)
        .field("cars", &C::cars)
        .field("currentcar", &C::currentcar)
        .field("buycar", &C::buycar)
        .field("buybutton", &C::buybutton)
        .field("buy_panel", &C::buy_panel)
        .field("customizationbutn", &C::customizationbutn)
        .field("text", &C::text)
        .field("textforenoughcoine", &C::textforenoughcoine)
        .field("adpanel", &C::adpanel)
        .field("buypanelforcoine", &C::buypanelforcoine)
        .op("right", &C::right)
        .op("left", &C::left)
        .op("unlock", &C::unlock)
        .op("nocoinetextoff", &C::nocoinetextoff)
        .op("watchadtounloccar", &C::watchadtounloccar)
        .op("internettextoff", &C::internettextoff)
        .op("unlockwithad", &C::unlockwithad)
        .op("updateui", &C::updateui);

    using P = paintselection;
    r.type<P>("paintselection")
        .instance(&P::instance)
        .field("paintbuy", &P::paintbuy)
        .field("currentitem", &P::currentitem)
        .field("pricebutton", &P::pricebutton)
        .field("buybutoon", &P::buybutoon)
        .field("text", &P::text)
        .field("textforenoughcoine", &P::textforenoughcoine)
        .field("buyaskpanel", &P::buyaskpanel)
        .field("buyadpanel", &P::buyadpanel)
        .field("customizationsave", &P::customizationsave)
        .op("item", &P::item)
        .op("unlock", &P::unlock)
        .op("nocoinetextoff", &P::nocoinetextoff)
        .op("watchadtounlocpaint", &P::watchadtounlocpaint)
        .op("internettextoff", &P::internettextoff)
        .op("unlockwithad", &P::unlockwithad)
        .op("updateui", &P::updateui)
        .op("load", &P::load);

    using W = wheelselection;
    r.type<W>("wheelselection")
        .instance(&W::instance)
        .field("buywheel", &W::buywheel)
        .field("currentitem", &W::currentitem)
        .field("pricebutton", &W::pricebutton)
        .field("buybutton", &W::buybutton)
        .field("text", &W::text)
        .field("textforenoughcoine", &W::textforenoughcoine)
        .field("buyaskpanel", &W::buyaskpanel)
        .field("buyadpanel", &W::buyadpanel)
        .field("customizationsave", &W::customizationsave)
        .op("item", &W::item)
        .op("unlock", &W::unlock)
        .op("nocoinetextoff", &W::nocoinetextoff)
        .op("watchadtounlocwheel", &W::watchadtounlocwheel)
        .op("internettextoff", &W::internettextoff)
        .op("unlockwithad", &W::unlockwithad)
        .op("updateui", &W::updateui);

    using S = spoilerselection;
    r.type<S>("spoilerselection")
        .field("buyspoiler", &S::buyspoiler)
        .field("currentitem", &S::currentitem)
        .field("buybutton", &S::buybutton)
        .field("buypanel", &S::buypanel)
        .field("customization", &S::customization)
        .field("textforenoughcoine", &S::textforenoughcoine)
        .op("item", &S::item)
        .op("unlock", &S::unlock)
        .op("nocoinetextoff", &S::nocoinetextoff)
        .op("unlockwithad", &S::unlockwithad)
        .op("updateui", &S::updateui)
        .op("load", &S::load);
}

void Loadout(engine::Registry& r) {
    using W = wheelcustomization;
    r.type<W>("wheelcustomization")
        .instance(&W::instance)
        .field("carnameforsavedata", &W::carnameforsavedata)
        .field("customizationsave", &W::customizationsave)
        .field("mirrortext", &W::mirrortext)
        .field("frontnoplatetext", &W::frontnoplatetext)
        .field("backniolatetext", &W::backniolatetext)
        .field("FL_rim", &W::FL_rim)
        .field("FR_rim", &W::FR_rim)
        .field("RL_rim", &W::RL_rim)
        .field("RR_rim", &W::RR_rim)
        .field("currentrim", &W::currentrim)
        .op("currentrimm", &W::currentrimm)
        .op("SaveLoadoutrim", &W::SaveLoadoutrim)
        .op("LoadLoadout", &W::LoadLoadout)
        .op("mirrortextsave", &W::mirrortextsave)
        .op("noplatetextsave", &W::noplatetextsave);
}

void Showroom(engine::Registry& r) {
    using B = BD_ShowroomCamera;
    r.type<B>("BD_ShowroomCamera")
        .field("target", &B::target)
        .field("distance", &B::distance)
        .field("orbitingNow", &B::orbitingNow)
        .field("orbitSpeed", &B::orbitSpeed)
        .field("smooth", &B::smooth)
        .field("smoothingFactor", &B::smoothingFactor)
        .field("minY", &B::minY)
        .field("maxY", &B::maxY)
        .field("dragSpeed", &B::dragSpeed)
        .field("orbitX", &B::orbitX)
        .field("orbitY", &B::orbitY)
        .op("ToggleAutoRotation", &B::ToggleAutoRotation)
        .op("orbit", &B::orbit)
        .op("targett", &B::targett);
    r.type<BD_UIMobileDrag>("BD_UIMobileDrag");
    r.type<rotate>("rotate").field("speed", &rotate::speed);
    r.type<shopview>("shopview")
        .field("camera", &shopview::camera)
        .field("turntable", &shopview::turntable)
        .field("yaw", &shopview::yaw)
        .field("pitch", &shopview::pitch)
        .field("distance", &shopview::distance);
    r.type<rotatee>("rotatee").field("axis", &rotatee::axis);
    r.type<rotatearoundobject>("rotatearoundobject")
        .field("target", &rotatearoundobject::target)
        .field("speed", &rotatearoundobject::speed);
    r.type<garageenable>("garageenable").field("grage", &garageenable::grage);
}
}  // namespace

void register_records(engine::Registry& r) {
    Record<buycar>(r, "buycar");
    Record<buycargameplay>(r, "buycargameplay");
    Record<buywheel>(r, "buywheel");
    Record<buyspoiler>(r, "buyspoiler");
    r.record<customizationsave>("customizationsave")
        .field("currentwheelindex", &customizationsave::currentwheelindex)
        .field("mirrortextsave", &customizationsave::mirrortextsave)
        .field("noplatetextsave", &customizationsave::noplatetextsave);
}

void register_types(engine::Registry& r) {
    vehicle::register_customization_types(r);
    Shops(r);
    Loadout(r);
    Showroom(r);
}

}  // namespace garage
