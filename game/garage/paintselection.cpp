#include "game/garage/paintselection.h"

#include "game/garage/shop_rules.h"
#include "core/engine.h"

engine::Ref<paintselection> paintselection::instance;

garage::Shop paintselection::View() {
    return {*this, garage::kPaintShop, Screen(pricebutton.get(), buybutoon.get()),
            garage::Records(paintbuy), currentitem};
}

void paintselection::Start() {
    if (!instance) instance = this;
    garage::Shop shop = View();
    currentitem = garage::SetUp(shop, paintbuy.size());
}

void paintselection::item(int index) {
    if (!garage::CheckIndex(*this, index, paintbuy.size())) return;
    currentitem = index;
    garage::Choose(View());
}

void paintselection::watchadtounlocpaint() {
    garage::WatchAdvert(View());
}
void paintselection::load() {
    engine().LoadScene("gameplay");
}
