#pragma once

#include <vector>

#include "game/garage/item_shop.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// Prices, sells and remembers paint items; the main menu's buttons put the colour on the car.
class paintselection : public garage::ItemShop {
public:
    static engine::Ref<paintselection> instance;

    std::vector<buyspoiler> paints;
    // The purchase control; its first text child shows the price label too.
    engine::Ref<engine::Button> buyButton;

    void Start() override;

    // Straight into the gameplay scene, without the loading panel.
    void LoadGameplay();

private:
    garage::Shop View() override;
};
