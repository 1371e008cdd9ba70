/*
 * Runs the paint shop by handing the component's own controls and records to the shared garage
 * functions together with kPaintShop. The handlers that trade or refresh build a new View, so they
 * work with the current fields and currentitem.
 */
#include "garage/paintselection.h"

#include "garage/shop_rules.h"
#include "platform/engine/engine.h"

engine::Ref<paintselection> paintselection::instance;

garage::Shop paintselection::View() {
    garage::ShopScreen s;
    s.purchaseControls = {pricebutton.get()};
    s.priceLabels = {pricebutton.get(), buybutoon.get()};
    // customizationsave may be unset, so it is tested before gameObject() is called on it.
    s.ownedControl = customizationsave ? &customizationsave->gameObject() : nullptr;
    s.noCoins = textforenoughcoine.get();
    s.noVideo = text.get();
    s.hideAfterPurchase = buyaskpanel.get();
    s.hideAfterReward = buyadpanel.get();
    return {*this, garage::kPaintShop, s, garage::Records(paintbuy), currentitem};
}

void paintselection::Start() {
    // The first component to start keeps the shared reference.
    if (!instance) instance = this;
    garage::Shop shop = View();
    currentitem = garage::SetUp(shop, paintbuy.size());
}

void paintselection::item(int index) {
    if (!garage::CheckIndex(*this, index, paintbuy.size())) return;
    // Must be set before View(), which passes currentitem on to Choose.
    currentitem = index;
    garage::Choose(View());
}

void paintselection::unlock() {
    garage::Buy(View());
}
void paintselection::nocoinetextoff() {
    garage::HideNotice(textforenoughcoine.get());
}
void paintselection::watchadtounlocpaint() {
    garage::WatchAdvert(View());
}
void paintselection::internettextoff() {
    garage::HideNotice(text.get());
}
void paintselection::unlockwithad() {
    garage::UnlockFree(View());
}
void paintselection::updateui() {
    garage::UpdateUi(View());
}
void paintselection::load() {
    engine().LoadScene("gameplay");
}
