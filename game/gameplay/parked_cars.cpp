/*
 * Turns bare place objects into parked cars and traffic cones, once, when the component wakes. A
 * parked car gets a collider but no rigid body, so nothing moves it; a cone gets both. The place's
 * index under its holder picks the paint and is passed on to pick the look.
 */
#include "game/gameplay/parked_cars.h"

#include <cmath>

#include "core/engine.h"
#include "core/mesh.h"
#include "servers/physics/colliders.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_model.h"

namespace {

// An eight-sided cone in orange with a white band and a square foot.
engine::MeshData ConeMesh() {
    engine::MeshBuilder b;
    engine::Surface orange{{1, 0.45f, 0.08f, 1}, 0, 0}, white{{0.95f, 0.95f, 0.92f, 1}, 0, 0},
        foot{{0.15f, 0.15f, 0.16f, 1}, 0, 0};
    b.Box({0, 0.02f, 0}, {0.42f, 0.04f, 0.42f}, foot);
    const int sides = 8;
    const float h = ParkedCars::kConeBox.y;
    // Builds one band, from radius r0 at y0 to r1 at y1. Each band starts at the height and radius
    // where the last ended, so no gap shows: with h = 0.7 the white one spans 0.315 to 0.434.
    auto ring = [&](float y0, float r0, float y1, float r1, const engine::Surface& s) {
        for (int i = 0; i < sides; ++i) {
            float a0 = 6.2831853f * i / sides, a1 = 6.2831853f * (i + 1) / sides;
            engine::Vec3 p0{r0 * std::cos(a0), y0, r0 * std::sin(a0)}, p1{r0 * std::cos(a1), y0, r0 * std::sin(a1)};
            engine::Vec3 q0{r1 * std::cos(a0), y1, r1 * std::sin(a0)}, q1{r1 * std::cos(a1), y1, r1 * std::sin(a1)};
            b.Quad(p0, q0, q1, p1, s);
        }
    };
    ring(0.04f, 0.17f, h * 0.45f, 0.11f, orange);
    ring(h * 0.45f, 0.11f, h * 0.62f, 0.08f, white);
    ring(h * 0.62f, 0.08f, h, 0.015f, orange);
    return b.Take();
}

}  // namespace

void ParkedCars::Awake() {
    // Dressing twice would give every place a second collider and a second look.
    if (dressed_) return;
    dressed_ = true;
    engine::Engine& e = engine();
    if (engine::GameObject* holder = cars.get()) {
        int i = 0;
        for (auto& place : holder->children()) {
            auto* box = place->AddComponent<physics::BoxCollider>();
            box->size = kCarBox;
            // The centre lies at 0.75 + 0.15 = 0.9, which leaves the box's underside 0.15 above
            // the place's origin.
            box->center = {0, kCarBox.y * 0.5f + 0.15f, 0};
            engine::GameObject* body = e.CreateObject("Body", place.get());
            auto* mesh = body->AddComponent<engine::MeshRenderer>();
            if (!colors.empty()) mesh->color = colors[static_cast<size_t>(i) % colors.size()];
            // When no model can be worn, a plain box of the collider's size and position stands
            // in.
            if (!vehicle::WearCarModel(*mesh, models, static_cast<size_t>(i))) {
                body->transform.localPosition = box->center;
                body->transform.localScale = kCarBox;
                mesh->mesh = "box";
            }
            ++i;
        }
        parked_ = i;
    }
    if (engine::GameObject* holder = cones.get()) {
        // One mesh, built at most once under this key, is shared by all the cones.
        std::shared_ptr<const engine::Mesh> mesh =
            e.meshes().GetOrBuild("traffic cone", ConeMesh);
        for (auto& place : holder->children()) {
            auto* rb = place->AddComponent<physics::Rigidbody>();
            rb->mass = 3;
            auto* box = place->AddComponent<physics::BoxCollider>();
            box->size = kConeBox;
            box->center = {0, kConeBox.y * 0.5f, 0};
            auto* r = place->AddComponent<engine::MeshRenderer>();
            r->generated = mesh;
            ++coneCount_;
        }
    }
}
