#pragma once

#include <vector>

#include "game/garage/shop_controller.h"
#include "game/garage/shop_record.h"
#include "core/components.h"

// The showroom: one car at a time, the locked ones for sale, the chosen one kept as "selectedcar".
class carselection : public garage::ShopController {
public:
    static engine::Ref<carselection> instance;

    std::vector<engine::Ref<engine::GameObject>> cars;
    std::vector<::buycar> carRecords;
    engine::Ref<engine::Button> buyButton;
    engine::Ref<engine::Button> buyPanel;
    // Shown while the car on show is owned.
    engine::Ref<engine::GameObject> customizeButton;
    engine::Ref<engine::Text> noInternetText;
    engine::Ref<engine::GameObject> adPanel;
    engine::Ref<engine::GameObject> buyForCoinsPanel;

    void Start() override;

    void Next();
    void Previous();
    void HideNoInternetText();

private:
    garage::Shop View() override;
    void Browse(int step);
    void ShowCar(int index, bool on);
};
