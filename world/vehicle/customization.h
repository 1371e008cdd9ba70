#pragma once

#include <string>
#include <vector>

#include "core/components.h"

namespace engine {
class Registry;
}

namespace vehicle {

// A car's saved look and upgrades, stored as JSON text under the car's save name.
struct CustomizationLoadout {
    // The default paint (alpha 0) means no paint was ever chosen.
    engine::Color paint{1, 1, 1, 0};
    int spoiler = -1;
    int siren = -1;
    int wheel = -1;
    int engineLevel = 0;
    int handlingLevel = 0;
    int brakeLevel = 0;
};

// The loadout as compact JSON text, members in their fixed order.
std::string LoadoutToJson(const CustomizationLoadout& loadout);
// Any member order, missing members default; false (out untouched) for text that is no loadout.
bool LoadoutFromJson(const std::string& text, CustomizationLoadout& out);

// Colours every painted part of the body.
class PaintManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::MeshRenderer>> bodyParts;

    // Shows the colour on the body and records it in the loadout.
    void Paint(CustomizationLoadout& loadout, const engine::Color& colour);
    // Repaints the body from the loadout, unless it holds the default (no paint chosen).
    void Apply(const CustomizationLoadout& loadout);
    // The material of the first body part: what the showroom's colour previews change.
    engine::Material* BodyMaterial() const;
};

// Shows the package wheel set the loadout names; -1 leaves the car's own wheels alone.
class WheelManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> wheelSets;
    void Apply(const CustomizationLoadout& loadout);
};

// Turns the upgrade levels into the factors the driving reads.
class UpgradeManager : public engine::Component {
public:
    float engineStep = 0.1f;
    float handlingStep = 0.1f;
    float brakeStep = 0.1f;
    float enginePower = 1;
    float handling = 1;
    float braking = 1;
    void Apply(const CustomizationLoadout& loadout);
};

// Shows the spoiler the loadout names (-1 or an empty slot: none), painted with the body or not.
class SpoilerManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> spoilers;
    std::vector<engine::Ref<engine::MeshRenderer>> paintedParts;
    bool paintWithBody = true;

    void Paint(const engine::Color& colour);
    void Apply(const CustomizationLoadout& loadout);
};

// Shows the siren the loadout names; -1 none.
class SirenManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> sirens;
    void Apply(const CustomizationLoadout& loadout);
};

// One car's customization: its saved loadout and the managers that put it on the car.
class CarCustomization : public engine::Component {
public:
    // The store key of this car's loadout; one per car model, shared by every scene's copy.
    std::string saveName;
    // Load the saved loadout whenever the car is shown; clear: keep the one in memory.
    bool autoLoad = true;
    CustomizationLoadout loadout;
    engine::Ref<PaintManager> paintManager;
    engine::Ref<WheelManager> wheelManager;
    engine::Ref<UpgradeManager> upgradeManager;
    engine::Ref<SpoilerManager> spoilerManager;
    engine::Ref<SirenManager> sirenManager;

    // Showing the car runs the start-up sequence.
    void OnEnable() override { LoadAndApply(); }

    // A fresh loadout, replaced by the saved one when the save name is in the store.
    void Load();
    // Each manager the car has applies its part: paint, wheels, upgrades, spoiler, siren.
    void Apply();
    // The start-up sequence: load when the load flag is set, then apply.
    void LoadAndApply();
    // Writes the whole loadout under the save name.
    void Save();
    // Writes only the loadout's spoiler into the saved record, leaving the rest of it as saved
    // (a paint being tried stays unsaved).
    void SaveSpoiler();
};

// The customization of the player's car; whoever shows that car reports it through VehicleChanged.
class CustomizationManager : public engine::Component {
public:
    static engine::Ref<CustomizationManager> instance;

    engine::Ref<CarCustomization> current;

    // The live manager: the registered one, else one in the scene, else a new one.
    static CustomizationManager& Get(engine::Engine& engine);

    void Awake() override;
    // The player's car is now `car` (its customization is on it or below it); null for none.
    void VehicleChanged(engine::GameObject* car);

    void Paint(const engine::Color& colour);
    // Fits spoiler `index` of the current car's list (saved with the paint).
    void SetSpoiler(int index);
    // Fits spoiler `index` and keeps it: a bought or chosen spoiler stays when the screen is left.
    void FitSpoiler(int index);
    // Keeps the current car's whole loadout, the paint on show included (`Paintsave`).
    void SavePaint();
    // Puts the current car's saved loadout back on it, dropping a paint only tried (`checkforsavepaint`).
    void RestoreSavedPaint();
};

// Registers the loadout record and every customization type.
void register_customization_types(engine::Registry& registry);

}  // namespace vehicle
