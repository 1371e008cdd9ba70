/*
 * Turns the children of `route` into one mesh of chevrons, walking each pair of neighbouring
 * points and stepping along the ground between them. The mesh goes on a new child object.
 */
#include "world/city/route_marking.h"

#include <vector>

#include "core/components.h"
#include "core/engine.h"

namespace city {

using engine::Vec3;

namespace {

// A flat quad facing up, whichever way its corners were given.
void UpQuad(engine::MeshBuilder& b, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, const engine::Surface& s) {
    Vec3 n = (p1 - p0).Cross(p2 - p0);
    // Swapping opposite corners reverses the winding but keeps the outline.
    if (n.y < 0) std::swap(p1, p3);
    b.Quad(p0, p1, p2, p3, s);
}

}  // namespace

void RouteMarking::Awake() {
    if (built_) return;
    // Set before the route is checked, so a missing route is not tried again.
    built_ = true;
    engine::GameObject* from = route.get();
    if (!from) return;
    std::vector<Vec3> points;
    for (auto& p : from->children()) points.push_back(p->transform.position());
    engine::MeshBuilder b;
    engine::Surface paint = engine::Glowing(color);
    paint.glow = 0.35f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Vec3 a = points[i], c = points[i + 1];
        Vec3 d = c - a;
        d.y = 0;
        float len = d.Length();
        // Coincident points have no direction, and dividing by their length would blow up.
        if (len < 1e-3f) continue;
        d = d * (1 / len);
        Vec3 right{d.z, 0, -d.x};
        // With `clear` and `spacing` 12, a 100-metre stretch gets arrows at 12, 24 and so on to
        // 84, seven in all; one under about 24 metres gets none.
        for (float s = clear; s <= len - clear + 0.01f; s += spacing) {
            Vec3 tip = a + d * s + right * offset;
            // Height follows the slope between the two points, though distances are flat.
            tip.y = a.y + (c.y - a.y) * (s / len) + height;
            // A chevron: two bars meeting at the tip, pointing the way to go.
            for (float side : {-1.0f, 1.0f}) {
                Vec3 back = tip - d * 1.6f + right * (side * 1.3f);
                Vec3 along = (tip - back).Normalized();
                Vec3 across = Vec3{along.z, 0, -along.x} * 0.22f;
                UpQuad(b, back - across, back + across, tip + across, tip - across, paint);
            }
            ++arrows_;
        }
    }
    // Without arrows no child is created.
    if (b.empty()) return;
    engine::GameObject* o = engine().CreateObject("Arrows", &gameObject());
    auto* r = o->AddComponent<engine::MeshRenderer>();
    r->generated = b.Build();
    r->castShadows = false;
}

}  // namespace city
