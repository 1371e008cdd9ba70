/*
 * Runs the showroom as a carousel: Browse hides the car on show, moves `current` round the list
 * and shows the next car, and ShowCar tells the vehicle customization and the menu about it. Cars
 * and records are parallel lists matched by index. View packs the records, controls and current
 * index into a Shop for the shared shop functions; it is built afresh on each call, because it
 * holds raw pointers and the index of that moment.
 */
#include "game/garage/carselection.h"

#include "game/gamestate/menu_view.h"
#include "game/gamestate/prefs.h"
#include "game/garage/shop_rules.h"
#include "world/vehicle/customization.h"

engine::Ref<carselection> carselection::instance;

garage::Shop carselection::View() {
    garage::ShopScreen s;
    s.purchaseControls = {buyButton.get(), buyPanel.get()};
    s.priceLabels = {buyButton.get()};
    s.ownedControl = customizeButton.get();
    s.noCoins = noCoinsText.get();
    s.noVideo = noInternetText.get();
    s.hideAfterReward = adPanel.get();
    return {*this, garage::kShowroom, s, garage::Records(carRecords), current};
}

void carselection::Start() {
    if (!instance) instance = this;
    if (cars.size() != carRecords.size())
        engine().log().Warning("carselection: " + std::to_string(cars.size()) + " cars but " +
                               std::to_string(carRecords.size()) +
                               " car records; a car without one cannot be chosen");
    SetUpShop(cars.size());
    // Hiding the whole list first leaves one car visible at most, whatever the scene had switched
    // on.
    for (size_t i = 0; i < cars.size(); ++i) ShowCar(static_cast<int>(i), false);
    ShowCar(current, true);
    UpdateUi();
}

void carselection::ShowCar(int index, bool on) {
    // An index outside the list or an empty slot is skipped, so callers need not check.
    if (index < 0 || static_cast<size_t>(index) >= cars.size() || !cars[index]) return;
    engine::GameObject* car = cars[index].get();
    car->SetActive(on);
    if (!on) return;
    vehicle::CustomizationManager::Get(engine()).VehicleChanged(car);
    // The showroom's body colour previews act on the body of the car on show.
    auto* menu = engine().service<gamestate::MenuView>();
    auto* custom = car->GetComponentInChildren<vehicle::CarCustomization>(true);
    engine::Material* body =
        custom && custom->paintManager ? custom->paintManager->BodyMaterial() : nullptr;
    if (menu && body) menu->BodyShown(body);
}

void carselection::Browse(int step) {
    const int count = static_cast<int>(cars.size());
    if (count == 0) return;
    ShowCar(current, false);
    // Adding the count keeps the result from being negative: with 3 cars, stepping back from 0
    // gives (-1 + 3) % 3 = 2.
    current = ((current + step) % count + count) % count;
    engine().log().Info(std::to_string(current));
    ShowCar(current, true);
    const ShopRecord* r = garage::CurrentRecord(View());
    // A locked car is shown but not stored, so the saved choice stays as it was.
    if (r && r->isunlock) prefs::Set(engine(), keys::selectedcar, current);
    // Refreshed at once, locked or not, so the price never lags a frame behind the car.
    UpdateUi();
}

void carselection::Next() { Browse(1); }
void carselection::Previous() { Browse(-1); }
void carselection::HideNoInternetText() { garage::HideNotice(noInternetText.get()); }
