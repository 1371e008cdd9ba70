#pragma once
// Driving the gameplay scene for the benchmarks: a route read from the scene, driven round and
// round by a simple steering rule, so the figures time a car moving along the roads.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/game.h"
#include "gamestate/run_state.h"
#include "platform/engine/components.h"
#include "platform/traffic/traffic_spawner.h"
#include "platform/vehicle/car_controller.h"

namespace benchroute {

class RouteDriver {
public:
    // The route: checkpoint level 0 runs north along the middle road, from its start point past
    // its coins to its finish; the drive goes on round the east half of the city and back to the
    // start, on the traffic lanes that run that way (the scene's road data), so it never ends and
    // never meets traffic head on. The points are read from the scene.
    bool Read(engine::Engine& e, std::string& error) {
        auto at = [&](const char* path, engine::Vec3& out) {
            engine::GameObject* o = e.Find(path);
            if (!o) error = std::string("the route needs ") + path;
            else out = o->transform.position();
            return o != nullptr;
        };
        engine::Vec3 start, c0, c1, c2, finish, northUp, northEnd, southEnd, southDown;
        if (!at("/CheckpointMode/Level0/StartPoint", start) || !at("/CheckpointMode/Level0/Coins/Coin0", c0) ||
            !at("/CheckpointMode/Level0/Coins/Coin1", c1) || !at("/CheckpointMode/Level0/Coins/Coin2", c2) ||
            !at("/CheckpointMode/Level0/Finish", finish) || !at("/Roads/CrossA/P1", northUp) ||
            !at("/Roads/OuterCCW/P2", northEnd) || !at("/Roads/OuterCCW/P3", southEnd) ||
            !at("/Roads/CrossA/P0", southDown))
            return false;
        // Into the ring's outer lane at each end, so the turns cross no lane head on.
        route_ = {start, c0, c1, c2, finish, {northUp.x, 0, northEnd.z}, northEnd, southEnd,
                  {southDown.x, 0, southEnd.z}, southDown};
        next_ = 1;
        return true;
    }

    // Sets the driving input towards the next point of the route.
    void Steer(engine::Engine& e, engine::GameObject& car) {
        float kmh = 0;
        if (auto* cc = car.GetComponent<vehicle::CarController>()) kmh = cc->speed;
        Steer(car.transform.position(), car.transform.forward(), kmh, e.input());
    }

    // The same for any car: where it is, where it faces, its speed.
    void Steer(engine::Vec3 p, engine::Vec3 f, float kmh, engine::InputState& in) {
        engine::Vec3 to = route_[next_] - p;
        to.y = 0;
        if (to.Length() < 10) {
            next_ = (next_ + 1) % route_.size();
            to = route_[next_] - p;
            to.y = 0;
        }
        f.y = 0;
        float len = to.Length() * f.Length();
        float cross = len > 0 ? (f.z * to.x - f.x * to.z) / len : 0;  // > 0: the point is to the right
        float dot = len > 0 ? (f.x * to.x + f.z * to.z) / len : 1;
        float angle = std::atan2(cross, dot);
        speedSum_ += std::fabs(kmh);
        if (std::fabs(kmh) < 3) ++slow_;
        ++frames_;
        // Held up (a traffic car stopped across the way): back off for a moment, as a player would.
        stuck_ = std::fabs(kmh) < 3 ? stuck_ + 1 : 0;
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
        float want = std::fabs(angle) > 0.5f ? 18.0f : 32.0f;
        in.throttle = kmh < want ? 1.0f : 0.0f;
        in.brake = kmh > want + 15 ? 0.5f : 0.0f;
    }

    // Starts the speed record afresh (after the warm-up).
    void Reset() {
        speedSum_ = 0;
        slow_ = frames_ = 0;
    }

    // Fails the benchmark when the car mostly stood still (stuck on a wall, say). Runs shorter
    // than a few seconds of driving are not judged.
    void Check(benchmark::State& state) const {
        if (frames_ < 250) return;
        double mean = speedSum_ / static_cast<double>(frames_);
        state.counters["mean_kmh"] = mean;
        state.counters["slow_share"] = static_cast<double>(slow_) / static_cast<double>(frames_);
        if (mean < 5 || slow_ * 2 > frames_)
            state.SkipWithError(("the car hardly moved: mean " + std::to_string(mean) + " km/h, " +
                                 std::to_string(100 * slow_ / frames_) + " % of frames below 3 km/h")
                                    .c_str());
    }

    const std::vector<engine::Vec3>& points() const { return route_; }

private:
    std::vector<engine::Vec3> route_;
    size_t next_ = 0;
    double speedSum_ = 0;
    long slow_ = 0, frames_ = 0;
    int stuck_ = 0, reversing_ = 0;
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

inline traffic::TrafficSpawner* Traffic(engine::Engine& e) {
    traffic::TrafficSpawner* found = nullptr;
    e.ForEachComponent([&](engine::Component* c) {
        if (auto* t = dynamic_cast<traffic::TrafficSpawner*>(c)) found = t;
    }, true);
    return found;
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
    for (int i = 0; i < warm; ++i) d.Frame();
    d.route.Reset();
    // CITYDRIVE_BENCH_TRACE=1 prints where the car goes, to see the route driven.
    if (std::getenv("CITYDRIVE_BENCH_TRACE")) {
        for (int i = 0; i < 3000; ++i) {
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
