#pragma once

#include "core/components.h"
#include "game/gameplay/level_controller.h"
#include "servers/physics/rigidbody.h"

// The controller of the stunt scene: the level controller's face for it, which shows the chosen
// car and stunt level; the pause, win and fail panels and the level skip a rewarded video grants
// are the controller's.
class stuntgamemanager : public LevelController {
public:
    static engine::Ref<stuntgamemanager> instance;

    void Start() override;
};

// On the stunt car: a finish volume wins the level, a fail volume loses it.
class stunttrigger : public engine::Component {
public:
    engine::Ref<physics::Rigidbody> rb;
    engine::Ref<stuntgamemanager> manager;
    void OnTriggerEnter(engine::Collider& other) override;
};
