#include "game/garage/carselection.h"

#include "game/gamestate/menu_view.h"
#include "game/gamestate/prefs.h"
#include "game/garage/shop_rules.h"
#include "world/vehicle/customization.h"

engine::Ref<carselection> carselection::instance;

garage::Shop carselection::View() {
    garage::ShopScreen s;
    s.purchaseControls = {buybutton.get(), buy_panel.get()};
    s.priceLabels = {buybutton.get()};
    s.ownedControl = customizationbutn.get();
    s.noCoins = textforenoughcoine.get();
    s.noVideo = text.get();
    s.hideAfterReward = adpanel.get();
    return {*this, garage::kShowroom, s, garage::Records(buycar), currentcar};
}

void carselection::Start() {
    if (!instance) instance = this;
    if (cars.size() != buycar.size())
        engine().log().Warning("carselection: " + std::to_string(cars.size()) + " cars but " +
                               std::to_string(buycar.size()) +
                               " car records; a car without one cannot be chosen");
    garage::Shop shop = View();
    currentcar = garage::SetUp(shop, cars.size());
    for (size_t i = 0; i < cars.size(); ++i) ShowCar(static_cast<int>(i), false);
    ShowCar(currentcar, true);
    updateui();
}

void carselection::ShowCar(int index, bool on) {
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
    ShowCar(currentcar, false);
    currentcar = ((currentcar + step) % count + count) % count;
    engine().log().Info(std::to_string(currentcar));
    ShowCar(currentcar, true);
    const ShopRecord* r = garage::CurrentRecord(View());
    if (r && r->isunlock) prefs::Set(engine(), keys::selectedcar, currentcar);
    // Refreshed at once, locked or not, so the price never lags a frame behind the car.
    updateui();
}

void carselection::right() {
    Browse(1);
}
void carselection::left() {
    Browse(-1);
}
void carselection::unlock() {
    garage::Buy(View());
}
void carselection::nocoinetextoff() {
    garage::HideNotice(textforenoughcoine.get());
}
void carselection::watchadtounloccar() {
    garage::WatchAdvert(View());
}
void carselection::internettextoff() {
    garage::HideNotice(text.get());
}
void carselection::unlockwithad() {
    garage::UnlockFree(View());
}
void carselection::updateui() {
    garage::UpdateUi(View());
}
