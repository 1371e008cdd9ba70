#pragma once

#include <vector>

#include "game/garage/shop_controller.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// Prices, sells and remembers spoilers; an owned one goes on the car and is saved with the paint.
class spoilerselection : public garage::ShopController {
public:
    std::vector<::buyspoiler> spoilers;
    engine::Ref<engine::Button> buyButton;
    engine::Ref<engine::Button> buyPanel;
    // Shown while the spoiler on show is owned.
    engine::Ref<engine::Button> customizeButton;

    void Start() override;
    // Straight into the gameplay scene, without the loading panel.
    void LoadGameplay();

private:
    garage::Shop View() override;
};
