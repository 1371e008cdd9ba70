#pragma once

#include <vector>

#include "game/garage/shop_record.h"
#include "core/components.h"

// The car's model index; when the car reaches a finish volume the level is won.
class carcollider : public engine::Component {
public:
    int carindex = 0;
    void OnTriggerEnter(engine::Collider& other) override;
};

// On the walking character: offers getting into an owned car at its entry volume, or shows the
// locked notice, and points the manager's player at that car. Standing in several volumes, the
// one entered last that the walker is still inside decides.
class fpstrigger : public engine::Component {
public:
    std::vector<buycargameplay> buycar;
    engine::Ref<carcollider> carindex;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    // False for a car whose record says it is not owned (or that has no record).
    bool MayDrive(engine::GameObject* car);

private:
    const buycargameplay* RecordOf(const carcollider* car);
    carcollider* CarOf(engine::GameObject& volume);
    // Shows the enter button or the locked notice for the volume that decides, or neither.
    void Offer();
    // The entry volumes the walker is inside, in the order it entered them.
    std::vector<engine::Ref<engine::GameObject>> inside_;
};

// On a level object: puts the current car on the level's start point when the level is shown.
class startposition : public engine::Component {
public:
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> startpoint;
    void OnEnable() override;
};

// On the checkpoint and parking mode roots: shows the level object of the current level number.
class checkpointmode : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> levels;
    int lvno = 0;
    void Start() override;
};

class parkingmode : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> levels;
    int lvno = 0;
    void Start() override;
};

// The countdown of a level.
class timer : public engine::Component {
public:
    static engine::Ref<timer> instance;
    static bool paused;
    float timeLeft = 30;
    int soundcount = 0;
    // The scene's countdown is also a service of the engine while it exists (the run's finish
    // reads its seconds left).
    void Start() override;
    void OnDestroy() override;
    void Update() override;
    // Runs the countdown out (its registered name is "wait").
    void RunOut();

private:
    // FormatCountdown(t), made again only when its whole minutes or seconds change.
    const std::string& Countdown(float t);
    std::string countdown_;
    double countdownMinutes_ = -1, countdownSeconds_ = -1;
};

// The text of a countdown: minutes and seconds, two digits each; 00:00 once it has run out.
std::string FormatCountdown(float timeLeft);

// A coin pickup: plays the pickup sound and goes when the player touches it.
class coinecollect : public engine::Component {
public:
    void OnTriggerEnter(engine::Collider& other) override;
};
