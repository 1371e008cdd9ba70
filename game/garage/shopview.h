#pragma once

#include "core/components.h"
#include "game/garage/BD_ShowroomCamera.h"

// On a shop's panel: while the shop is open the showroom camera frames what it sells, from an
// angle measured from the car's front (the turntable's forward), and turns with the turntable so
// the view holds while the car goes round. Drags still swing it; leaving the shop gives the
// camera back its own turning and distance.
class shopview : public engine::Component {
public:
    engine::Ref<BD_ShowroomCamera> camera;
    engine::Ref<engine::GameObject> turntable;
    // Degrees of yaw from straight in front of the car (clockwise seen from above), the pitch
    // above it and the distance from the pivot.
    float yaw = 35;
    float pitch = 15;
    float distance = 7;

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    float TurntableYaw() const;
    float lastYaw_ = 0;
    float cameraDistance_ = 0;
    bool cameraTurning_ = true;
    bool holding_ = false;
};
