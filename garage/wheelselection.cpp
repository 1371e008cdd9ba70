/*
 * Runs the wheel shop by bundling this component's controls, its records and kWheelShop into a
 * Shop for the shared garage functions. Input handlers and the refresh go through View, while the
 * two notice handlers only hide a text.
 */
#include "garage/wheelselection.h"

#include "garage/shop_rules.h"

engine::Ref<wheelselection> wheelselection::instance;

garage::Shop wheelselection::View() {
    garage::ShopScreen s;
    s.purchaseControls = {pricebutton.get()};
    s.priceLabels = {buybutton.get(), pricebutton.get()};
    // An unset save button gives a null control instead of a call through an empty reference.
    s.ownedControl = customizationsave ? &customizationsave->gameObject() : nullptr;
    s.noCoins = textforenoughcoine.get();
    s.noVideo = text.get();
    s.hideAfterPurchase = buyaskpanel.get();
    s.hideAfterReward = buyadpanel.get();
    return {*this, garage::kWheelShop, s, garage::Records(buywheel), currentitem};
}

void wheelselection::Start() {
    if (!instance) instance = this;
    garage::Shop shop = View();
    currentitem = garage::SetUp(shop, buywheel.size());
}

void wheelselection::item(int index) {
    // A refused index leaves both the current item and the stored choice as they were.
    if (!garage::CheckIndex(*this, index, buywheel.size())) return;
    currentitem = index;
    garage::Choose(View());
}

void wheelselection::unlock() {
    garage::Buy(View());
}
void wheelselection::nocoinetextoff() {
    garage::HideNotice(textforenoughcoine.get());
}
void wheelselection::watchadtounlocwheel() {
    garage::WatchAdvert(View());
}
void wheelselection::internettextoff() {
    garage::HideNotice(text.get());
}
void wheelselection::unlockwithad() {
    garage::UnlockFree(View());
}
void wheelselection::updateui() {
    garage::UpdateUi(View());
}
