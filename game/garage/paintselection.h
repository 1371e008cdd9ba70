#pragma once

#include <vector>

#include "game/garage/item_shop.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// Prices, sells and remembers paint items; the main menu's buttons put the colour on the car.
class paintselection : public garage::ItemShop {
public:
    static engine::Ref<paintselection> instance;

    std::vector<buyspoiler> paintbuy;
    engine::Ref<engine::Button> buybutoon;

    void Start() override;

    void item(int index);
    void watchadtounlocpaint();
    // Straight into the gameplay scene, without the loading panel.
    void load();

private:
    garage::Shop View() override;
};
