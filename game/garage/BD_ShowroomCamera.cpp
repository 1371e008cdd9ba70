/*
 * Holds two angles, yaw in orbitX and pitch in orbitY, which OnDrag and the automatic turning
 * change and LateUpdate makes into a camera pose around the target. The pose is set outright, or
 * approached by a part of the way each frame while `smooth` is on.
 */
#include "game/garage/BD_ShowroomCamera.h"

#include "core/engine.h"

// Wraps by one turn at most: 370 becomes 10, while 800 becomes 440 and ends at max.
float BD_ShowroomCamera::ClampAngle(float angle, float min, float max) {
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return engine::Clamp(angle, min, max);
}

void BD_ShowroomCamera::LateUpdate() {
    engine::GameObject* pivot = target.get();
    if (!pivot) {
        engine().log().Warning("Camera target not found!");
        // Switched off so that the warning is not logged again every frame.
        SetEnabled(false);
        return;
    }
    engine::Engine& e = engine();
    if (orbitingNow) orbitX += e.deltaTime() * orbitSpeed;
    orbitY = ClampAngle(orbitY, minY, maxY);
    engine::Quat goal = engine::Quat::Euler(orbitY, orbitX, 0);
    // Turning the offset by the goal rotation puts the pivot `distance` ahead on the camera's own
    // z axis.
    engine::Vec3 goalPosition = pivot->transform.position() + goal * engine::Vec3{0, 0, -distance};
    engine::Transform& t = transform();
    if (!smooth) {
        t.SetPosition(goalPosition);
        t.SetRotation(goal);
        return;
    }
    // Unscaled, so the camera still settles while the game is paused.
    float step = e.unscaledDeltaTime() * kEaseRate;
    engine::Vec3 current = t.position();
    engine::Quat turned = engine::Slerp(t.rotation(), goal, step);
    t.SetPosition(current + (goalPosition - current) * engine::Clamp01(step));
    t.SetRotation(turned);
}

// With the default dragSpeed, 50 units of pointer movement turn the view by 50 * 10 * 0.02 = 10
// degrees.
void BD_ShowroomCamera::OnDrag(const engine::PointerData& data) {
    orbitX += data.delta.x * dragSpeed * kDragScale;
    orbitY -= data.delta.y * dragSpeed * kDragScale;
}
