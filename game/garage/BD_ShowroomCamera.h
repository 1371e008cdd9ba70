#pragma once

#include "core/components.h"

// The garage's orbit camera: circles a pivot, turns by itself, swings with drags, eases along.
class BD_ShowroomCamera : public engine::Component {
public:
    engine::Ref<engine::GameObject> target;
    float distance = 8;
    bool orbitingNow = true;
    float orbitSpeed = 5;
    bool smooth = true;
    // Settable for the scene's author; the easing rate is the fixed kEaseRate.
    float smoothingFactor = 5;
    float minY = 5;
    float maxY = 35;
    float dragSpeed = 10;
    float orbitX = 0;
    float orbitY = 0;

    static constexpr float kEaseRate = 10;
    static constexpr float kDragScale = 0.02f;

    // After everything else has moved this frame.
    void LateUpdate() override;

    // Turns by itself or not (`ToggleAutoRotation`, `orbit`).
    void ToggleAutoRotation(bool state) { orbitingNow = state; }
    void SetTarget(engine::GameObject* pivot) { target = pivot; }
    // The pointer's movement swings the angles; the next frame step applies them.
    void OnDrag(const engine::PointerData& data);

private:
    // The pitch wrapped once into -360..360 and then clamped to min..max.
    static float ClampAngle(float angle, float min, float max);
};
