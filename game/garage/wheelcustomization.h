#pragma once

#include <string>
#include <vector>

#include "game/garage/customizationsave.h"
#include "core/components.h"

// Loads, shows and saves a car's rim and texts; the car shown last owns `instance`.
class wheelcustomization : public engine::Component {
public:
    static engine::Ref<wheelcustomization> instance;

    std::string saveName;
    ::customizationsave loadout;
    engine::Ref<engine::TextMesh> mirrorText;
    engine::Ref<engine::TextMesh> frontPlateText;
    engine::Ref<engine::TextMesh> backPlateText;
    std::vector<engine::Ref<engine::GameObject>> frontLeftRims;
    std::vector<engine::Ref<engine::GameObject>> frontRightRims;
    std::vector<engine::Ref<engine::GameObject>> rearLeftRims;
    std::vector<engine::Ref<engine::GameObject>> rearRightRims;
    int rimOnShow = 0;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override { loadedOnShow_ = false; }

    // Shows the rim chosen last ("rim"); saves nothing.
    void ShowChosenRim();
    void SaveRim();
    // Replaces the record in memory by the saved one (or a fresh one) and shows it.
    void LoadLoadout();
    void SaveMirrorText();
    void SavePlateText();

private:
    void ShowRim(int index);
    void Write();
    bool loadedOnShow_ = false;
};
