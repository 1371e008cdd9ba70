/*
 * Hands the wheel shop's records and controls to the shared purchase rule.
 */
#include "game/garage/wheelselection.h"

#include "game/garage/shop_rules.h"

engine::Ref<wheelselection> wheelselection::instance;

garage::Shop wheelselection::View() {
    return {*this, garage::kWheelShop, Screen(buyButton.get(), priceButton.get()), garage::Records(wheels),
            current};
}

void wheelselection::Start() {
    // An instance that is already set keeps its place.
    if (!instance) instance = this;
    SetUpShop(wheels.size());
}
