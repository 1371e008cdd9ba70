/*
 * Runs a two-direction traffic light whose state is computed from simulated time. AspectAt turns a
 * time into the light for one axis, and aspect feeds it the physics step count, so the lights
 * stand still while no steps run. Awake builds the poles once and files their lamps by direction
 * and colour; Update then repaints a direction when its light changes.
 */
#include "platform/traffic/traffic_signal.h"

#include <cmath>
#include <string>

#include "platform/engine/components.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/pose.h"

namespace traffic {

using engine::Color;
using engine::GameObject;
using engine::Vec3;

namespace {

// Both tables run red, amber, green, the order of the lamps in BuildPoles and of the lit index in
// Update.
const Color kLit[3] = {{1, 0.16f, 0.12f, 1}, {1, 0.7f, 0.1f, 1}, {0.2f, 1, 0.35f, 1}};
const Color kDark[3] = {{0.3f, 0.06f, 0.05f, 1}, {0.3f, 0.2f, 0.04f, 1}, {0.05f, 0.25f, 0.1f, 1}};
const Color kPoleColour{0.22f, 0.23f, 0.25f, 1};

GameObject* Part(engine::Engine& e, GameObject* parent, const std::string& name, const Vec3& at,
                 const Vec3& scale, const Color& c) {
    GameObject* o = e.CreateObject(name, parent);
    o->transform.localPosition = at;
    o->transform.localScale = scale;
    auto* m = o->AddComponent<engine::MeshRenderer>();
    m->mesh = "box";
    m->color = c;
    return o;
}

}  // namespace

float TrafficSignal::cycle() const {
    return 2 * (std::max(green, 0.0f) + std::max(amber, 0.0f) + std::max(allRed, 0.0f));
}

// Both directions share one timeline, half a cycle apart. With green 10, amber 2, allRed 1 and
// offset 0, the cycle is 26 s: north-south is green to 10, amber to 12, then red to 26. East-west
// turns green at 13, so both are red from 12 to 13.
Aspect TrafficSignal::AspectAt(bool alongX, double seconds) const {
    double c = cycle();
    if (c <= 0) return Aspect::Green;
    double t = std::fmod(seconds + offset, c);
    // fmod keeps the sign of its first argument, so a negative offset can leave t below zero.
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
// south-west one and westbound the north-east one.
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
    engine::Engine& e = engine();
    int n = 0;
    for (const Corner& k : corners) {
        GameObject* pole = e.CreateObject("Pole" + std::to_string(n++), &gameObject());
        pole->transform.localPosition = {k.sx * hx, 0, k.sz * hz};
        pole->transform.SetRotation(physics::LookRotation(k.facing));
        Part(e, pole, "Post", {0, 2.1f, 0}, {0.16f, 4.2f, 0.16f}, kPoleColour);
        Part(e, pole, "Head", {0, 4.0f, 0.1f}, {0.42f, 1.2f, 0.3f}, kPoleColour);
        for (int i = 0; i < 3; ++i) {
            // Lamp heights run 4.38, 4.00, 3.62 from red down to green. All start dark until
            // Update paints them.
            GameObject* lamp = Part(e, pole, i == 0 ? "Red" : i == 1 ? "Amber" : "Green",
                                    {0, 4.38f - 0.38f * static_cast<float>(i), 0.27f},
                                    {0.26f, 0.26f, 0.06f}, kDark[i]);
            lamps_[k.alongX ? 1 : 0][i].push_back(lamp->GetComponent<engine::MeshRenderer>());
        }
    }
    shown_[0] = shown_[1] = Aspect::Red;
    // Forces the first Update to paint both directions, even one whose light equals the Red set
    // above.
    for (int a = 0; a < 2; ++a) shownValid_[a] = false;
}

void TrafficSignal::Update() {
    for (int a = 0; a < 2; ++a) {
        Aspect now = aspect(a == 1);
        if (shownValid_[a] && now == shown_[a]) continue;
        shown_[a] = now;
        shownValid_[a] = true;
        int lit = now == Aspect::Red ? 0 : now == Aspect::Amber ? 1 : 2;
        for (int i = 0; i < 3; ++i)
            for (engine::MeshRenderer* m : lamps_[a][i]) m->color = i == lit ? kLit[i] : kDark[i];
    }
}

}  // namespace traffic
