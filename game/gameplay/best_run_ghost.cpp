#include <cmath>

#include "core/engine.h"
#include "game/gameplay/best_run.h"
#include "game/gameplay/best_run_parts.h"
#include "game/gameplay/level_controller.h"
#include "game/gamestate/prefs.h"
#include "servers/physics/pose.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_model.h"

// The best run's ghost: the car the run was driven in, pale, driving the saved line beside the
// player and fading near the camera; and the setting that turns it on or off.

using engine::Vec3;

namespace {

// How much of the ghost shows, and the camera distance within which it fades out.
constexpr float kGhostAlpha = 0.45f;
constexpr float kGhostClear = 1.5f, kGhostFade = 5.0f;

}  // namespace

// With no level controller the list is empty, so every index answers null, and Begin then copies
// the player's car instead.
engine::GameObject* bestrun::SlotCar(int index) const {
    LevelController* m = LevelController::Of(engine());
    std::vector<engine::GameObject*> slots = m ? m->Slots() : std::vector<engine::GameObject*>{};
    return index >= 0 && index < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(index)] : nullptr;
}

// The car becomes a single mesh, so ghostWheels_ stays empty and PlaceGhost turns no wheels for
// this kind of ghost.
void bestrun::BuildWholeGhost(engine::GameObject& car, vehicle::CarModel& model) {
    engine::Engine& e = engine();
    engine::GameObject* root = e.CreateObject("Ghost");
    ghost_ = root;
    engine::GameObject* part = e.CreateObject("Whole", root);
    auto* r = part->AddComponent<engine::MeshRenderer>();
    r->generated = model.WholeMesh(false);
    r->castShadows = false;
    engine::Color c{0.8f, 0.8f, 0.85f, 1};
    if (engine::GameObject* paint = car.FindChild("Paint"))
        if (auto* m = paint->GetComponent<engine::Material>()) c = m->color;
    // Halving and then lifting each channel keeps it within 1: the fallback 0.8, 0.8, 0.85 becomes
    // 0.75, 0.82, 0.925.
    c = {c.r * 0.5f + 0.35f, c.g * 0.5f + 0.42f, c.b * 0.5f + 0.5f, kGhostAlpha};
    r->color = c;
    ghostParts_.push_back(r);
    ghostColors_.push_back(c);
    PlaceGhost(0);
}

// Copies the car part by part. The wheel pivots must exist before the renderers are walked,
// because parts under a front wheel are hung on them.
void bestrun::BuildGhost(engine::GameObject& car) {
    engine::Engine& e = engine();
    engine::GameObject* root = e.CreateObject("Ghost");
    ghost_ = root;
    auto* controller = car.GetComponent<vehicle::CarController>();
    engine::GameObject* wheels[2] = {controller ? controller->frontLeftWheelVisual.get() : nullptr,
                                     controller ? controller->frontRightWheelVisual.get() : nullptr};
    const Vec3 unit{1, 1, 1};
    for (int w = 0; w < 2; ++w) {
        if (!wheels[w]) continue;
        engine::GameObject* pivot = e.CreateObject("Wheel" + std::to_string(w), root);
        physics::Pose rel = physics::RelativePose(*wheels[w], car, unit);
        pivot->transform.localPosition = rel.position;
        pivot->transform.localRotation = rel.rotation;
        ghostWheels_[w] = pivot;
        // The rest rotation is kept so that each frame's steer is applied to it afresh and does
        // not add up.
        ghostWheelRest_[w] = rel.rotation;
    }
    for (engine::MeshRenderer* r : e.FindAll<engine::MeshRenderer>()) {
        engine::GameObject& o = r->gameObject();
        int wheel = -1;
        bool inCar = false;
        // A renderer may sit several levels below its wheel, so the walk climbs through all its
        // parents, noting a front wheel on the way and whether it reaches the car.
        for (engine::GameObject* a = &o; a; a = a->parent()) {
            if (a == wheels[0]) wheel = 0;
            if (a == wheels[1]) wheel = 1;
            if (a == &car) inCar = true;
        }
        if (!inCar || (r->generated && r->generated->data().indices.empty())) continue;
        // A wheel's parts are measured from the wheel, since their new parent is the pivot
        // standing in its place; all others are measured from the car.
        engine::GameObject* from = wheel >= 0 ? wheels[wheel] : &car;
        engine::GameObject* parent = wheel >= 0 && ghostWheels_[wheel] ? ghostWheels_[wheel].get() : root;
        engine::GameObject* part = e.CreateObject(o.name, parent);
        physics::Pose rel = physics::RelativePose(o, *from, unit);
        part->transform.localPosition = rel.position;
        part->transform.localRotation = rel.rotation;
        part->transform.localScale = rel.scale;
        auto* copy = part->AddComponent<engine::MeshRenderer>();
        copy->mesh = r->mesh;
        copy->generated = r->generated;
        copy->simpler = r->simpler;
        copy->simplerBeyond = r->simplerBeyond;
        copy->glow = r->glow;
        copy->castShadows = false;
        // The material's colour wins over the renderer's own where there is one.
        engine::Color c = r->material ? r->material->color : r->color;
        // A pale, cool tint: the ghost reads as a ghost over any paint.
        c = {c.r * 0.5f + 0.35f, c.g * 0.5f + 0.42f, c.b * 0.5f + 0.5f, kGhostAlpha};
        copy->color = c;
        ghostParts_.push_back(copy);
        ghostColors_.push_back(c);
    }
    // Poses the ghost at the start of its run at once, or hides it if ghosts are switched off.
    PlaceGhost(0);
}

engine::GameObject* bestrun::ViewCamera() const {
    // The camera drawing the world: the highest enabled one shown.
    engine::Camera* best = nullptr;
    // Looked up at each placing, so the fade follows a change of camera. On equal depth the
    // earlier camera in the list stays chosen.
    for (const auto& ref : cameras_) {
        engine::Camera* c = ref.get();
        if (c && c->enabled() && c->gameObject().activeInHierarchy() && (!best || c->depth > best->depth)) best = c;
    }
    return best ? &best->gameObject() : nullptr;
}

void bestrun::PlaceGhost(float seconds) {
    engine::GameObject* g = ghost_.get();
    // The saved run can be present without a ghost object, when Begin found no car to build from.
    if (!g) return;
    // Past the end of its run the ghost has finished: it goes.
    const bool on = ghostsOn_ && !replaying_ && seconds <= ghostRun_.Duration() + 1.0f;
    // A run of 40 seconds keeps its ghost until the clock passes 41.
    if (g->activeSelf() != on) g->SetActive(on);
    if (!on) return;
    const track::Pose p = ghostRun_.At(seconds);
    g->transform.SetPosition(p.position);
    g->transform.SetRotation(p.rotation);
    for (int w = 0; w < 2; ++w)
        if (engine::GameObject* pivot = ghostWheels_[w].get())
            pivot->transform.localRotation = engine::Quat::AxisAngle({0, 1, 0}, p.steer) * ghostWheelRest_[w];
    float fade = 1;
    if (engine::GameObject* cam = ViewCamera()) {
        // Measured to a point 0.7 above the ghost's position, not to the position itself.
        const float d = Distance(cam->transform.position(), p.position + Vec3{0, 0.7f, 0});
        // Invisible up to 1.5 from the camera and at full strength from 5; at 3.25 the fade is
        // 0.5, which makes the alpha 0.225.
        fade = engine::Clamp01((d - kGhostClear) / (kGhostFade - kGhostClear));
    }
    // Scales the stored alpha, not the current one; otherwise the fade would compound from frame
    // to frame and never come back.
    for (size_t i = 0; i < ghostParts_.size(); ++i)
        if (engine::MeshRenderer* r = ghostParts_[i].get()) r->color.a = ghostColors_[i].a * fade;
}

void bestrun::ShowGhostSetting() {
    if (ghostlabel) ghostlabel->text = ghostsOn_ ? "GHOST: ON" : "GHOST: OFF";
}

void bestrun::ToggleGhost() {
    ghostsOn_ = !ghostsOn_;
    prefs::Set(engine(), keys::ghosts, ghostsOn_ ? 1 : 0);
    ShowGhostSetting();
    // Placed at the current clock, so the switch shows at once; during a replay PlaceGhost still
    // keeps the ghost hidden.
    if (hasGhost()) PlaceGhost(clock_);
}
