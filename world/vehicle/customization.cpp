/*
 * Keeps a car's chosen look and upgrade levels as a loadout, turns it to and from JSON text in the
 * save store, and puts it on the car. CarCustomization loads the record and hands the same loadout
 * to whichever managers it has; these recolour renderers, switch objects on and off or work out
 * driving factors. CustomizationManager passes edits to the current car, so VehicleChanged must
 * name a car before they have any effect. Edits change the loadout in memory first and reach the
 * store only through Save or SaveSpoiler. Loading starts from defaults, and text that fails to
 * parse leaves those in place.
 */
#include "world/vehicle/customization.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/engine.h"
#include "core/json_text.h"
#include "core/registry.h"

namespace vehicle {

using nlohmann::ordered_json;

namespace {

// Must equal the default paint of CustomizationLoadout, since both Apply methods that paint
// compare against it. If the two differed, a fresh loadout would recolour the car instead of
// leaving its own colours.
const engine::Color kNoPaint{1, 1, 1, 0};

// The shortest decimal that reads back as the same float, so 0.8 is written 0.8, not
// 0.800000011920929.
double Shortest(float f) {
    char buf[32];
    // Nine significant digits are enough to tell any two floats apart, so the loop finds a match
    // for every finite value. For 0.8f the first pass already prints "0.8", which reads back as
    // the same float, and the double 0.8 is returned.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
    }
    return static_cast<double>(f);
}

// A colour channel lies in 0..1; anything else (infinite, not a number, a scene's 1e39) is
// brought into it, so every loadout written is one that reads back. Not a number reads as 0.
float Channel(double v) {
    // Written as a negated comparison because not a number fails every comparison, so it lands
    // here together with the negatives.
    if (!(v >= 0)) return 0;
    // The upper limit is tested while the value is still a double; 1e39 becomes 1 without ever
    // being converted to a float, whose range it exceeds.
    return v > 1 ? 1.0f : static_cast<float>(v);
}

engine::Color Clamped(const engine::Color& c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

void to_json(ordered_json& j, const engine::Color& colour) {
    const engine::Color c = Clamped(colour);
    // An ordered_json object keeps its members in the order they are added, so these assignments
    // fix the order in the text.
    j = ordered_json::object();
    j["r"] = Shortest(c.r);
    j["g"] = Shortest(c.g);
    j["b"] = Shortest(c.b);
    j["a"] = Shortest(c.a);
}

void to_json(ordered_json& j, const CustomizationLoadout& l) {
    ordered_json paint;
    // Called by name because the library's own lookup for engine::Color does not search this
    // unnamed namespace.
    to_json(paint, l.paint);
    j = ordered_json::object();
    j["paint"] = paint;
    j["spoiler"] = l.spoiler;
    j["siren"] = l.siren;
    j["wheel"] = l.wheel;
    j["engineLevel"] = l.engineLevel;
    j["handlingLevel"] = l.handlingLevel;
    j["brakeLevel"] = l.brakeLevel;
}

// A member that is there must have the member's type; a missing one keeps the value.
bool ReadInt(const ordered_json& j, const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    // Refuses fractions as well as other types: 2.0 is stored as a floating-point number and
    // fails, while 2 passes.
    if (!it->is_number_integer()) return false;
    long long v = it->get<long long>();
    // The range is checked at the wider type before narrowing, so 3000000000 is refused rather
    // than turned into some other index.
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ReadChannel(const ordered_json& j, const char* key, float& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number()) return false;
    out = Channel(it->get<double>());
    return true;
}

// Fills the loadout as it goes, so a refusal can leave it half changed: with a good paint and a
// text spoiler, the paint is already written when false comes back. Callers should pass a scratch
// loadout, as LoadoutFromJson does. Members with unknown names are ignored.
bool from_json_checked(const ordered_json& j, CustomizationLoadout& l) {
    if (!j.is_object()) return false;
    if (auto it = j.find("paint"); it != j.end()) {
        if (!it->is_object()) return false;
        if (!ReadChannel(*it, "r", l.paint.r) || !ReadChannel(*it, "g", l.paint.g) ||
            !ReadChannel(*it, "b", l.paint.b) || !ReadChannel(*it, "a", l.paint.a))
            return false;
    }
    return ReadInt(j, "spoiler", l.spoiler) && ReadInt(j, "siren", l.siren) &&
           ReadInt(j, "wheel", l.wheel) && ReadInt(j, "engineLevel", l.engineLevel) &&
           ReadInt(j, "handlingLevel", l.handlingLevel) && ReadInt(j, "brakeLevel", l.brakeLevel);
}

void PaintParts(const std::vector<engine::Ref<engine::MeshRenderer>>& parts,
                const engine::Color& colour) {
    for (auto& part : parts) {
        if (!part) continue;
        // A part with a material is coloured through it, so anything else sharing that material
        // changes colour too; the renderer's own colour is used only when there is none.
        if (part->material)
            part->material->color = colour;
        else
            part->color = colour;
    }
}

// Shows item `index` of `items` alone; -1 shows none. Answers false for an index outside.
bool ShowOnly(const std::vector<engine::Ref<engine::GameObject>>& items, int index) {
    // Everything is hidden before the index is looked at, so an index outside the list also ends
    // with nothing shown.
    for (auto& item : items)
        if (item) item->SetActive(false);
    if (index == -1) return true;
    if (index < 0 || index >= static_cast<int>(items.size())) return false;
    // An empty slot is a valid choice that shows nothing, and still counts as success.
    if (items[index]) items[index]->SetActive(true);
    return true;
}

void WarnOutside(engine::Component& c, const char* what, int index) {
    c.engine().log().Warning(std::string(c.TypeName()) + " on " + c.gameObject().Path() + ": " +
                             what + " " + std::to_string(index) +
                             " is not in its list; none shown");
}

}  // namespace

std::string LoadoutToJson(const CustomizationLoadout& loadout) {
    ordered_json j;
    to_json(j, loadout);
    return j.dump();
}

bool LoadoutFromJson(const std::string& text, CustomizationLoadout& out) {
    // Depth is checked on the raw text, before the parser builds anything from it.
    if (!engine::JsonTooDeep(text).empty()) return false;
    // The last argument turns exceptions off; malformed or empty text gives a discarded value,
    // tested next.
    ordered_json j = ordered_json::parse(text, nullptr, false);
    if (j.is_discarded()) return false;
    // Reading into a local keeps the caller's loadout untouched on failure and gives missing
    // members their defaults.
    CustomizationLoadout read;
    if (!from_json_checked(j, read)) return false;
    out = read;
    return true;
}

// ---- managers ----

void PaintManager::Paint(CustomizationLoadout& loadout, const engine::Color& colour) {
    // Body and loadout get the same clamped colour, so what is shown matches what a later save
    // writes.
    PaintParts(bodyParts, Clamped(colour));
    loadout.paint = Clamped(colour);
}

void PaintManager::Apply(const CustomizationLoadout& loadout) {
    // Returns without touching the parts, which keep whatever colour they are showing.
    if (loadout.paint == kNoPaint) return;
    PaintParts(bodyParts, loadout.paint);
}

engine::Material* PaintManager::BodyMaterial() const {
    for (auto& part : bodyParts)
        if (part && part->material) return part->material.get();
    return nullptr;
}

void WheelManager::Apply(const CustomizationLoadout& loadout) {
    // Must come before ShowOnly, which would take -1 as an order to hide every set in the list.
    if (loadout.wheel == -1) return;
    if (!ShowOnly(wheelSets, loadout.wheel)) WarnOutside(*this, "wheel set", loadout.wheel);
}

void UpgradeManager::Apply(const CustomizationLoadout& loadout) {
    // Each factor is worked out afresh from 1, so applying twice does not compound: level 3 with a
    // step of 0.1 gives 1.3 every time.
    enginePower = 1 + engineStep * static_cast<float>(loadout.engineLevel);
    handling = 1 + handlingStep * static_cast<float>(loadout.handlingLevel);
    braking = 1 + brakeStep * static_cast<float>(loadout.brakeLevel);
}

void SpoilerManager::Paint(const engine::Color& colour) {
    PaintParts(paintedParts, colour);
}

void SpoilerManager::Apply(const CustomizationLoadout& loadout) {
    // Here -1 goes through to ShowOnly, which hides the whole list.
    if (!ShowOnly(spoilers, loadout.spoiler)) WarnOutside(*this, "spoiler", loadout.spoiler);
    if (paintWithBody && !(loadout.paint == kNoPaint)) Paint(loadout.paint);
}

void SirenManager::Apply(const CustomizationLoadout& loadout) {
    if (!ShowOnly(sirens, loadout.siren)) WarnOutside(*this, "siren", loadout.siren);
}

// ---- the car ----

void CarCustomization::Load() {
    // Resetting first means an empty save name, an absent key or unreadable text all end with the
    // defaults, not the previous loadout.
    loadout = CustomizationLoadout{};
    engine::SaveStore& store = engine().store();
    if (saveName.empty() || !store.HasKey(saveName)) return;
    if (!LoadoutFromJson(store.GetString(saveName), loadout))
        // The stored text stays as it is until the player saves this car again.
        engine().log().Warning("CarCustomization on " + gameObject().Path() +
                               ": the loadout under \"" + saveName +
                               "\" is not a loadout record; using a fresh one");
}

void CarCustomization::Apply() {
    if (paintManager) paintManager->Apply(loadout);
    if (wheelManager) wheelManager->Apply(loadout);
    if (upgradeManager) upgradeManager->Apply(loadout);
    if (spoilerManager) spoilerManager->Apply(loadout);
    if (sirenManager) sirenManager->Apply(loadout);
}

void CarCustomization::LoadAndApply() {
    // With autoLoad set, this replaces the loadout in memory, so changes not yet saved are lost
    // whenever the car is enabled again.
    if (autoLoad) Load();
    Apply();
}

void CarCustomization::Save() {
    if (saveName.empty()) {
        engine().log().Warning("CarCustomization on " + gameObject().Path() +
                               ": no save name; not saved");
        return;
    }
    engine().store().SetString(saveName, LoadoutToJson(loadout));
}

void CarCustomization::SaveSpoiler() {
    if (saveName.empty()) return;
    CustomizationLoadout saved;
    engine::SaveStore& store = engine().store();
    // A stored text that is no loadout is replaced, as saving this car would.
    if (store.HasKey(saveName)) LoadoutFromJson(store.GetString(saveName), saved);
    // Only this member is carried over: with red saved, blue being tried and spoiler 2 chosen, the
    // store ends up with red and spoiler 2.
    saved.spoiler = loadout.spoiler;
    store.SetString(saveName, LoadoutToJson(saved));
}

// ---- the manager ----

engine::Ref<CustomizationManager> CustomizationManager::instance;

CustomizationManager& CustomizationManager::Get(engine::Engine& engine) {
    if (CustomizationManager* live = instance.get()) return *live;
    if (auto* found = engine.FindFirst<CustomizationManager>(true)) {
        instance = found;
        return *found;
    }
    engine::GameObject* holder = engine.CreateObject("CustomizationManager");
    auto* made = holder->AddComponent<CustomizationManager>();
    // Set here directly, so the result does not depend on when the new component's Awake runs.
    instance = made;
    return *made;
}

void CustomizationManager::Awake() {
    // The first manager to register stays; a later one does not displace it.
    if (!instance) instance = this;
}

void CustomizationManager::VehicleChanged(engine::GameObject* car) {
    if (!car) {
        current.reset();
        return;
    }
    CarCustomization* c = car->GetComponent<CarCustomization>();
    // The car's own object takes precedence over its children. If neither has a customization,
    // current becomes null and the edit methods do nothing.
    if (!c) c = car->GetComponentInChildren<CarCustomization>(true);
    current = c;
}

void CustomizationManager::Paint(const engine::Color& colour) {
    CarCustomization* car = current.get();
    if (!car) return;
    // The loadout records the colour through the paint manager; nothing is stored until SavePaint.
    if (car->paintManager) car->paintManager->Paint(car->loadout, colour);
    if (car->spoilerManager && car->spoilerManager->paintWithBody)
        car->spoilerManager->Paint(colour);
}

void CustomizationManager::SetSpoiler(int index) {
    CarCustomization* car = current.get();
    if (!car) return;
    // The loadout is updated first because Apply reads the index from it; Apply also repaints the
    // spoiler parts from the loadout's paint.
    car->loadout.spoiler = index;
    if (car->spoilerManager) car->spoilerManager->Apply(car->loadout);
}

void CustomizationManager::FitSpoiler(int index) {
    SetSpoiler(index);
    // Runs after SetSpoiler because SaveSpoiler copies the index out of the car's loadout.
    if (CarCustomization* car = current.get()) car->SaveSpoiler();
}

void CustomizationManager::SavePaint() {
    if (CarCustomization* car = current.get()) car->Save();
}

void CustomizationManager::RestoreSavedPaint() {
    if (CarCustomization* car = current.get()) car->LoadAndApply();
}

// ---- registration ----

void register_customization_types(engine::Registry& r) {
    using L = CustomizationLoadout;
    // The record first: the car's field that holds it looks it up while registering.
    r.record<L>("CustomizationLoadout")
        .field("paint", &L::paint)
        .field("spoiler", &L::spoiler)
        .field("siren", &L::siren)
        .field("wheel", &L::wheel)
        .field("engineLevel", &L::engineLevel)
        .field("handlingLevel", &L::handlingLevel)
        .field("brakeLevel", &L::brakeLevel);
    r.type<PaintManager>("PaintManager").field("bodyParts", &PaintManager::bodyParts);
    r.type<WheelManager>("WheelManager").field("wheelSets", &WheelManager::wheelSets);
    r.type<UpgradeManager>("UpgradeManager")
        .field("engineStep", &UpgradeManager::engineStep)
        .field("handlingStep", &UpgradeManager::handlingStep)
        .field("brakeStep", &UpgradeManager::brakeStep)
        .field("enginePower", &UpgradeManager::enginePower)
        .field("handling", &UpgradeManager::handling)
        .field("braking", &UpgradeManager::braking);
    r.type<SpoilerManager>("SpoilerManager")
        .field("spoilers", &SpoilerManager::spoilers)
        .field("paintedParts", &SpoilerManager::paintedParts)
        .field("paintWithBody", &SpoilerManager::paintWithBody);
    r.type<SirenManager>("SirenManager").field("sirens", &SirenManager::sirens);
    using C = CarCustomization;
    // Op names are independent of the method names: "chechksave" runs LoadAndApply. Whatever calls
    // an op by its text depends on the exact spelling here.
    r.type<C>("CarCustomization")
        .field("saveName", &C::saveName)
        .field("autoLoad", &C::autoLoad)
        .field("loadout", &C::loadout)
        .field("paintManager", &C::paintManager)
        .field("wheelManager", &C::wheelManager)
        .field("upgradeManager", &C::upgradeManager)
        .field("spoilerManager", &C::spoilerManager)
        .field("sirenManager", &C::sirenManager)
        .op("Load", &C::Load)
        .op("Apply", &C::Apply)
        .op("chechksave", &C::LoadAndApply)
        .op("Save", &C::Save);
    using M = CustomizationManager;
    r.type<M>("CustomizationManager")
        .instance(&M::instance)
        .field("current", &M::current)
        .op("SetSpoiler", &M::SetSpoiler)
        .op("Paintsave", &M::SavePaint)
        .op("checkforsavepaint", &M::RestoreSavedPaint);
}

}  // namespace vehicle
