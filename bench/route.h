#pragma once
// Driving the gameplay scene for the benchmarks: a route read from the scene, driven round and
// round by a simple steering rule, so the figures time a car moving along the roads.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/game.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/level_components.h"
#include "game/gamestate/run_state.h"
#include "core/components.h"
#include "world/traffic/traffic_spawner.h"
#include "world/vehicle/car_controller.h"

namespace benchroute {

inline traffic::TrafficSpawner* Traffic(engine::Engine& e) {
    traffic::TrafficSpawner* found = nullptr;
    e.ForEachComponent([&](engine::Component* c) {
        if (auto* t = dynamic_cast<traffic::TrafficSpawner*>(c)) found = t;
    }, true);
    return found;
}

class RouteDriver {
public:
    // The route: of the scene's traffic lanes (each child of the traffic's roads object is a
    // closed loop of points), the one that passes closest to checkpoint level 0's start point,
    // coins and finish in that order, driven round and round in its own direction from the start
    // point. So the drive follows the scene's road and route data, wherever they are.
    bool Read(engine::Engine& e, std::string& error) {
        std::vector<engine::Vec3> marks;
        auto mark = [&](const std::string& path) {
            if (engine::GameObject* o = e.Find(path)) marks.push_back(o->transform.position());
        };
        mark("/CheckpointMode/Level0/StartPoint");
        if (engine::GameObject* coins = e.Find("/CheckpointMode/Level0/Coins"))
            for (auto& c : coins->children()) marks.push_back(c->transform.position());
        mark("/CheckpointMode/Level0/Finish");
        traffic::TrafficSpawner* spawner = Traffic(e);
        engine::GameObject* roads = spawner ? spawner->roads.get() : nullptr;
        if (marks.size() < 2 || !roads) {
            error = "the route needs checkpoint level 0 and the traffic's roads";
            return false;
        }
        double best = 1e30;
        for (auto& laneObject : roads->children()) {
            std::vector<engine::Vec3> lane;
            for (auto& p : laneObject->children()) lane.push_back(Flat(p->transform.position()));
            if (lane.size() < 2) continue;
            double length = 0, cost = 0, last = -1;
            for (size_t i = 0; i < lane.size(); ++i) length += (lane[(i + 1) % lane.size()] - lane[i]).Length();
            bool inOrder = true;
            double startAt = 0;
            for (size_t k = 0; k < marks.size(); ++k) {
                double at = 0, distance = 0;
                Nearest(lane, Flat(marks[k]), at, distance);
                cost += distance;
                if (k == 0) startAt = at;
                // Each mark further along the loop from the start than the one before.
                double ahead = std::fmod(at - startAt + length, length);
                if (k > 0 && ahead < last) inOrder = false;
                last = ahead;
            }
            if (!inOrder || cost >= best) continue;
            best = cost;
            // From the first point past the start mark, once round.
            size_t first = 0;
            double walked = 0;
            for (size_t i = 0; i < lane.size(); ++i) {
                walked += (lane[(i + 1) % lane.size()] - lane[i]).Length();
                if (walked > startAt) {
                    first = (i + 1) % lane.size();
                    break;
                }
            }
            route_.clear();
            for (size_t i = 0; i < lane.size(); ++i) route_.push_back(lane[(first + i) % lane.size()]);
        }
        if (route_.empty()) {
            error = "no traffic lane runs along checkpoint level 0";
            return false;
        }
        // The car starts on the segment that ends at the first point.
        seg_ = route_.size() - 1;
        spawner_ = spawner;
        return true;
    }

    // Sets the driving input towards the next point of the route, slowing for the traffic ahead.
    void Steer(engine::Engine& e, engine::GameObject& car) {
        float kmh = 0;
        if (controllerOf_.get() != &car) {
            controllerOf_ = &car;
            controller_ = car.GetComponent<vehicle::CarController>();
        }
        if (vehicle::CarController* cc = controller_.get()) kmh = cc->speed;
        others_.clear();
        if (traffic::TrafficSpawner* t = spawner_.get())
            for (int i = 0; i < t->carCount(); ++i)
                if (engine::GameObject* o = t->car(i); o && o->activeInHierarchy()) others_.push_back(o->transform.position());
        Steer(car.transform.position(), car.transform.forward(), kmh, others_, e.input());
    }

    // The same for any car: where it is, where it faces, its speed.
    void Steer(engine::Vec3 p, engine::Vec3 f, float kmh, const std::vector<engine::Vec3>& others,
               engine::InputState& in) {
        // Follow the lane line itself: aim at the point kLookAhead metres along the route past
        // where the car is, so the car keeps to its lane round every corner.
        const size_t n = route_.size();
        p.y = 0;
        for (size_t guard = 0; guard < n; ++guard) {
            engine::Vec3 a = route_[seg_], ab = route_[(seg_ + 1) % n] - a;
            float len2 = ab.Dot(ab);
            if (len2 > 0 && (p - a).Dot(ab) <= len2) break;
            seg_ = (seg_ + 1) % n;
        }
        engine::Vec3 a = route_[seg_], ab = route_[(seg_ + 1) % n] - a;
        float len2 = ab.Dot(ab);
        float t = len2 > 0 ? std::fmax(0.0f, (p - a).Dot(ab) / len2) : 0;
        engine::Vec3 cur = a + ab * t;
        float remain = kLookAhead;
        engine::Vec3 aim = cur;
        for (size_t k = seg_, guard = 0; guard < n; ++guard, k = (k + 1) % n) {
            engine::Vec3 end = route_[(k + 1) % n];
            float d = (end - cur).Length();
            if (d >= remain) {
                aim = cur + (end - cur) * (remain / d);
                break;
            }
            remain -= d;
            cur = end;
            aim = end;
        }
        engine::Vec3 to = aim - p;
        to.y = 0;
        f.y = 0;
        if (f.Length() > 0) f = f * (1.0f / f.Length());
        float len = to.Length();
        float cross = len > 0 ? (f.z * to.x - f.x * to.z) / len : 0;  // > 0: the point is to the right
        float dot = len > 0 ? (f.x * to.x + f.z * to.z) / len : 1;
        float angle = std::atan2(cross, dot);
        // A car in the way within 14 m: hold back, as a player would.
        bool blocked = false;
        for (const engine::Vec3& o : others) {
            engine::Vec3 d = o - p;
            float along = d.x * f.x + d.z * f.z, across = std::fabs(d.x * f.z - d.z * f.x);
            if (along > 0 && along < 14 && across < 2.6f) blocked = true;
        }
        // Two cars waiting for each other at a crossing: after a while, go on anyway.
        waited_ = blocked ? waited_ + 1 : 0;
        if (waited_ > 150) pushing_ = 90;
        if (pushing_ > 0) {
            --pushing_;
            waited_ = 0;
            blocked = false;
        }
        speedSum_ += std::fabs(kmh);
        if (frames_ > 0) metres_ += Flat(p - last_).Length();
        last_ = p;
        if (std::fabs(kmh) < 3) ++slow_;
        ++frames_;
        // Stuck against something that is not a car ahead: back off for a moment.
        stuck_ = std::fabs(kmh) < 3 && !blocked ? stuck_ + 1 : 0;
        if (stuck_ > 90) reversing_ = 60;
        if (reversing_ > 0) {
            --reversing_;
            stuck_ = 0;
            in.throttle = -1;
            in.steer = angle > 0 ? -1.0f : 1.0f;
            in.brake = 0;
            return;
        }
        in.steer = std::fmax(-1.0f, std::fmin(1.0f, angle * 2.0f));
        // Slow for sharp turns, and keep to a town speed.
        float want = blocked ? 0.0f : (std::fabs(angle) > 0.5f ? 18.0f : 32.0f);
        in.throttle = kmh < want ? 1.0f : 0.0f;
        in.brake = kmh > want + 15 || (blocked && kmh > 1) ? 0.6f : 0.0f;
    }

    // Starts the speed record afresh (after the warm-up).
    void Reset() {
        speedSum_ = metres_ = 0;
        slow_ = frames_ = 0;
    }

    // Fails the benchmark when the car mostly stood still (stuck on a wall, say): a mean under
    // 4 km/h, or over 70 % of frames below 3 km/h (waiting at lights behind traffic stays well
    // under that). Runs shorter than a few seconds of driving are not judged.
    void Check(benchmark::State& state) const {
        if (gamemanager* m = gamemanager::instance.get(); m && m->outcome() != gamemanager::Outcome::None)
            return state.SkipWithError("the level ended during the drive");
        if (frames_ < 250) return;
        double mean = speedSum_ / static_cast<double>(frames_);
        state.counters["mean_kmh"] = mean;
        state.counters["metres"] = metres_;
        state.counters["slow_share"] = static_cast<double>(slow_) / static_cast<double>(frames_);
        if (mean < 4 || slow_ * 10 > frames_ * 7)
            state.SkipWithError(("the car hardly moved: mean " + std::to_string(mean) + " km/h, " +
                                 std::to_string(100 * slow_ / frames_) + " % of frames below 3 km/h")
                                    .c_str());
    }

    const std::vector<engine::Vec3>& points() const { return route_; }

private:
    static engine::Vec3 Flat(engine::Vec3 v) { return {v.x, 0, v.z}; }

    // The nearest place to `q` on the closed polyline: how far along it, and how far off.
    static void Nearest(const std::vector<engine::Vec3>& lane, engine::Vec3 q, double& at, double& distance) {
        double walked = 0;
        distance = 1e30;
        for (size_t i = 0; i < lane.size(); ++i) {
            engine::Vec3 a = lane[i], b = lane[(i + 1) % lane.size()];
            engine::Vec3 ab = b - a;
            float len = ab.Length();
            float t = len > 0 ? std::fmax(0.0f, std::fmin(1.0f, (q - a).Dot(ab) / (len * len))) : 0;
            double d = (a + ab * t - q).Length();
            if (d < distance) {
                distance = d;
                at = walked + t * len;
            }
            walked += len;
        }
    }

    std::vector<engine::Vec3> route_;
    engine::Ref<traffic::TrafficSpawner> spawner_;
    std::vector<engine::Vec3> others_;
    engine::Ref<engine::GameObject> controllerOf_;
    engine::Ref<vehicle::CarController> controller_;
    static constexpr float kLookAhead = 8;
    size_t seg_ = 0;
    double speedSum_ = 0, metres_ = 0;
    engine::Vec3 last_;
    long slow_ = 0, frames_ = 0;
    int stuck_ = 0, reversing_ = 0, waited_ = 0, pushing_ = 0;
};

struct Drive {
    app::Game game;
    benchroute::RouteDriver route;
    engine::GameObject* car = nullptr;
    explicit Drive(app::GameOptions o) : game(std::move(o)) {}

    void Frame() {
        route.Steer(game.engine(), *car);
        game.engine().RunFrame();
    }
};

inline app::GameOptions Options(float frameSeconds) {
    app::GameOptions o;
    o.memoryStore = true;
    o.fixedFrameDuration = frameSeconds;
    return o;
}


// A checkpoint level with the player in the car, driving its route. Frames of 0.02 s, so each
// frame holds exactly one physics step. `trafficCars` < 0 keeps the scene's own traffic.
inline bool StartDriving(Drive& d, float frameSeconds, benchmark::State& state, int trafficCars = -1) {
    gamestate::run.modecount = 2;
    gamestate::run.lvno = 0;
    if (!d.game.Boot("gameplay")) {
        state.SkipWithError(d.game.error().c_str());
        return false;
    }
    engine::Engine& e = d.game.engine();
    if (trafficCars >= 0) {
        traffic::TrafficSpawner* t = Traffic(e);
        if (!t) {
            state.SkipWithError("no traffic in the scene");
            return false;
        }
        t->count = trafficCars;
    }
    int warm = static_cast<int>(1.2f / frameSeconds);
    for (int i = 0; i < warm; ++i) e.RunFrame();
    const engine::ComponentType* gm = e.registry().Find("gamemanager");
    engine::Component* manager = gm && gm->instance ? gm->instance() : nullptr;
    if (!manager) {
        state.SkipWithError("no game manager");
        return false;
    }
    gm->Op("enter")->call(*manager, engine::OpArg{});
    const engine::FieldInfo* player = gm->Field("player");
    d.car = player ? player->type->readObject(player->place(manager)) : nullptr;
    std::string error;
    if (!d.car || !d.route.Read(e, error)) {
        state.SkipWithError(d.car ? error.c_str() : "no player car");
        return false;
    }
    // The level stays in play for as long as a benchmark drives: its finish no longer ends it
    // (the route passes through it every lap) and its countdown has time for the longest drive.
    if (engine::GameObject* finish = e.Find("/CheckpointMode/Level0/Finish")) finish->tag = "Untagged";
    if (timer* countdown = timer::instance.get()) countdown->timeLeft = 1e6f;
    for (int i = 0; i < warm; ++i) d.Frame();
    // With traffic asked for, every car is on the road before the timing starts.
    if (trafficCars >= 0) {
        traffic::TrafficSpawner* t = Traffic(e);
        for (int i = 0; i < 5000 && t->activeCount() < trafficCars; ++i) d.Frame();
        if (t->activeCount() < trafficCars) {
            state.SkipWithError(("only " + std::to_string(t->activeCount()) + " of " +
                                 std::to_string(trafficCars) + " traffic cars found a place")
                                    .c_str());
            return false;
        }
    }
    d.route.Reset();
    // CITYDRIVE_BENCH_TRACE=N prints where the car goes over N frames, to see the route driven.
    if (const char* trace = std::getenv("CITYDRIVE_BENCH_TRACE")) {
        const int frames = std::max(std::atoi(trace), 1);
        for (int i = 0; i < frames; ++i) {
            d.Frame();
            if (i % 100 == 0) {
                engine::Vec3 p = d.car->transform.position();
                std::cerr << "t=" << i * frameSeconds << " at " << p.x << " " << p.z << " kmh "
                          << d.car->GetComponent<vehicle::CarController>()->speed << "\n";
            }
        }
    }
    return true;
}

}  // namespace benchroute
