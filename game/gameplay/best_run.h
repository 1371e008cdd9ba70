#pragma once

#include <string>
#include <vector>

#include "core/components.h"
#include "game/gamestate/medals.h"
#include "game/gameplay/level_flow.h"
#include "game/gameplay/pose_track.h"
#include "servers/physics/physics_world.h"

namespace vehicle {
class CarController;
class CarModel;
}

// On a level object: the level's medal targets (see medals::Targets) and, for a ghost's splits,
// the object whose children are the level's split gates in driving order (a checkpoint level's
// route, a stunt level's guide).
class medaltargets : public engine::Component {
public:
    float gold = 0, silver = 0;
    float angle = 0, offset = 0;
    engine::Ref<engine::GameObject> gates;
    // How near a gate the car must come for its split, metres across the ground.
    float gateRadius = 9;

    medals::Targets targets() const { return {gold, silver, angle, offset}; }
};

// The run of a checkpoint, parking or stunt level: keeps the driven car's pose track while the
// level is played, times the split gates against the level's best run, drives that run's ghost
// beside the car, keeps the finish (best time, medal, the best run's track) and plays the run
// back as an instant replay from the win and fail panels.
class bestrun : public engine::Component, public physics::StepListener, public levelflow::LevelRun {
public:
    static engine::Ref<bestrun> instance;

    // The stunt scene's run (else the gameplay scene's, whose mode says the kind of level).
    bool stunt = false;
    // The driving screen's split ("+1.4 s", "−0.8 s"), shown for a few seconds at each gate.
    engine::Ref<engine::Text> split;
    // The follow camera's object: the replay's chase camera, moved to the trackside shots.
    engine::Ref<engine::GameObject> camera;
    // Shown while a replay plays (its SKIP and EXIT), and the panels it hides meanwhile.
    engine::Ref<engine::GameObject> replayui;
    std::vector<engine::Ref<engine::GameObject>> panels;
    // The driving screen's parts, hidden while a replay plays.
    std::vector<engine::Ref<engine::GameObject>> hide;
    // The pause panel's ghost switch: its label reads "GHOST: ON" or "GHOST: OFF".
    engine::Ref<engine::Text> ghostlabel;

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    void FixedUpdate(float dt) override;
    void PostPhysics(float dt) override;
    void OnWorldDestroyed() override { world_ = nullptr; }

    // The level is decided: a win grades and keeps the finish (best time, medal, best run);
    // either way the run is kept for the replay. Answers the finish's award, whose medal coins
    // the caller pays. Once only; later calls change nothing and answer no coins.
    medals::Award Finish(bool won) override;

    // The replay: plays the run just finished; skip goes to the next shot (the end after the
    // last), exit returns to the panel at once.
    void Replay();
    void NextShot();
    void ExitReplay();
    // Shows the best moment of the run and keeps that frame as a picture (the browser build's
    // Share); the host takes it with TakeShareRequest after drawing.
    void Share();
    // Turns the ghost of the best run on or off, saved for every level ("ghosts").
    void ToggleGhost();

    bool replaying() const { return replaying_; }
    bool TakeShareRequest();
    medals::Mode mode() const { return mode_; }
    int level() const { return level_; }
    bool recording() const { return recording_; }
    const track::PoseTrack& run() const { return run_; }
    const track::PoseTrack& ghostRun() const { return ghostRun_; }
    bool hasGhost() const { return !ghostRun_.poses.empty(); }
    engine::GameObject* ghostObject() const { return ghost_.get(); }
    const medals::Award& award() const { return award_; }
    const medals::Targets& targets() const { return targets_; }
    bool won() const { return won_; }
    // Seconds since the start of the run (the physics clock of the level).
    float clock() const { return clock_; }
    // The replay's clock, its current shot ("chase", "trackside N", "jump") and how many track
    // samples the last replay frame read (a fixed few, whatever the run's length).
    float replayClock() const { return replayClock_; }
    const std::string& shot() const { return shot_; }
    int samplesRead() const { return samplesRead_; }
    // The car's pose at each gate passed this run, with the time (for the ghost's own check).
    struct GatePass {
        float time;
        engine::Vec3 position;
    };
    const std::vector<GatePass>& gatePasses() const { return passes_; }

private:
    struct Shot {
        float from, to;
        int camera;  // -1 chase, else a trackside camera
        float rate;  // replay seconds per game second
    };
    // Finds the level shown, its targets and gates and its best run; starts the recording.
    void Begin();
    engine::GameObject* Car() const;
    track::Pose ReadPose(engine::GameObject& car) const;
    mutable engine::Ref<engine::GameObject> poseCar_;
    mutable engine::Ref<vehicle::CarController> poseController_;
    void Gate(engine::GameObject& car);
    void BuildGhost(engine::GameObject& car);
    void BuildWholeGhost(engine::GameObject& car, vehicle::CarModel& model);
    // The car slot of a car index in this scene, shown or not.
    engine::GameObject* SlotCar(int index) const;
    void PlaceGhost(float seconds);
    engine::GameObject* ViewCamera() const;
    void PlaceReplay();
    void PlanShots();
    void EndReplay();

    physics::PhysicsWorld* world_ = nullptr;
    medals::Mode mode_ = medals::Mode::Checkpoint;
    int level_ = 0;
    bool timed_ = false, begun_ = false;
    int beginTries_ = 0;
    bool recording_ = false, finished_ = false, won_ = false;
    medals::Targets targets_;
    medals::Award award_;
    engine::Ref<engine::GameObject> gates_;
    float gateRadius_ = 9;
    size_t nextGate_ = 0;
    std::vector<GatePass> passes_;
    float splitShown_ = 0;

    float clock_ = 0, nextSample_ = 0;
    track::Pose before_;
    bool haveBefore_ = false;
    track::PoseTrack run_, ghostRun_;

    void ShowGhostSetting();
    bool ghostsOn_ = true, ghostReadable_ = false;
    engine::Ref<engine::GameObject> ghost_;
    std::vector<engine::Ref<engine::MeshRenderer>> ghostParts_;
    std::vector<engine::Color> ghostColors_;
    // The scene's cameras, found once: the ghost fades near whichever draws.
    std::vector<engine::Ref<engine::Camera>> cameras_;
    engine::Ref<engine::GameObject> ghostWheels_[2];
    engine::Quat ghostWheelRest_[2];

    bool replaying_ = false, shareRequest_ = false, shareArmed_ = false, shareShot_ = false;
    float shareWait_ = 0;  // seconds the taken picture's request has waited for the host
    float replayClock_ = 0;
    std::vector<Shot> shots_;
    std::vector<engine::Vec3> trackside_;
    std::string shot_;
    int samplesRead_ = 0;
    // The panels the replay stands in for stay shown (showing one again would count as a new
    // showing: its reward, its sound): their backing turns clear and their contents hide.
    struct Concealed {
        engine::Ref<engine::GameObject> panel;
        float alpha = 1;
        std::vector<engine::Ref<engine::GameObject>> shown;
    };
    std::vector<Concealed> concealed_;
    std::vector<engine::Ref<engine::GameObject>> hidden_;
    bool carWasKinematic_ = false, cameraWasShown_ = true;
};

// On the win panel: what the finish earned ("NEW BEST 0:41.3", the medal, the next medal's
// target), filled each time the panel shows.
class medalpanel : public engine::Component {
public:
    engine::Ref<engine::Text> best;
    engine::Ref<engine::Text> medal;
    engine::Ref<engine::Text> next;
    void OnEnable() override;
};

// "+1.4 s" behind the best run, "−0.8 s" ahead of it.
std::string SplitText(float delta);
