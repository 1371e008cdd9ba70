#include "game/gameplay/best_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/engine.h"
#include "game/gameplay/best_run_parts.h"
#include "game/gameplay/level_components.h"
#include "game/gameplay/level_controller.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/run_state.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_model.h"

// The run's recording: its track while the level is played, the split gates, the finish, and
// the win panel's account of it. The ghost and the replay are in best_run_ghost.cpp and
// best_run_replay.cpp.

engine::Ref<bestrun> bestrun::instance;

using bestrunparts::Flat;
using bestrunparts::kSampleStep;
using engine::Vec3;

namespace {

// How long a split stays on the driving screen.
constexpr float kSplitSeconds = 3;

track::Pose Mix(const track::Pose& a, const track::Pose& b, float t) {
    track::Pose p;
    p.position = a.position + (b.position - a.position) * t;
    p.rotation = engine::Slerp(a.rotation, b.rotation, t);
    p.steer = a.steer + (b.steer - a.steer) * t;
    p.airborne = t < 0.5f ? a.airborne : b.airborne;
    return p;
}

}  // namespace

std::string SplitText(float delta) {
    char out[32];
    // A true minus sign, as the time it saves reads on a scoreboard.
    std::snprintf(out, sizeof out, "%s%.1f s", delta < 0 ? "\xE2\x88\x92" : "+", std::fabs(delta));
    return out;
}

engine::GameObject* bestrun::Car() const {
    LevelController* m = LevelController::Of(engine());
    return m ? m->player.get() : nullptr;
}

track::Pose bestrun::ReadPose(engine::GameObject& car) const {
    track::Pose p;
    p.position = car.transform.position();
    p.rotation = car.transform.rotation();
    // The car's controller, looked up again only when the car changes (or lost it).
    vehicle::CarController* c = poseController_.get();
    if (!c || poseCar_.get() != &car) {
        c = car.GetComponent<vehicle::CarController>();
        poseCar_ = &car;
        poseController_ = c;
    }
    if (c) {
        p.steer = c->steerAngle();
        bool grounded = false;
        for (int i = 0; i < vehicle::CarController::kWheels; ++i) grounded = grounded || c->WheelGrounded(i);
        p.airborne = !grounded;
    }
    return p;
}

void bestrun::Start() {
    engine::Engine& e = engine();
    if (!instance) instance = this;
    if (!e.service<levelflow::LevelRun>()) e.SetService<levelflow::LevelRun>(this);
    ghostsOn_ = prefs::Get(e, keys::ghosts) != 0;
    ShowGhostSetting();
    if (split) split->gameObject().SetActive(false);
    if (replayui) replayui->SetActive(false);
    if (stunt) {
        mode_ = medals::Mode::Stunt;
        level_ = gamestate::run.stuntlvno;
    } else if (gamestate::run.modecount == 2) {
        mode_ = medals::Mode::Checkpoint;
        level_ = gamestate::run.lvno;
    } else if (gamestate::run.modecount == 1) {
        mode_ = medals::Mode::Parking;
        level_ = gamestate::run.lvno;
    } else {
        return;  // free roam: nothing to time
    }
    timed_ = true;
    world_ = physics::PhysicsWorld::Of(e);
    if (world_) world_->AddListener(this);
    Begin();
}

void bestrun::Begin() {
    engine::Engine& e = engine();
    // The level object is the one shown with targets on it; the mode shows it during the first
    // frame, so a few frames are given for it to appear.
    medaltargets* targets = nullptr;
    for (medaltargets* t : e.FindAll<medaltargets>())
        if (!targets) targets = t;
    if (!targets && ++beginTries_ < 10) return;
    begun_ = true;
    if (targets) {
        targets_ = targets->targets();
        gates_ = targets->gates;
        gateRadius_ = targets->gateRadius;
        // The level is the one shown, which is level 0 when the chosen number has no level.
        if (engine::GameObject* list = targets->gameObject().parent())
            for (size_t i = 0; i < list->children().size(); ++i)
                if (list->children()[i].get() == &targets->gameObject()) level_ = static_cast<int>(i);
    } else {
        e.log().Warning("bestrun: the level shown has no medal targets; a win there earns bronze");
    }
    if (gates_) run_.splits.assign(gates_->children().size(), -1.0f);
    run_.level = medals::TrackKey(mode_, level_);
    run_.car = prefs::Get(e, keys::selectedcar);
    if (run_.car < 0 || run_.car > 6) run_.car = 0;  // the managers show car 0 then
    recording_ = true;

    // The level's best run drives beside the car while ghosts are on; parking has none.
    if (mode_ == medals::Mode::Parking) return;
    const std::string saved = e.store().GetTrack(run_.level);
    if (saved.empty()) return;
    std::string why;
    if (!track::Decode(saved, run_.level, ghostRun_, why)) {
        e.log().Warning("bestrun: the best run saved for " + run_.level + " is ignored: " + why);
        return;
    }
    ghostReadable_ = true;
    for (engine::Camera* c : e.FindAll<engine::Camera>(true)) cameras_.push_back(c);
    // The ghost is the car the run was driven in: this car in every detail, another car whole.
    engine::GameObject* other = ghostRun_.car != run_.car ? SlotCar(ghostRun_.car) : nullptr;
    vehicle::CarModel* model = other ? other->GetComponent<vehicle::CarModel>() : nullptr;
    if (model)
        BuildWholeGhost(*other, *model);
    else if (engine::GameObject* car = Car())
        BuildGhost(*car);
}

void bestrun::OnDestroy() {
    if (engine().service<levelflow::LevelRun>() == this) engine().SetService<levelflow::LevelRun>(nullptr);
    if (world_) world_->RemoveListener(this);
    world_ = nullptr;
    if (ghost_) engine().Destroy(ghost_.get());
}

void bestrun::FixedUpdate(float) {
    if (!recording_) return;
    if (engine::GameObject* car = Car()) {
        before_ = ReadPose(*car);
        haveBefore_ = true;
    }
}

void bestrun::PostPhysics(float dt) {
    if (!recording_ || dt <= 0) return;
    engine::GameObject* car = Car();
    if (!car || !haveBefore_) return;
    const track::Pose after = ReadPose(*car);
    const float start = clock_;
    clock_ += dt;
    // Samples fall between steps: each is the pose of its own moment, between the step's two.
    while (nextSample_ <= clock_ + 1e-5f && run_.poses.size() < track::PoseTrack::kMaxSamples) {
        run_.poses.push_back(Mix(before_, after, engine::Clamp01((nextSample_ - start) / dt)));
        nextSample_ = static_cast<float>(run_.poses.size()) * kSampleStep;
    }
    Gate(*car);
}

void bestrun::Gate(engine::GameObject& car) {
    if (!gates_ || nextGate_ >= gates_->children().size()) return;
    const auto& gates = gates_->children();
    const Vec3 at = Flat(car.transform.position());
    // The next gate, or a later one when the car went past some without coming near.
    for (size_t g = nextGate_; g < gates.size(); ++g) {
        if ((Flat(gates[g]->transform.position()) - at).Length() > gateRadius_) continue;
        nextGate_ = g + 1;
        if (g < run_.splits.size()) run_.splits[g] = clock_;
        passes_.push_back({clock_, car.transform.position()});
        if (g < ghostRun_.splits.size() && ghostRun_.splits[g] >= 0 && split) {
            split->text = SplitText(clock_ - ghostRun_.splits[g]);
            split->gameObject().SetActive(true);
            splitShown_ = kSplitSeconds;
        }
        return;
    }
}

medals::Award bestrun::Finish(bool won) {
    if (finished_ || !recording_) return {};
    finished_ = true;
    recording_ = false;
    won_ = won;
    engine::Engine& e = engine();
    engine::GameObject* car = Car();
    // The track ends where the run did.
    if (car && (run_.poses.empty() || static_cast<float>(run_.poses.size() - 1) * kSampleStep < clock_))
        if (run_.poses.size() < track::PoseTrack::kMaxSamples) run_.poses.push_back(ReadPose(*car));
    if (!won) return {};

    medals::Finish f;
    f.taken = clock_;
    if (timer* t = e.service<timer>()) f.left = std::max(0.0f, t->timeLeft);
    if (mode_ == medals::Mode::Parking && car) {
        // How squarely the car stands in its bay: the bay is the level's finish volume.
        engine::GameObject* bay = nullptr;
        for (medaltargets* t : e.FindAll<medaltargets>())
            for (auto& c : t->gameObject().children())
                if (!bay && c->CompareTag("Finish")) bay = c.get();
        if (bay) {
            Vec3 a = Flat(car->transform.forward()).Normalized(), b = Flat(bay->transform.forward()).Normalized();
            f.angle = std::acos(engine::Clamp(std::fabs(a.Dot(b)), 0.0f, 1.0f)) / engine::kDegToRad;
            f.offset = (Flat(car->transform.position()) - Flat(bay->transform.position())).Length();
        }
    }
    const medals::Medal medal = medals::Grade(mode_, targets_, f);
    award_ = medals::Record(e, mode_, level_, medal, f.taken);
    // The best run is kept; so is a slower one where the save holds none that reads (none yet, or
    // a damaged one), so the level has a ghost again.
    if ((award_.newBest || !ghostReadable_) && mode_ != medals::Mode::Parking && run_.poses.size() >= 2)
        e.store().SetTrack(run_.level, track::Encode(run_));
    e.log().Info("bestrun: " + run_.level + " won in " + medals::FormatTime(f.taken) + ", " +
                 medals::Name(medal) + (award_.newBest ? " (new best)" : "") +
                 (award_.paid ? ", medal pays " + std::to_string(award_.paid) : ""));
    return award_;
}

void bestrun::LateUpdate() {
    if (timed_ && !begun_) Begin();
    if (splitShown_ > 0) {
        splitShown_ -= engine().unscaledDeltaTime();
        if (splitShown_ <= 0 && split) split->gameObject().SetActive(false);
    }
    if (replaying_) {
        float rate = 1;
        for (const Shot& s : shots_)
            if (replayClock_ >= s.from && replayClock_ < s.to) rate = s.rate;
        // Game time: the replay holds behind the pause and under a full-screen advertisement.
        replayClock_ += engine().deltaTime() * rate;
        if (replayClock_ >= run_.Duration()) {
            EndReplay();
            return;
        }
        PlaceReplay();
        // The shared picture is the world alone: the bar steps aside until the host has taken it.
        // The host draws once after all the game frames of a refresh (up to four on a slow
        // phone), so the request waits for it; with no host to take it, a second at most.
        if (shareShot_ && (!shareRequest_ || (shareWait_ += engine().unscaledDeltaTime()) > 1.0f)) {
            shareShot_ = false;
            shareRequest_ = false;
            if (replayui) replayui->SetActive(true);
        }
        if (shareArmed_) {
            shareArmed_ = false;
            shareRequest_ = shareShot_ = true;
            shareWait_ = 0;
            if (replayui) replayui->SetActive(false);
        }
        return;
    }
    if (hasGhost()) PlaceGhost(clock_);
}

void medalpanel::OnEnable() {
    auto* r = dynamic_cast<bestrun*>(levelflow::LevelRun::Of(engine()));
    const bool won = r && r->won();
    const medals::Award& a = won ? r->award() : medals::Award{};
    if (best) best->text = !won ? "" : (a.newBest ? "NEW BEST " : "BEST ") + medals::FormatTime(a.bestTime);
    if (medal) {
        medal->text = won ? std::string(medals::Name(a.medal)) +
                                (a.paid ? "  +" + std::to_string(a.paid) + " coins" : "")
                          : "";
        medal->color = medals::MedalColor(a.medal);
    }
    if (next) next->text = won ? medals::NextTarget(r->mode(), r->targets(), a.best) : "";
}
