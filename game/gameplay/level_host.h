#pragma once

#include <string>

#include "core/components.h"
#include "game/gameplay/level_flow.h"

// What the gameplay scene's level components (the walker's entry volumes, the start points, the
// countdown, the finish, the coins) need of the level they sit in. The level's controller
// implements it; the components find it among the engine's services, so they know nothing of
// the controller itself.
class LevelHost {
public:
    // The scene's host, a service of the engine from the start of its level until it goes.
    static LevelHost* Of(engine::Engine& e);
    virtual ~LevelHost() = default;

    // The car the level is played in: the one driven, or the one the walker is about to enter.
    virtual engine::GameObject* LevelCar() const = 0;
    virtual void SetLevelCar(engine::GameObject* car) = 0;
    // The walker's offer: the enter button for an owned car, the locked notice for another;
    // neither when the walker stands in no entry volume.
    virtual void OfferCar(bool inVolume, bool owned) = 0;
    // The countdown's text, and its tick in the last five seconds.
    virtual void ShowCountdown(const std::string& text) = 0;
    virtual void PlayCountdownTick() = 0;
    // A coin picked up.
    virtual void PlayPickup() = 0;
    // The level's one outcome (see LevelController::Win): true only when this call decided it.
    virtual bool WinLevel() = 0;
    virtual bool FailLevel() = 0;
    virtual levelflow::Outcome LevelOutcome() const = 0;
    // The player has got into a car since the level began: the countdown runs from then on.
    virtual bool PlayerHasEntered() const = 0;
};
