#include "game/gameplay/best_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/engine.h"
#include "game/gameplay/car_access.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/level_components.h"
#include "game/gameplay/stunt.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/run_state.h"
#include "servers/physics/pose.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/car_controller.h"
#include "world/vehicle/car_model.h"
#include "world/vehicle/follow_camera.h"

engine::Ref<bestrun> bestrun::instance;

using engine::Vec3;

namespace {

constexpr float kSampleStep = 1.0f / track::PoseTrack::kRate;
// How long a split stays on the driving screen.
constexpr float kSplitSeconds = 3;
// The ghost: how much of it shows, and the camera distance within which it fades out.
constexpr float kGhostAlpha = 0.45f;
constexpr float kGhostClear = 1.5f, kGhostFade = 5.0f;
// The replay's trackside cameras: how far apart along the route, how far aside, how near the car
// comes before the shot cuts to them, and the slow motion at the biggest jump.
constexpr float kTracksideEvery = 120;
constexpr int kMostTrackside = 4;
constexpr float kTracksideAside = 8, kTracksideUp = 2.5f, kTracksideReach = 32;
constexpr float kSlowRate = 0.35f;
constexpr int kShortestJumpSamples = 6;

Vec3 Flat(Vec3 v) {
    v.y = 0;
    return v;
}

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
    if (stunt) {
        stuntgamemanager* m = stuntgamemanager::instance.get();
        return m ? m->player.get() : nullptr;
    }
    gamemanager* m = gamemanager::instance.get();
    return m ? m->player.get() : nullptr;
}

track::Pose bestrun::ReadPose(engine::GameObject& car) const {
    track::Pose p;
    p.position = car.transform.position();
    p.rotation = car.transform.rotation();
    if (auto* c = car.GetComponent<vehicle::CarController>()) {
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

engine::GameObject* bestrun::SlotCar(int index) const {
    std::vector<engine::GameObject*> slots;
    if (stunt) {
        if (stuntgamemanager* m = stuntgamemanager::instance.get())
            slots = {m->torvane.get(), m->hilux.get(), m->grandy.get(), m->civic.get(),
                     m->civic2022.get(), m->civic2008.get(), m->lc300.get()};
    } else if (gamemanager* m = gamemanager::instance.get()) {
        slots = m->Slots();
    }
    return index >= 0 && index < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(index)] : nullptr;
}

void bestrun::BuildWholeGhost(engine::GameObject& car, vehicle::CarModel& model) {
    engine::Engine& e = engine();
    engine::GameObject* root = e.CreateObject("Ghost");
    ghost_ = root;
    engine::GameObject* part = e.CreateObject("Whole", root);
    auto* r = part->AddComponent<engine::MeshRenderer>();
    r->generated = model.WholeMesh(false);
    r->castShadows = false;
    engine::Color c{0.8f, 0.8f, 0.85f, 1};
    if (engine::GameObject* paint = car.FindChild("Paint"))
        if (auto* m = paint->GetComponent<engine::Material>()) c = m->color;
    c = {c.r * 0.5f + 0.35f, c.g * 0.5f + 0.42f, c.b * 0.5f + 0.5f, kGhostAlpha};
    r->color = c;
    ghostParts_.push_back(r);
    ghostColors_.push_back(c);
    PlaceGhost(0);
}

void bestrun::OnDestroy() {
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
    if (timer* t = timer::instance.get()) f.left = std::max(0.0f, t->timeLeft);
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

void bestrun::BuildGhost(engine::GameObject& car) {
    engine::Engine& e = engine();
    engine::GameObject* root = e.CreateObject("Ghost");
    ghost_ = root;
    auto* controller = car.GetComponent<vehicle::CarController>();
    engine::GameObject* wheels[2] = {controller ? controller->frontLeftWheelVisual.get() : nullptr,
                                     controller ? controller->frontRightWheelVisual.get() : nullptr};
    const Vec3 unit{1, 1, 1};
    for (int w = 0; w < 2; ++w) {
        if (!wheels[w]) continue;
        engine::GameObject* pivot = e.CreateObject("Wheel" + std::to_string(w), root);
        physics::Pose rel = physics::RelativePose(*wheels[w], car, unit);
        pivot->transform.localPosition = rel.position;
        pivot->transform.localRotation = rel.rotation;
        ghostWheels_[w] = pivot;
        ghostWheelRest_[w] = rel.rotation;
    }
    for (engine::MeshRenderer* r : e.FindAll<engine::MeshRenderer>()) {
        engine::GameObject& o = r->gameObject();
        int wheel = -1;
        bool inCar = false;
        for (engine::GameObject* a = &o; a; a = a->parent()) {
            if (a == wheels[0]) wheel = 0;
            if (a == wheels[1]) wheel = 1;
            if (a == &car) inCar = true;
        }
        if (!inCar || (r->generated && r->generated->data().indices.empty())) continue;
        engine::GameObject* from = wheel >= 0 ? wheels[wheel] : &car;
        engine::GameObject* parent = wheel >= 0 && ghostWheels_[wheel] ? ghostWheels_[wheel].get() : root;
        engine::GameObject* part = e.CreateObject(o.name, parent);
        physics::Pose rel = physics::RelativePose(o, *from, unit);
        part->transform.localPosition = rel.position;
        part->transform.localRotation = rel.rotation;
        part->transform.localScale = rel.scale;
        auto* copy = part->AddComponent<engine::MeshRenderer>();
        copy->mesh = r->mesh;
        copy->generated = r->generated;
        copy->simpler = r->simpler;
        copy->simplerBeyond = r->simplerBeyond;
        copy->glow = r->glow;
        copy->castShadows = false;
        engine::Color c = r->material ? r->material->color : r->color;
        // A pale, cool tint: the ghost reads as a ghost over any paint.
        c = {c.r * 0.5f + 0.35f, c.g * 0.5f + 0.42f, c.b * 0.5f + 0.5f, kGhostAlpha};
        copy->color = c;
        ghostParts_.push_back(copy);
        ghostColors_.push_back(c);
    }
    PlaceGhost(0);
}

engine::GameObject* bestrun::ViewCamera() const {
    // The camera drawing the world: the highest enabled one shown.
    engine::Camera* best = nullptr;
    for (const auto& ref : cameras_) {
        engine::Camera* c = ref.get();
        if (c && c->enabled() && c->gameObject().activeInHierarchy() && (!best || c->depth > best->depth)) best = c;
    }
    return best ? &best->gameObject() : nullptr;
}

void bestrun::PlaceGhost(float seconds) {
    engine::GameObject* g = ghost_.get();
    if (!g) return;
    // Past the end of its run the ghost has finished: it goes.
    const bool on = ghostsOn_ && !replaying_ && seconds <= ghostRun_.Duration() + 1.0f;
    if (g->activeSelf() != on) g->SetActive(on);
    if (!on) return;
    const track::Pose p = ghostRun_.At(seconds);
    g->transform.SetPosition(p.position);
    g->transform.SetRotation(p.rotation);
    for (int w = 0; w < 2; ++w)
        if (engine::GameObject* pivot = ghostWheels_[w].get())
            pivot->transform.localRotation = engine::Quat::AxisAngle({0, 1, 0}, p.steer) * ghostWheelRest_[w];
    float fade = 1;
    if (engine::GameObject* cam = ViewCamera()) {
        const float d = Distance(cam->transform.position(), p.position + Vec3{0, 0.7f, 0});
        fade = engine::Clamp01((d - kGhostClear) / (kGhostFade - kGhostClear));
    }
    for (size_t i = 0; i < ghostParts_.size(); ++i)
        if (engine::MeshRenderer* r = ghostParts_[i].get()) r->color.a = ghostColors_[i].a * fade;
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

void bestrun::PlanShots() {
    shots_.clear();
    trackside_.clear();
    const auto& poses = run_.poses;
    const float end = run_.Duration();
    std::vector<float> along(poses.size(), 0.0f);
    for (size_t i = 1; i < poses.size(); ++i) along[i] = along[i - 1] + Distance(poses[i].position, poses[i - 1].position);
    const float length = along.empty() ? 0 : along.back();
    std::vector<Shot> wanted;
    // Trackside cameras spread along the route by distance, alternately either side of it.
    const int count = std::min(kMostTrackside, static_cast<int>(length / kTracksideEvery));
    for (int k = 0; k < count; ++k) {
        const float at = length * (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
        size_t i = static_cast<size_t>(std::lower_bound(along.begin(), along.end(), at) - along.begin());
        i = std::min(i, poses.size() - 1);
        const Vec3 side = Flat(poses[i].rotation * Vec3{1, 0, 0}).Normalized() * (k % 2 ? -kTracksideAside : kTracksideAside);
        const Vec3 cam = poses[i].position + side + Vec3{0, kTracksideUp, 0};
        size_t a = i, b = i;
        while (a > 0 && Distance(poses[a - 1].position, cam) < kTracksideReach) --a;
        while (b + 1 < poses.size() && Distance(poses[b + 1].position, cam) < kTracksideReach) ++b;
        trackside_.push_back(cam);
        wanted.push_back({static_cast<float>(a) * kSampleStep, static_cast<float>(b) * kSampleStep,
                          static_cast<int>(trackside_.size()) - 1, 1.0f});
    }
    // The biggest jump of a stunt level, in slow motion from low beside the landing.
    if (mode_ == medals::Mode::Stunt) {
        size_t bestFrom = 0, bestLength = 0;
        for (size_t i = 0; i < poses.size();) {
            if (!poses[i].airborne) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < poses.size() && poses[j].airborne) ++j;
            if (j - i > bestLength) bestFrom = i, bestLength = j - i;
            i = j;
        }
        if (bestLength >= static_cast<size_t>(kShortestJumpSamples)) {
            const size_t mid = bestFrom + bestLength / 2;
            const Vec3 side = Flat(poses[mid].rotation * Vec3{1, 0, 0}).Normalized() * 11.0f;
            trackside_.push_back(poses[mid].position + side + Vec3{0, -0.5f, 0});
            Shot jump{std::max(0.0f, static_cast<float>(bestFrom) * kSampleStep - 0.4f),
                      std::min(end, static_cast<float>(bestFrom + bestLength) * kSampleStep + 0.4f),
                      static_cast<int>(trackside_.size()) - 1, kSlowRate};
            // The jump's shot wins over any trackside one that overlaps it.
            std::vector<Shot> kept;
            for (const Shot& s : wanted) {
                if (s.to <= jump.from || s.from >= jump.to) kept.push_back(s);
                else if (s.from < jump.from) kept.push_back({s.from, jump.from, s.camera, s.rate});
            }
            kept.push_back(jump);
            wanted = kept;
        }
    }
    std::sort(wanted.begin(), wanted.end(), [](const Shot& a, const Shot& b) { return a.from < b.from; });
    // Chase between them; trackside shots cut in where the car comes by.
    float t = 0;
    for (Shot s : wanted) {
        s.from = std::max(s.from, t);
        if (s.to - s.from < 0.5f) continue;
        if (s.from > t) shots_.push_back({t, s.from, -1, 1.0f});
        shots_.push_back(s);
        t = s.to;
    }
    if (t < end) shots_.push_back({t, end, -1, 1.0f});
}

void bestrun::replay() {
    engine::Engine& e = engine();
    if (replaying_) return;
    if (run_.poses.size() < 2) {
        e.log().Info("bestrun: nothing to replay yet");
        return;
    }
    // A replay shows a finished run; asked for mid-run it ends the recording first.
    if (!finished_) Finish(false);
    concealed_.clear();
    for (auto& p : panels) {
        if (!p || !p->activeSelf()) continue;
        Concealed c;
        c.panel = p;
        if (auto* w = p->GetComponent<engine::Panel>()) {
            c.alpha = w->color.a;
            w->color.a = 0;
        }
        for (auto& child : p->children())
            if (child->activeSelf()) {
                c.shown.push_back(child.get());
                child->SetActive(false);
            }
        concealed_.push_back(std::move(c));
    }
    hidden_.clear();
    for (auto& o : hide)
        if (o && o->activeSelf()) {
            hidden_.push_back(o);
            o->SetActive(false);
        }
    if (replayui) replayui->SetActive(true);
    engine::GameObject* car = Car();
    auto* body = car ? car->GetComponent<physics::Rigidbody>() : nullptr;
    carWasKinematic_ = body && body->isKinematic;
    car::SetKinematic(car, true);
    cameraWasShown_ = camera && camera->activeSelf();
    if (camera) {
        camera->SetActive(true);
        if (auto* follow = camera->GetComponent<vehicle::FollowCamera>()) follow->target = car;
    }
    if (ghost_) ghost_->SetActive(false);
    PlanShots();
    replayClock_ = 0;
    replaying_ = true;
    PlaceReplay();
    e.log().Info("bestrun: replay of " + run_.level + ", " + std::to_string(shots_.size()) + " shots");
}

void bestrun::PlaceReplay() {
    engine::GameObject* car = Car();
    const track::Pose p = run_.At(replayClock_);
    samplesRead_ = 2;
    if (car) {
        car->transform.SetPosition(p.position);
        car->transform.SetRotation(p.rotation);
    }
    const Shot* now = nullptr;
    for (const Shot& s : shots_)
        if (replayClock_ >= s.from && replayClock_ < s.to) now = &s;
    engine::GameObject* cam = camera.get();
    if (!cam) return;
    auto* follow = cam->GetComponent<vehicle::FollowCamera>();
    const bool chase = !now || now->camera < 0 || now->camera >= static_cast<int>(trackside_.size());
    if (chase) {
        if (follow && !follow->enabled()) {
            follow->SetEnabled(true);
            follow->Snap();
        }
        shot_ = "chase";
        return;
    }
    if (follow && follow->enabled()) follow->SetEnabled(false);
    const Vec3 at = trackside_[static_cast<size_t>(now->camera)];
    cam->transform.SetPosition(at);
    const Vec3 look = p.position + Vec3{0, 0.8f, 0} - at;
    if (look.Length() > 1e-3f) cam->transform.SetRotation(physics::LookRotation(look));
    shot_ = now->rate < 1 ? "jump" : "trackside " + std::to_string(now->camera + 1);
}

void bestrun::replayskip() {
    if (!replaying_) return;
    for (const Shot& s : shots_)
        if (s.from > replayClock_ + 1e-4f) {
            replayClock_ = s.from;
            PlaceReplay();
            return;
        }
    EndReplay();
}

void bestrun::replayexit() {
    if (replaying_) EndReplay();
}

void bestrun::EndReplay() {
    replaying_ = false;
    shareArmed_ = shareShot_ = false;
    shareRequest_ = false;
    engine::GameObject* car = Car();
    if (car && !run_.poses.empty()) {
        car->transform.SetPosition(run_.poses.back().position);
        car->transform.SetRotation(run_.poses.back().rotation);
    }
    car::SetKinematic(car, carWasKinematic_);
    if (camera) {
        if (auto* follow = camera->GetComponent<vehicle::FollowCamera>()) {
            follow->SetEnabled(true);
            follow->Snap();
        }
        // Lost on foot, the view goes back to the walker.
        if (!cameraWasShown_) camera->SetActive(false);
    }
    if (replayui) replayui->SetActive(false);
    for (Concealed& c : concealed_) {
        if (!c.panel) continue;
        if (auto* w = c.panel->GetComponent<engine::Panel>()) w->color.a = c.alpha;
        for (auto& child : c.shown)
            if (child) child->SetActive(true);
    }
    concealed_.clear();
    for (auto& o : hidden_)
        if (o) o->SetActive(true);
    hidden_.clear();
    shot_.clear();
}

void bestrun::share() {
    if (run_.poses.size() < 2) return;
    if (!replaying_) replay();
    if (!replaying_) return;
    // The best moment: the middle of the slow-motion jump, else where the car went fastest.
    float best = -1;
    for (const Shot& s : shots_)
        if (s.rate < 1) best = (s.from + s.to) * 0.5f;
    if (best < 0) {
        float fastest = -1;
        for (size_t i = 1; i < run_.poses.size(); ++i) {
            const float v = Distance(run_.poses[i].position, run_.poses[i - 1].position);
            if (v > fastest) fastest = v, best = static_cast<float>(i) * kSampleStep;
        }
    }
    // A run fastest at its very end (a straight dash to the finish) keeps its picture inside the
    // run: at the end itself the replay would close before the frame is taken.
    replayClock_ = std::clamp(best, 0.0f, std::max(0.0f, run_.Duration() - 4 * kSampleStep));
    PlaceReplay();
    shareArmed_ = true;
}

void bestrun::ShowGhostSetting() {
    if (ghostlabel) ghostlabel->text = ghostsOn_ ? "GHOST: ON" : "GHOST: OFF";
}

void bestrun::ghosttoggle() {
    ghostsOn_ = !ghostsOn_;
    prefs::Set(engine(), keys::ghosts, ghostsOn_ ? 1 : 0);
    ShowGhostSetting();
    if (hasGhost()) PlaceGhost(clock_);
}

bool bestrun::TakeShareRequest() {
    const bool r = shareRequest_;
    shareRequest_ = false;
    return r;
}

void medalpanel::OnEnable() {
    bestrun* r = bestrun::instance.get();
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
