/*
 * Declares the wheel shop component, whose operations act on the item at currentitem and whose
 * Update redraws the shop through updateui.
 */
#pragma once

#include <vector>

#include "garage/shop.h"
#include "garage/shop_record.h"
#include "platform/engine/components.h"

// Prices, sells and remembers wheel items; the main menu's rim buttons fit the rim itself.
class wheelselection : public engine::Component {
public:
    static engine::Ref<wheelselection> instance;

    // The leading :: is needed because the member has the same name as its record type.
    std::vector<::buywheel> buywheel;
    // Index into buywheel; item() changes it only after CheckIndex accepts the new value.
    int currentitem = 0;
    engine::Ref<engine::Button> pricebutton;
    engine::Ref<engine::Button> buybutton;
    engine::Ref<engine::Text> text;
    engine::Ref<engine::Text> textforenoughcoine;
    engine::Ref<engine::GameObject> buyaskpanel;
    engine::Ref<engine::GameObject> buyadpanel;
    engine::Ref<engine::Button> customizationsave;

    void Start() override;
    void Update() override { updateui(); }

    void item(int index);
    void unlock();
    void nocoinetextoff();
    void watchadtounlocwheel();
    void internettextoff();
    void unlockwithad();
    void updateui();

private:
    garage::Shop View();
};
