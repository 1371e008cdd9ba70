#pragma once

#include <vector>

#include "game/garage/shop.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// Prices, sells and remembers spoilers; an owned one goes on the car and is saved with the paint.
class spoilerselection : public engine::Component {
public:
    std::vector<::buyspoiler> buyspoiler;
    int currentitem = 0;
    engine::Ref<engine::Button> buybutton;
    engine::Ref<engine::Button> buypanel;
    engine::Ref<engine::Button> customization;
    // The shortfall notice, as in the other shops.
    engine::Ref<engine::Text> textforenoughcoine;

    void Start() override;
    void Update() override { updateui(); }

    void item(int index);
    void unlock();
    void nocoinetextoff();
    void unlockwithad();
    void updateui();
    // Straight into the gameplay scene, without the loading panel.
    void load();

private:
    garage::Shop View();
};
