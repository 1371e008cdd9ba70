/*
 * Eases the camera towards a point behind its target once a frame, or jumps there when a snap is
 * pending.
 */
#include "world/vehicle/follow_camera.h"

#include <cmath>

#include "core/engine.h"
#include "servers/physics/pose.h"

namespace vehicle {

using engine::Vec3;

void FollowCamera::Snap() {
    snap_ = true;
    LateUpdate();
}

void FollowCamera::LateUpdate() {
    engine::GameObject* t = target.get();
    // Returning before snap_ is cleared keeps the jump pending until a target exists.
    if (!t) return;
    Vec3 at = t->transform.position();
    Vec3 desired = at + physics::YawOnly(t->transform.rotation()) * Vec3{0, height, -distance};
    Vec3 pos = transform().position();
    float dt = engine().deltaTime();
    // The exponential keeps the pace steady across frame rates: smoothing 6 at 1/60 s closes about
    // 9.5% of the gap.
    float k = snap_ || smoothing <= 0 ? 1.0f : 1.0f - std::exp(-smoothing * dt);
    snap_ = false;
    pos = pos + (desired - pos) * k;
    transform().SetPosition(pos);
    Vec3 look = at + Vec3{0, lookHeight, 0} - pos;
    if (look.Length() > 1e-3f) transform().SetRotation(physics::LookRotation(look));
}

}  // namespace vehicle
