#pragma once

#include "core/object.h"

// Keeps the analytics object alive across scene loads: always in the splash scene, and the first
// copy met anywhere else; later copies stay part of their scene.
class DonotDestroyFirebase : public engine::Component {
public:
    static bool created;
    bool isThisSplashScreenScene = false;

    void Awake() override;
};
