#pragma once

#include "game/garage/shop.h"
#include "core/components.h"

namespace garage {

// The paint and wheel shops: the same screen, notices and purchase steps over their own item
// lists. Each names its list, its second price label and its advertisement operation.
class ItemShop : public engine::Component {
public:
    int currentitem = 0;
    engine::Ref<engine::Button> pricebutton;
    engine::Ref<engine::Text> text;
    engine::Ref<engine::Text> textforenoughcoine;
    engine::Ref<engine::GameObject> buyaskpanel;
    engine::Ref<engine::GameObject> buyadpanel;
    engine::Ref<engine::Button> customizationsave;

    void Update() override { updateui(); }

    void unlock();
    void nocoinetextoff();
    void internettextoff();
    void unlockwithad();
    void updateui();

protected:
    // The shop's screen: these controls, with the two price labels in the shop's order.
    ShopScreen Screen(engine::Button* firstLabel, engine::Button* secondLabel) const;
    virtual Shop View() = 0;
};

}  // namespace garage
