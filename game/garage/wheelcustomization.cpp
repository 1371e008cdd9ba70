#include "game/garage/wheelcustomization.h"

#include <algorithm>

#include "game/gamestate/prefs.h"

engine::Ref<wheelcustomization> wheelcustomization::instance;

namespace {
// What both plates read on a car whose plate text was never entered.
const char* const kDefaultPlate = "PLAYER NAME";

void SetText(const engine::Ref<engine::TextMesh>& mesh, const std::string& text) {
    if (mesh) mesh->text = text;
}
}  // namespace

void wheelcustomization::Start() {
    if (!instance) instance = this;
    // Showing the car has loaded it already; loading again would drop a rim tried since.
    if (!loadedOnShow_) LoadLoadout();
}

void wheelcustomization::OnEnable() {
    instance = this;
    LoadLoadout();
    loadedOnShow_ = true;
}

void wheelcustomization::ShowRim(int index) {
    size_t designs = FL_rim.size();
    for (auto* list : {&FR_rim, &RL_rim, &RR_rim}) designs = std::min(designs, list->size());
    // A car without rims has nothing to show or warn about.
    if (designs > 0 && (index < 0 || static_cast<size_t>(index) >= designs)) {
        engine().log().Warning("wheelcustomization on " + gameObject().Path() + ": rim " +
                               std::to_string(index) + " is not in the rim lists; showing rim 0");
        index = 0;
    }
    currentrim = index;
    for (auto* list : {&FL_rim, &FR_rim, &RL_rim, &RR_rim}) {
        for (auto& rim : *list)
            if (rim) rim->SetActive(false);
        if (index >= 0 && static_cast<size_t>(index) < list->size() && (*list)[index])
            (*list)[index]->SetActive(true);
    }
}

void wheelcustomization::currentrimm() {
    ShowRim(prefs::Get(engine(), keys::rim));
}

void wheelcustomization::SaveLoadoutrim() {
    customizationsave.currentwheelindex = prefs::Get(engine(), keys::rim);
    Write();
}

void wheelcustomization::LoadLoadout() {
    customizationsave = ::customizationsave{};
    engine::SaveStore& store = engine().store();
    if (store.HasKey(carnameforsavedata) &&
        !garage::FromJson(store.GetString(carnameforsavedata), customizationsave))
        // The stored text stays as it is until the player saves this car again.
        engine().log().Warning("wheelcustomization on " + gameObject().Path() +
                               ": the loadout under \"" + carnameforsavedata +
                               "\" is not a loadout record; using a fresh one");
    ShowRim(customizationsave.currentwheelindex);
    // The record follows what is on show, so the next save does not keep a rim that is not there.
    customizationsave.currentwheelindex = currentrim;
    SetText(mirrortext, customizationsave.hasmirrortext ? customizationsave.mirrortextsave : "");
    const std::string& plate = customizationsave.hasplatetext ? customizationsave.noplatetextsave
                                                              : std::string(kDefaultPlate);
    SetText(frontnoplatetext, plate);
    SetText(backniolatetext, plate);
}

void wheelcustomization::mirrortextsave() {
    customizationsave.mirrortextsave = prefs::Get(engine(), keys::mirrortext);
    customizationsave.hasmirrortext = true;
    Write();
}

void wheelcustomization::noplatetextsave() {
    customizationsave.noplatetextsave = prefs::Get(engine(), keys::noplatetext);
    customizationsave.hasplatetext = true;
    Write();
}

void wheelcustomization::Write() {
    if (carnameforsavedata.empty()) {
        engine().log().Warning("wheelcustomization on " + gameObject().Path() +
                               ": no carnameforsavedata; the loadout is not saved");
        return;
    }
    engine().store().SetString(carnameforsavedata, garage::ToJson(customizationsave));
}
