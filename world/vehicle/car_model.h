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

void register_car_model_types(engine::Registry& registry);

}  // namespace vehicle

namespace vehicle {

// How a car model drives, kept with its look in the prefab: at Awake it sets the CarController and
// the Rigidbody of its object (mass, centre of mass, engine, brakes, tyres, steering, springs and
// where the wheels are), so every scene's copy of the car drives alike.
class CarHandling : public engine::Component {
public:
    float mass = 1200;
    float centerOfMassHeight = 0.45f;
    float motorForce = 6000;  // N at the wheels, all four together
    float maxSpeed = 180;     // km/h
    float brakeForce = 14000;
    float wheelFriction = 1.6f;
    float maxSteerAngle = 35;
    float rollInfluence = 0.1f;
    float suspensionStiffness = 30;
    float suspensionDamping = 3.3f;
    float wheelRadius = 0.33f;
    float track = 0.8f;  // half the distance between the left and right wheel centres
    float frontAxle = 1.3f, rearAxle = -1.3f;
    float wheelHeight = 0.38f;  // wheel centres above the car's origin at full extension
    int gears = 5;              // forward gears, 3 to 6
    float idleRpm = 850;
    float redlineRpm = 6500;

    void Awake() override;
};

}  // namespace vehicle

namespace vehicle {

// Offers "Reset" for the driven car: once it has lain overturned for `seconds`, or once the
// driver has tried for `stuckSeconds` to move it and it has made less than `stuckMetres` of
// progress (hung on a kerb, wedged, on its wheels or not). Shows `button` (whose press calls
// Recover) and takes the recovery key. Overturned, the car is put back on its wheels where it
// lies; stranded, at the level's last route point passed, facing along the route, at rest.
class FlipRecovery : public engine::Component {
public:
    engine::Ref<engine::GameObject> button;
    float seconds = 2;
    float stuckSeconds = 5;
    float stuckMetres = 2;

    // The level in play answers where a stranded car at `at` goes back to; without an answer
    // (free roam) it is put back upright where it is.
    std::function<bool(const engine::Vec3& at, engine::Vec3& point, engine::Quat& facing)> routePoint;

    // Whether the driven car can be put back now.
    bool offered() const { return offered_; }
    bool stranded() const { return stuck_ >= stuckSeconds; }
    void Recover();
    void Update() override;

private:
    class CarController* Driven() const;
    void PutBack(CarController& car);
    bool offered_ = false;
    engine::Ref<CarController> tracked_;
    engine::Ref<physics::Rigidbody> trackedBody_;  // the tracked car's, found once
    engine::Vec3 anchor_;
    float stuck_ = 0;
};

}  // namespace vehicle

namespace vehicle {

// Tyre marks on the road and puffs of dust where the driven car's wheels slide (hard braking,
// a skid, a spin). The marks stay until `maxMarks` newer ones have replaced them.
class CarEffects : public engine::Component {
public:
    int maxMarks = 600;
    float markWidth = 0.2f;
    engine::Color markColor{0.06f, 0.06f, 0.07f, 0.6f};
    engine::Color dustColor{0.86f, 0.83f, 0.76f, 1};

    int markCount() const { return static_cast<int>(marks_.size()); }
    int dustCount() const { return static_cast<int>(dust_.size()); }
    void LateUpdate() override;
    void OnDisable() override;

private:
    struct Mark {
        engine::Vec3 a, b;  // a segment of the wheel's track
    };
    struct Puff {
        engine::Vec3 position, velocity;
        float age = 0, life = 1;
    };
    void Ensure();
    void Rebuild();
    // Writes mark `slot`'s quad (four corners, two triangles) into the marks' mesh data.
    void WriteMark(engine::MeshData& d, size_t slot, const Mark& m) const;

    std::vector<Mark> marks_;
    size_t nextMark_ = 0;
    // Marks changed since the mesh was last written: `changedMark_` alone, or all of them.
    bool marksChanged_ = false, allMarksChanged_ = false;
    size_t changedMark_ = 0;
    float markMeshWidth_ = -1;  // the width the mesh's quads were made with
    static constexpr size_t kMostDust = 160;  // puffs in the air at once, at most
    std::vector<Puff> dust_;
    engine::Vec3 last_[4];
    bool tracking_[4] = {false, false, false, false};
    float spawn_[4] = {0, 0, 0, 0};
    engine::Vec3 lastPosition_;
    bool haveLast_ = false;
    engine::Ref<CarController> car_;  // found once, not looked up every frame
    // The marks' and the dust's meshes, changed in place as marks are laid and puffs move.
    std::shared_ptr<engine::Mesh> markMesh_, dustMesh_;
    engine::Ref<engine::MeshRenderer> markRenderer_, dustRenderer_;
};


// Dresses `mesh` as one of `models` (the one at `index`, counted round), whole in one mesh with
// its plain version past 25 m, as traffic and parked cars wear them. Answers false when there is
// no model to wear, or it built no mesh; the caller then draws its own stand-in.
bool WearCarModel(engine::MeshRenderer& mesh, const std::vector<engine::Ref<engine::GameObject>>& models,
                  size_t index);

}  // namespace vehicle
