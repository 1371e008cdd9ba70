#pragma once

#include <vector>

#include "game/garage/shop.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// The showroom: one car at a time, the locked ones for sale, the chosen one kept as "selectedcar".
class carselection : public engine::Component {
public:
    static engine::Ref<carselection> instance;

    std::vector<engine::Ref<engine::GameObject>> cars;
    int currentcar = 0;
    std::vector<::buycar> buycar;
    engine::Ref<engine::Button> buybutton;
    engine::Ref<engine::Button> buy_panel;
    engine::Ref<engine::GameObject> customizationbutn;
    engine::Ref<engine::Text> text;
    engine::Ref<engine::Text> textforenoughcoine;
    engine::Ref<engine::GameObject> adpanel;
    engine::Ref<engine::GameObject> buypanelforcoine;

    void Start() override;
    void Update() override { updateui(); }

    void right();
    void left();
    void unlock();
    void nocoinetextoff();
    void watchadtounloccar();
    void internettextoff();
    void unlockwithad();
    void updateui();

private:
    garage::Shop View();
    void Browse(int step);
    void ShowCar(int index, bool on);
};
