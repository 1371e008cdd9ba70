#pragma once

#include "game/garage/shop.h"
#include "core/components.h"

namespace garage {

// What every garage shop's controller does the same way over its own records and screen: the
// current item, choosing one, buying it, unlocking it by an advertisement, the price or owned
// state every frame, the shortfall notice. Each shop says only how it looks (View()).
class ShopController : public engine::Component {
public:
    // The item on show (`currentitem`, the showroom's `currentcar`).
    int current = 0;
    // The shortfall notice (`textforenoughcoine`).
    engine::Ref<engine::Text> noCoinsText;

    void Update() override { UpdateUi(); }

    // The operations the shop's buttons call (`item`, `unlock`, `nocoinetextoff`, `unlockwithad`,
    // `updateui`, and each shop's `watchadtounloc…`).
    void Choose(int index);
    void Buy();
    void HideNoCoinsText();
    void UnlockWithAd();
    void UpdateUi();
    // Asks for a rewarded video that unlocks the item on show.
    void WatchAdToUnlock();

protected:
    // The shop as the purchase rule sees it, built from the controller's fields.
    virtual Shop View() = 0;
    // Reads what is owned and the stored current item, for a shop of `count` items.
    void SetUpShop(size_t count);
};

}  // namespace garage
