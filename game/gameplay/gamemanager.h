#pragma once

#include <vector>

#include "core/components.h"
#include "game/gameplay/level_controller.h"
#include "game/gameplay/level_host.h"

// The controller of the free, parking and checkpoint scene: the level controller's face for the
// gameplay scene, which adds the walker, getting in and out of the car and the mode's set-up,
// and hosts the level's components (entry volumes, countdown, finish, coins).
class gamemanager : public LevelController, public LevelHost {
public:
    static engine::Ref<gamemanager> instance;

    // Scene files name these by their registered names (enterbutn, lockedtext, rcccam, timer...;
    // see register.cpp).
    engine::Ref<engine::GameObject> fpsplayer;
    engine::Ref<engine::GameObject> fps;
    engine::Ref<engine::GameObject> drivingControls;
    engine::Ref<engine::GameObject> enterButton;
    engine::Ref<engine::GameObject> followCamera;
    engine::Ref<engine::GameObject> trafficSpawner;
    engine::Ref<engine::GameObject> lockedNotice;
    std::vector<engine::Ref<engine::GameObject>> startPoints;
    engine::Ref<engine::GameObject> parkingRoot, checkpointRoot;
    int modecount = 0;
    engine::Ref<engine::GameObject> chosenStart;
    engine::Ref<engine::AudioSource> pickupSound;
    engine::Ref<engine::Text> countdownText;
    // The countdown's tick in its last five seconds.
    engine::Ref<engine::AudioSource> countdownTick;
    int currentcar = 0;

    void Start() override;
    void LateUpdate() override;
    void Update() override;

    // No car but the one the player sits in drives.
    void SwitchOffIdleCars();
    void GetIn();
    void GetOut();

    // The player has got into a car since the level began: the countdown runs from then on, as
    // the time spent finding the car is not play.
    bool entered() const { return entered_; }

    void OnDestroy() override;

    // The level's components reach the level through these.
    engine::GameObject* LevelCar() const override { return player.get(); }
    void SetLevelCar(engine::GameObject* car) override { player = car; }
    void OfferCar(bool inVolume, bool owned) override;
    void ShowCountdown(const std::string& text) override;
    void PlayCountdownTick() override;
    void PlayPickup() override;
    bool WinLevel() override { return Win(); }
    bool FailLevel() override { return Fail(); }
    levelflow::Outcome LevelOutcome() const override { return outcome(); }
    bool PlayerHasEntered() const override { return entered_; }

protected:
    engine::GameObject* RouteLevel() const override;

private:
    void SetUpMode(const LevelMode& mode);
    void AttachTraffic(engine::GameObject* to, bool takeRotation);
    // A car left at speed rolls on, braked; it is made kinematic once it has stopped.
    engine::Ref<engine::GameObject> rollingOut_;
    bool walkerPlaced_ = false;
    bool entered_ = false;
};
