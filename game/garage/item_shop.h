#pragma once

#include "game/garage/shop_controller.h"
#include "core/components.h"

namespace garage {

// The paint and wheel shops: the same screen, notices and purchase steps over their own item
// lists. Each names its list, its second price label and its advertisement operation.
class ItemShop : public ShopController {
public:
    engine::Ref<engine::Button> priceButton;
    engine::Ref<engine::Text> noInternetText;
    engine::Ref<engine::GameObject> buyAskPanel;
    engine::Ref<engine::GameObject> buyAdPanel;
    // Shown while the item on show is owned: saves it to the car.
    engine::Ref<engine::Button> saveButton;

    void HideNoInternetText();

protected:
    // The shop's screen: these controls, with the two price labels in the shop's order.
    ShopScreen Screen(engine::Button* firstLabel, engine::Button* secondLabel) const;
};

}  // namespace garage
