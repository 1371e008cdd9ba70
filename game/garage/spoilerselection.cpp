#include "game/garage/spoilerselection.h"

#include "game/garage/shop_rules.h"
#include "core/engine.h"

garage::Shop spoilerselection::View() {
    garage::ShopScreen s;
    s.purchaseControls = {buybutton.get()};
    s.priceLabels = {buybutton.get()};
    s.ownedControl = customization ? &customization->gameObject() : nullptr;
    s.noCoins = textforenoughcoine.get();
    return {*this, garage::kSpoilerShop, s, garage::Records(buyspoiler), currentitem};
}

void spoilerselection::Start() {
    garage::Shop shop = View();
    currentitem = garage::SetUp(shop, buyspoiler.size());
}

void spoilerselection::item(int index) {
    if (!garage::CheckIndex(*this, index, buyspoiler.size())) return;
    currentitem = index;
    garage::Choose(View());
}

void spoilerselection::unlock() {
    garage::Buy(View());
}
void spoilerselection::nocoinetextoff() {
    garage::HideNotice(textforenoughcoine.get());
}
void spoilerselection::unlockwithad() {
    garage::UnlockFree(View());
}
void spoilerselection::updateui() {
    garage::UpdateUi(View());
}
void spoilerselection::load() {
    engine().LoadScene("gameplay");
}
