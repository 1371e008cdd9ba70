#pragma once

#include <vector>

#include "garage/shop.h"
#include "garage/shop_record.h"
#include "platform/engine/components.h"

// Prices, sells and remembers paint items; the main menu's buttons put the colour on the car.
class paintselection : public engine::Component {
public:
    static engine::Ref<paintselection> instance;

    std::vector<buyspoiler> paintbuy;
    int currentitem = 0;
    engine::Ref<engine::Button> pricebutton;
    engine::Ref<engine::Button> buybutoon;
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
    void watchadtounlocpaint();
    void internettextoff();
    void unlockwithad();
    void updateui();
    // Straight into the gameplay scene, without the loading panel.
    void load();

private:
    garage::Shop View();
};
