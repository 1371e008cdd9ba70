/*
 * Supplies the paint shop's rules, records and controls to the shared shop code. The first
 * paintselection to start becomes `instance`; later ones leave it alone while it is set.
 */
#include "game/garage/paintselection.h"

#include "game/garage/shop_rules.h"
#include "core/engine.h"

engine::Ref<paintselection> paintselection::instance;

garage::Shop paintselection::View() {
    return {*this, garage::kPaintShop, Screen(priceButton.get(), buyButton.get()), garage::Records(paints),
            current};
}

void paintselection::Start() {
    if (!instance) instance = this;
    SetUpShop(paints.size());
}

void paintselection::LoadGameplay() { engine().LoadScene("gameplay"); }
