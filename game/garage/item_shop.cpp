/*
 * Gathers the controls of an item shop into the ShopScreen that the shared shop functions work on,
 * and hides the no-video notice.
 */
#include "game/garage/item_shop.h"

namespace garage {

ShopScreen ItemShop::Screen(engine::Button* firstLabel, engine::Button* secondLabel) const {
    ShopScreen s;
    s.purchaseControls = {priceButton.get()};
    s.priceLabels = {firstLabel, secondLabel};
    // The screen wants the button's game object, so an unset button has to become null here.
    s.ownedControl = saveButton ? &saveButton->gameObject() : nullptr;
    s.noCoins = noCoinsText.get();
    s.noVideo = noInternetText.get();
    s.hideAfterPurchase = buyAskPanel.get();
    s.hideAfterReward = buyAdPanel.get();
    return s;
}

void ItemShop::HideNoInternetText() { HideNotice(noInternetText.get()); }

}  // namespace garage
