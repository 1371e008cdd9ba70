/*
 * Forwards each button operation to the shared shop rule, over a Shop that View() builds afresh
 * for the call.
 */
#include "game/garage/shop_controller.h"

namespace garage {

void ShopController::Choose(int index) {
    Shop shop = View();
    if (!CheckIndex(*this, index, shop.records.size())) return;
    current = index;
    // Needs a second View(), because the first one copied `current` before it changed.
    garage::Choose(View());
}

void ShopController::Buy() { garage::Buy(View()); }
void ShopController::HideNoCoinsText() { HideNotice(noCoinsText.get()); }
void ShopController::UnlockWithAd() { UnlockFree(View()); }
void ShopController::UpdateUi() { garage::UpdateUi(View()); }
void ShopController::WatchAdToUnlock() { WatchAdvert(View()); }

void ShopController::SetUpShop(size_t count) {
    Shop shop = View();
    current = SetUp(shop, count);
}

}  // namespace garage
