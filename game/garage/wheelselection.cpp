#include "game/garage/wheelselection.h"

#include "game/garage/shop_rules.h"

engine::Ref<wheelselection> wheelselection::instance;

garage::Shop wheelselection::View() {
    return {*this, garage::kWheelShop, Screen(buybutton.get(), pricebutton.get()),
            garage::Records(buywheel), currentitem};
}

void wheelselection::Start() {
    if (!instance) instance = this;
    garage::Shop shop = View();
    currentitem = garage::SetUp(shop, buywheel.size());
}

void wheelselection::item(int index) {
    if (!garage::CheckIndex(*this, index, buywheel.size())) return;
    currentitem = index;
    garage::Choose(View());
}

void wheelselection::watchadtounlocwheel() {
    garage::WatchAdvert(View());
}
