#include "game/garage/item_shop.h"

namespace garage {

ShopScreen ItemShop::Screen(engine::Button* firstLabel, engine::Button* secondLabel) const {
    ShopScreen s;
    s.purchaseControls = {pricebutton.get()};
    s.priceLabels = {firstLabel, secondLabel};
    s.ownedControl = customizationsave ? &customizationsave->gameObject() : nullptr;
    s.noCoins = textforenoughcoine.get();
    s.noVideo = text.get();
    s.hideAfterPurchase = buyaskpanel.get();
    s.hideAfterReward = buyadpanel.get();
    return s;
}

void ItemShop::unlock() {
    Buy(View());
}
void ItemShop::nocoinetextoff() {
    HideNotice(textforenoughcoine.get());
}
void ItemShop::internettextoff() {
    HideNotice(text.get());
}
void ItemShop::unlockwithad() {
    UnlockFree(View());
}
void ItemShop::updateui() {
    UpdateUi(View());
}

}  // namespace garage
