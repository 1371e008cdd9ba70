#include "world/traffic/traffic_signal.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/components.h"
#include "core/engine.h"
#include "core/mesh.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/pose.h"

namespace traffic {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

namespace {

const Color kLit[3] = {{1, 0.16f, 0.12f, 1}, {1, 0.7f, 0.1f, 1}, {0.2f, 1, 0.35f, 1}};
const Color kDark[3] = {{0.3f, 0.06f, 0.05f, 1}, {0.3f, 0.2f, 0.04f, 1}, {0.05f, 0.25f, 0.1f, 1}};
const Color kPoleColour{0.22f, 0.23f, 0.25f, 1};

}  // namespace

float TrafficSignal::cycle() const {
    return 2 * (std::max(green, 0.0f) + std::max(amber, 0.0f) + std::max(allRed, 0.0f));
}

Aspect TrafficSignal::AspectAt(bool alongX, double seconds) const {
    double c = cycle();
    if (c <= 0) return Aspect::Green;
    double t = std::fmod(seconds + offset, c);
    if (t < 0) t += c;
    double half = c / 2;
    // East-west runs the second half of the cycle.
    if (alongX) t = std::fmod(t + half, c);
    if (t < green) return Aspect::Green;
    if (t < green + amber) return Aspect::Amber;
    return Aspect::Red;
}

Aspect TrafficSignal::aspect(bool alongX) const {
    physics::PhysicsWorld* w = physics::PhysicsWorld::Of(engine());
    double t = w ? static_cast<double>(w->stepCount()) * engine::Engine::kFixedStep : 0;
    return AspectAt(alongX, t);
}

bool TrafficSignal::Contains(const Vec3& p, float margin) const {
    Vec3 c = transform().position();
    return std::fabs(p.x - c.x) <= size.x * 0.5f + margin &&
           std::fabs(p.z - c.z) <= size.z * 0.5f + margin;
}

void TrafficSignal::Awake() {
    BuildPoles();
}

// A pole at each corner, its head facing the traffic that stops beside it: drivers keep right,
// so northbound traffic sees the south-east pole, southbound the north-west one, eastbound the
// south-west one and westbound the north-east one. The poles and heads are one mesh; the lamps
// one mesh per direction and colour, so a change of lights recolours six renderers.
void TrafficSignal::BuildPoles() {
    if (built_) return;
    built_ = true;
    struct Corner {
        float sx, sz;
        bool alongX;
        Vec3 facing;
    };
    const Corner corners[] = {{1, -1, false, {0, 0, -1}},
                              {-1, 1, false, {0, 0, 1}},
                              {-1, -1, true, {-1, 0, 0}},
                              {1, 1, true, {1, 0, 0}}};
    float hx = size.x * 0.5f + 0.9f, hz = size.z * 0.5f + 0.9f;
    // lamp < 0: the poles and heads; otherwise the lamp of direction lamp / 3, colour lamp % 3.
    auto build = [&](int lamp) {
        engine::MeshBuilder b;
        const engine::Surface pole = engine::Fixed(kPoleColour);
        for (const Corner& k : corners) {
            engine::Placement at;
            at.position = {k.sx * hx, 0, k.sz * hz};
            at.rotation = physics::LookRotation(k.facing);
            b.SetPlacement(at);
            if (lamp < 0) {
                b.Box({0, 2.1f, 0}, {0.16f, 4.2f, 0.16f}, pole);
                b.Box({0, 4.0f, 0.1f}, {0.42f, 1.2f, 0.3f}, pole, 0.04f);
            } else if ((k.alongX ? 1 : 0) == lamp / 3) {
                // White, tinted by the renderer's colour (the lit or the dark shade of its lamp).
                b.Box({0, 4.38f - 0.38f * static_cast<float>(lamp % 3), 0.27f}, {0.26f, 0.26f, 0.06f},
                      engine::Painted());
            }
        }
        return b.Take();
    };
    // The meshes depend on the junction's size only: kept in the mesh library, so every
    // junction of that size and every reload of the scene share them.
    char size_key[64];
    std::snprintf(size_key, sizeof size_key, "%a,%a", static_cast<double>(hx), static_cast<double>(hz));
    auto renderer = [&](const char* name, int lamp) {
        GameObject* o = engine().CreateObject(name, &gameObject());
        auto* m = o->AddComponent<engine::MeshRenderer>();
        m->generated = engine().meshes().GetOrBuild(
            std::string("traffic.signal:") + std::to_string(lamp) + ":" + size_key, [&] { return build(lamp); });
        return m;
    };
    renderer("Poles", -1);
    const char* names[2][3] = {{"NorthSouthRed", "NorthSouthAmber", "NorthSouthGreen"},
                               {"EastWestRed", "EastWestAmber", "EastWestGreen"}};
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i < 3; ++i) {
            lamps_[a][i] = renderer(names[a][i], a * 3 + i);
            lamps_[a][i]->castShadows = false;
            lamps_[a][i]->color = kDark[i];
        }
    shownValid_[0] = shownValid_[1] = false;
}

void TrafficSignal::Update() {
    for (int a = 0; a < 2; ++a) {
        Aspect now = aspect(a == 1);
        if (shownValid_[a] && now == shown_[a]) continue;
        shown_[a] = now;
        shownValid_[a] = true;
        int lit = now == Aspect::Red ? 0 : now == Aspect::Amber ? 1 : 2;
        for (int i = 0; i < 3; ++i)
            if (engine::MeshRenderer* m = lamps_[a][i]) {
                m->color = i == lit ? kLit[i] : kDark[i];
                m->glow = i == lit ? 1.0f : 0.0f;
            }
    }
}

}  // namespace traffic
