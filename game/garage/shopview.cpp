/*
 * Lends the showroom camera to an open shop: OnEnable() saves its turning and distance and aims
 * it, Update() adds the turntable's yaw change, and OnDisable() restores the two saved values.
 */
#include "game/garage/shopview.h"

#include <cmath>

float shopview::TurntableYaw() const {
    engine::GameObject* t = turntable.get();
    if (!t) return 0;
    engine::Vec3 f = t->transform.forward();
    return std::atan2(f.x, f.z) / engine::kDegToRad;
}

void shopview::OnEnable() {
    BD_ShowroomCamera* c = camera.get();
    if (!c) return;
    holding_ = true;
    cameraTurning_ = c->orbitingNow;
    cameraDistance_ = c->distance;
    c->orbitingNow = false;
    c->orbitY = pitch;
    c->distance = distance;
    // Straight in front of a car facing yaw h the camera's yaw is h + 180; swing the short way.
    lastYaw_ = TurntableYaw();
    float goal = lastYaw_ + 180 + yaw;
    // With orbitX at 350 and a goal of 10, remainder(-340, 360) is 20, so the camera swings 20
    // degrees on instead of 340 back.
    c->orbitX += std::remainder(goal - c->orbitX, 360.0f);
}

void shopview::Update() {
    BD_ShowroomCamera* c = camera.get();
    if (!c || !holding_) return;
    float now = TurntableYaw();
    c->orbitX += std::remainder(now - lastYaw_, 360.0f);
    lastYaw_ = now;
}

void shopview::OnDisable() {
    BD_ShowroomCamera* c = camera.get();
    if (!c || !holding_) return;
    holding_ = false;
    c->orbitingNow = cameraTurning_;
    c->distance = cameraDistance_;
}
