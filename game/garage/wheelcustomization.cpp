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
    size_t designs = frontLeftRims.size();
    for (auto* list : {&frontRightRims, &rearLeftRims, &rearRightRims}) designs = std::min(designs, list->size());
    // A car without rims has nothing to show or warn about.
    if (designs > 0 && (index < 0 || static_cast<size_t>(index) >= designs)) {
        engine().log().Warning("wheelcustomization on " + gameObject().Path() + ": rim " +
                               std::to_string(index) + " is not in the rim lists; showing rim 0");
        index = 0;
    }
    rimOnShow = index;
    for (auto* list : {&frontLeftRims, &frontRightRims, &rearLeftRims, &rearRightRims}) {
        for (auto& rim : *list)
            if (rim) rim->SetActive(false);
        if (index >= 0 && static_cast<size_t>(index) < list->size() && (*list)[index])
            (*list)[index]->SetActive(true);
    }
}

void wheelcustomization::ShowChosenRim() {
    ShowRim(prefs::Get(engine(), keys::rim));
}

void wheelcustomization::SaveRim() {
    loadout.wheel = prefs::Get(engine(), keys::rim);
    Write();
}

void wheelcustomization::LoadLoadout() {
    loadout = ::customizationsave{};
    engine::SaveStore& store = engine().store();
    if (store.HasKey(saveName) &&
        !garage::FromJson(store.GetString(saveName), loadout))
        // The stored text stays as it is until the player saves this car again.
        engine().log().Warning("wheelcustomization on " + gameObject().Path() +
                               ": the loadout under \"" + saveName +
                               "\" is not a loadout record; using a fresh one");
    ShowRim(loadout.wheel);
    // The record follows what is on show, so the next save does not keep a rim that is not there.
    loadout.wheel = rimOnShow;
    SetText(mirrorText, loadout.hasMirrorText ? loadout.mirrorText : "");
    const std::string& plate = loadout.hasPlateText ? loadout.plateText
                                                              : std::string(kDefaultPlate);
    SetText(frontPlateText, plate);
    SetText(backPlateText, plate);
}

void wheelcustomization::SaveMirrorText() {
    loadout.mirrorText = prefs::Get(engine(), keys::mirrortext);
    loadout.hasMirrorText = true;
    Write();
}

void wheelcustomization::SavePlateText() {
    loadout.plateText = prefs::Get(engine(), keys::noplatetext);
    loadout.hasPlateText = true;
    Write();
}

void wheelcustomization::Write() {
    if (saveName.empty()) {
        engine().log().Warning("wheelcustomization on " + gameObject().Path() +
                               ": no carnameforsavedata; the loadout is not saved");
        return;
    }
    engine().store().SetString(saveName, garage::ToJson(loadout));
}
