#pragma once

#include <string>
#include <vector>

#include "game/garage/customizationsave.h"
#include "core/components.h"

// Loads, shows and saves a car's rim and texts; the car shown last owns `instance`.
class wheelcustomization : public engine::Component {
public:
    static engine::Ref<wheelcustomization> instance;

    std::string carnameforsavedata;
    ::customizationsave customizationsave;
    engine::Ref<engine::TextMesh> mirrortext;
    engine::Ref<engine::TextMesh> frontnoplatetext;
    engine::Ref<engine::TextMesh> backniolatetext;
    std::vector<engine::Ref<engine::GameObject>> FL_rim;
    std::vector<engine::Ref<engine::GameObject>> FR_rim;
    std::vector<engine::Ref<engine::GameObject>> RL_rim;
    std::vector<engine::Ref<engine::GameObject>> RR_rim;
    int currentrim = 0;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override { loadedOnShow_ = false; }

    // Shows the rim chosen last ("rim"); saves nothing.
    void currentrimm();
    void SaveLoadoutrim();
    // Replaces the record in memory by the saved one (or a fresh one) and shows it.
    void LoadLoadout();
    void mirrortextsave();
    void noplatetextsave();

private:
    void ShowRim(int index);
    void Write();
    bool loadedOnShow_ = false;
};
