/*
 * Describes the spoiler shop to the shared purchase rule, which does the selling.
 */
#include "game/garage/spoilerselection.h"

#include "game/garage/shop_rules.h"
#include "core/engine.h"

garage::Shop spoilerselection::View() {
    garage::ShopScreen s;
    // One button both buys and shows the price; the second entry of each array stays null, a
    // missing control.
    s.purchaseControls = {buyButton.get()};
    s.priceLabels = {buyButton.get()};
    s.ownedControl = customizeButton ? &customizeButton->gameObject() : nullptr;
    s.noCoins = noCoinsText.get();
    return {*this, garage::kSpoilerShop, s, garage::Records(spoilers), current};
}

void spoilerselection::Start() { SetUpShop(spoilers.size()); }

void spoilerselection::LoadGameplay() { engine().LoadScene("gameplay"); }
