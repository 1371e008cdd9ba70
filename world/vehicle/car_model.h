#pragma once

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "core/components.h"
#include "core/mesh.h"

namespace physics {
class Rigidbody;
}

namespace vehicle {

class CarController;

// The look of a car, built at load from the numbers in its prefab: a side silhouette of the body
// extruded to the car's width with chamfered edges, a narrower glasshouse on top with its side
// windows and pillars, bumpers, grille, lights, mirrors, number plates, wheel arches and sills.
// Everything is in the car's own space (origin on the ground between the wheels, +z forward);
// the renderers it fills sit at that origin. Painted panels take their renderer's colour, so the
// garage's paint works on the built body as it did on boxes.
//
// While a CarController drives the car, the brake lights light when braking, the reversing lights
// when reversing, and the body leans with the weight transfer (pitch under braking and
// acceleration, roll in corners), more for tall and heavy cars (bodyRoll, bodyPitch).
class CarModel : public engine::Component {
public:
    // Silhouettes as (z, y) points in x and y of each entry, going round the outline: the body up
    // to the window line, and the glasshouse standing on it.
    std::vector<engine::Vec3> bodyProfile, cabinProfile;
    float bodyWidth = 1.75f;
    float cabinWidth = 1.5f;     // at the window line
    float cabinTopWidth = 1.2f;  // at the roof
    float bevel = 0.07f;
    float wheelRadius = 0.32f;
    float frontAxle = 1.3f, rearAxle = -1.3f;
    float lightHeight = 0.7f;
    float bumperHeight = 0.4f;
    float bedLength = 0;     // > 0: an open load bed behind the cabin (pickups)
    bool roofRails = false;  // rails along the roof (estates, off-roaders)
    // The car's face and tail (car_face.h): head-light, grille, bumper and tail-light styles.
    std::string headLights, grille, bumpers, tailLights;
    engine::Color trimColor{0.17f, 0.18f, 0.2f, 1};
    engine::Color plateColor{0.95f, 0.95f, 0.92f, 1};
    engine::Color rearPlateColor{0.95f, 0.85f, 0.2f, 1};
    engine::Ref<engine::MeshRenderer> chassis, cabin, brakeLights, reverseLights;
    // Number-plate objects: a plate is built where each stands (its text sits on it).
    std::vector<engine::Ref<engine::GameObject>> plates;
    // The part that leans with the weight transfer (the body, not the wheels).
    engine::Ref<engine::GameObject> body;
    float bodyRoll = 3;   // degrees of lean per g sideways
    float bodyPitch = 2;  // degrees of dive or squat per g along

    // Whether the lights show lit now (for tests and scenarios).
    bool brakeLit() const { return brakeLit_; }
    bool reverseLit() const { return reverseLit_; }
    // Current lean of the body, degrees (pitch: nose down positive; roll: left side down positive).
    float pitch() const { return pitch_; }
    float roll() const { return roll_; }

    // The three meshes of the body, shared by every car of the same numbers.
    std::shared_ptr<const engine::Mesh> ChassisMesh();
    std::shared_ptr<const engine::Mesh> CabinMesh();
    // The whole car, wheels included, in one mesh: what traffic cars draw. `plain`: with
    // eight-sided wheels and flat rims, for cars seen from afar.
    std::shared_ptr<const engine::Mesh> WholeMesh(bool plain = false);

    void Awake() override;
    void LateUpdate() override;

private:
    std::string Key() const;
    struct CarEnds Ends() const;
    engine::MeshData BuildChassis() const;
    engine::MeshData BuildCabin() const;
    engine::MeshData BuildLights(bool brake) const;
    void ShowLights(bool brake, bool reverse);

    bool built_ = false;
    engine::Ref<CarController> car_;  // found once, not looked up every frame
    bool brakeLit_ = false, reverseLit_ = false;
    bool lightsShown_ = false;
    float pitch_ = 0, roll_ = 0, pitchRate_ = 0, rollRate_ = 0;
    engine::Vec3 lastPosition_, lastVelocity_;
    bool haveLast_ = false;
    std::shared_ptr<const engine::Mesh> brakeMesh_, reverseMesh_;
};

// One wheel's tyre or rim, built into the MeshRenderer of the same object from its numbers. The
// wheel turns about x; `side` says which way its outer face looks (+1 right, -1 left).
// Styles: "tyre"; rims "steel" (a plain disc with holes and a hub cap), "sport" (a few broad
// spokes round a coloured centre), "spokes" (many thin spokes and a lip), "chrome" (a dished
// star of twin spokes).
class WheelModel : public engine::Component {
public:
    std::string style = "tyre";
    float radius = 0.32f;
    float width = 0.22f;
    float side = 1;
    int spokes = 5;
    engine::Color color{0.8f, 0.8f, 0.82f, 1};
    engine::Color accent{0.2f, 0.2f, 0.22f, 1};

    void Awake() override;
    // The mesh for these numbers, centred on the wheel's axis.
    engine::MeshData Build() const;
    // An eight-sided drum of the wheel's size: the tyre seen from afar, or in a shadow.
    engine::MeshData BuildPlain() const;
    std::string Key() const;
};

// Dresses `mesh` as one of `models` (the one at `index`, counted round), whole in one mesh with
// its plain version past 25 m, as traffic and parked cars wear them. Answers false when there is
// no model to wear, or it built no mesh; the caller then draws its own stand-in.
bool WearCarModel(engine::MeshRenderer& mesh, const std::vector<engine::Ref<engine::GameObject>>& models,
                  size_t index);

void register_car_model_types(engine::Registry& registry);

}  // namespace vehicle
