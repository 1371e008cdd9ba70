#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "game/gameplay/best_run.h"
#include "game/gameplay/best_run_parts.h"
#include "game/gameplay/car_access.h"
#include "servers/physics/pose.h"
#include "servers/physics/rigidbody.h"
#include "world/vehicle/follow_camera.h"

// The instant replay of the run just finished: its shots (chase, trackside, the biggest jump in
// slow motion), skip and exit, and the picture a share takes.

using bestrunparts::Flat;
using bestrunparts::kSampleStep;
using engine::Vec3;

namespace {

// The replay's trackside cameras: how far apart along the route, how far aside, how near the car
// comes before the shot cuts to them, and the slow motion at the biggest jump.
constexpr float kTracksideEvery = 120;
constexpr int kMostTrackside = 4;
constexpr float kTracksideAside = 8, kTracksideUp = 2.5f, kTracksideReach = 32;
constexpr float kSlowRate = 0.35f;
constexpr int kShortestJumpSamples = 6;

}  // namespace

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

void bestrun::Replay() {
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

void bestrun::NextShot() {
    if (!replaying_) return;
    for (const Shot& s : shots_)
        if (s.from > replayClock_ + 1e-4f) {
            replayClock_ = s.from;
            PlaceReplay();
            return;
        }
    EndReplay();
}

void bestrun::ExitReplay() {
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

void bestrun::Share() {
    if (run_.poses.size() < 2) return;
    if (!replaying_) Replay();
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

bool bestrun::TakeShareRequest() {
    const bool r = shareRequest_;
    shareRequest_ = false;
    return r;
}
