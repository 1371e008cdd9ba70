/*
 * Binds string names to the garage's C++ types, members and methods in the engine's registry.
 * register_records covers the plain records that component fields hold; register_types covers the
 * components, with one function for the shops, one for rims and texts and one for the showroom.
 * Template helpers add the names that several shops share, and each shop then chains its own. The
 * strings often differ from the C++ names, so renaming a member leaves its registered name alone,
 * while editing a string changes the name that lookups must use.
 */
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
// Fits any struct with these four members; one that lacks a member does not compile. `name` is
// also the store key under which Own in shop.cpp keeps a purchase, so two records with the same
// name share one purchase flag.
template <class R>
void Record(engine::Registry& r, const char* name) {
    r.record<R>(name)
        .field("name", &R::name)
        .field("index", &R::index)
        .field("price", &R::price)
        .field("isunlock", &R::isunlock);
}

// The operations every shop's buttons call, under the shop's registered names.
template <class S>
engine::TypeBuilder<S>& ShopOperations(engine::TypeBuilder<S>& t) {
    // `nocoinetextoff` is also the string that Buy in shop.cpp hands to ShowNotice to hide the
    // notice after its delay, so the two must stay equal. The builder is returned so that callers
    // can go on chaining.
    return t.field("textforenoughcoine", &S::noCoinsText)
        .op("unlock", &S::Buy)
        .op("nocoinetextoff", &S::HideNoCoinsText)
        .op("unlockwithad", &S::UnlockWithAd)
        .op("updateui", &S::UpdateUi);
}

// The paint and wheel shops' common screen.
template <class S>
engine::TypeBuilder<S>& ItemShopFields(engine::TypeBuilder<S>& t) {
    // `internettextoff` must likewise match the string used in WatchAdvert. `customizationsave`
    // here is the save button, not the record registered under that name.
    return ShopOperations(t)
        .field("currentitem", &S::current)
        .field("pricebutton", &S::priceButton)
        .field("text", &S::noInternetText)
        .field("buyaskpanel", &S::buyAskPanel)
        .field("buyadpanel", &S::buyAdPanel)
        .field("customizationsave", &S::saveButton)
        .op("item", &S::Choose)
        .op("internettextoff", &S::HideNoInternetText);
}

// Each builder is kept in a variable first, because the helpers take it by reference. The car and
// spoiler shops call ShopOperations directly and name their own controls; the paint and wheel
// shops go through ItemShopFields. WatchAdToUnlock has a different registered name in each of the
// car, paint and wheel shops.
void Shops(engine::Registry& r) {
    using C = carselection;
    auto car = r.type<C>("carselection");
    ShopOperations(car)
        .instance(&C::instance)
        .field("cars", &C::cars)
        .field("currentcar", &C::current)
        .field("buycar", &C::carRecords)
        .field("buybutton", &C::buyButton)
        .field("buy_panel", &C::buyPanel)
        .field("customizationbutn", &C::customizeButton)
        .field("text", &C::noInternetText)
        .field("adpanel", &C::adPanel)
        .field("buypanelforcoine", &C::buyForCoinsPanel)
        .op("right", &C::Next)
        .op("left", &C::Previous)
        .op("watchadtounloccar", &C::WatchAdToUnlock)
        .op("internettextoff", &C::HideNoInternetText);

    using P = paintselection;
    // The paint list holds buyspoiler records; paint has no record type of its own.
    auto paint = r.type<P>("paintselection");
    ItemShopFields(paint)
        .instance(&P::instance)
        .field("paintbuy", &P::paints)
        .field("buybutoon", &P::buyButton)
        .op("watchadtounlocpaint", &P::WatchAdToUnlock)
        .op("load", &P::LoadGameplay);

    using W = wheelselection;
    auto wheel = r.type<W>("wheelselection");
    ItemShopFields(wheel)
        .instance(&W::instance)
        .field("buywheel", &W::wheels)
        .field("buybutton", &W::buyButton)
        .op("watchadtounlocwheel", &W::WatchAdToUnlock);

    using S = spoilerselection;
    auto spoiler = r.type<S>("spoilerselection");
    ShopOperations(spoiler)
        .field("buyspoiler", &S::spoilers)
        .field("currentitem", &S::current)
        .field("buybutton", &S::buyButton)
        .field("buypanel", &S::buyPanel)
        .field("customization", &S::customizeButton)
        .op("item", &S::Choose)
        .op("load", &S::LoadGameplay);
}

// `mirrortextsave` and `noplatetextsave` are operations on this type, while in the
// customizationsave record the same strings name the text fields.
void Loadout(engine::Registry& r) {
    using W = wheelcustomization;
    r.type<W>("wheelcustomization")
        .instance(&W::instance)
        .field("carnameforsavedata", &W::saveName)
        .field("customizationsave", &W::loadout)
        .field("mirrortext", &W::mirrorText)
        .field("frontnoplatetext", &W::frontPlateText)
        .field("backniolatetext", &W::backPlateText)
        .field("FL_rim", &W::frontLeftRims)
        .field("FR_rim", &W::frontRightRims)
        .field("RL_rim", &W::rearLeftRims)
        .field("RR_rim", &W::rearRightRims)
        .field("currentrim", &W::rimOnShow)
        .op("currentrimm", &W::ShowChosenRim)
        .op("SaveLoadoutrim", &W::SaveRim)
        .op("LoadLoadout", &W::LoadLoadout)
        .op("mirrortextsave", &W::SaveMirrorText)
        .op("noplatetextsave", &W::SavePlateText);
}

// `ToggleAutoRotation` and `orbit` are two names for one method, so a change to it affects callers
// of both.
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
        .op("orbit", &B::ToggleAutoRotation)
        .op("targett", &B::SetTarget);
    // Has no fields to set, as it finds its camera itself in Awake.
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
    r.type<garageenable>("garageenable").field("grage", &garageenable::garage);
}
}  // namespace

void register_records(engine::Registry& r) {
    Record<buycar>(r, "buycar");
    Record<buycargameplay>(r, "buycargameplay");
    Record<buywheel>(r, "buywheel");
    Record<buyspoiler>(r, "buyspoiler");
    // The two presence flags get no registered name; FromJson sets them when it finds the texts.
    r.record<customizationsave>("customizationsave")
        .field("currentwheelindex", &customizationsave::wheel)
        .field("mirrortextsave", &customizationsave::mirrorText)
        .field("noplatetextsave", &customizationsave::plateText);
}

// Relies on register_records having run: carselection's list holds buycar records and
// paintselection's holds buyspoiler records.
void register_types(engine::Registry& r) {
    vehicle::register_customization_types(r);
    Shops(r);
    Loadout(r);
    Showroom(r);
}

}  // namespace garage
