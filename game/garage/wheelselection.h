#pragma once

#include <vector>

#include "game/garage/item_shop.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// Prices, sells and remembers wheel items; the main menu's rim buttons fit the rim itself.
class wheelselection : public garage::ItemShop {
public:
    static engine::Ref<wheelselection> instance;

    std::vector<::buywheel> wheels;
    engine::Ref<engine::Button> buyButton;

    void Start() override;

private:
    garage::Shop View() override;
};
