#include "sim_clock.h"

#include <memory>

#include "core/engine.h"

namespace sdk {

namespace {

// Frame times add up in floating point; a completion due "now" must not slip a frame.
constexpr double kTimeEpsilon = 1e-6;

struct PendingCall {
    std::function<double(double)> delay;
    std::function<void()> fn;
    bool started = false;
    double due = 0;
};

// Runs in the engine's queue every frame until its time has come; the queue is the only timer.
struct Poll {
    engine::Engine* engine;
    std::shared_ptr<PendingCall> call;

    bool operator()() const {
        if (!call->started) {
            call->started = true;
            // The queue runs at the start of the frame after the request was made.
            double requestTime = engine->unscaledTime() - engine->unscaledDeltaTime();
            call->due = requestTime + (call->delay ? call->delay(requestTime) : 0.0);
        }
        if (engine->unscaledTime() + kTimeEpsilon >= call->due) {
            auto fn = std::move(call->fn);
            if (fn) fn();
            return true;
        }
        return false;
    }
};

}  // namespace

void RunAfter(engine::Engine& engine, double seconds, std::function<void()> fn) {
    RunAfterChosenDelay(
        engine, [seconds](double) { return seconds; }, std::move(fn));
}

void RunAfterChosenDelay(engine::Engine& engine, std::function<double(double)> delay,
                         std::function<void()> fn) {
    auto call = std::make_shared<PendingCall>();
    call->delay = std::move(delay);
    call->fn = std::move(fn);
    engine.PostToMainThreadUntil(Poll{&engine, call});
}

}  // namespace sdk
