#pragma once

#include "core/components.h"

class BD_ShowroomCamera;

// On the garage's drag panel: hands the finger's drags to the showroom camera.
class BD_UIMobileDrag : public engine::Component, public engine::DragHandler {
public:
    // Finds the scene's showroom camera once, when the panel comes to life.
    void Awake() override;
    void OnDrag(const engine::PointerData& data) override;

private:
    engine::Ref<BD_ShowroomCamera> camera_;
};
