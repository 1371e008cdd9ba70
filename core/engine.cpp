#include "engine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <thread>

#include "scene_loader.h"

namespace engine {

size_t NextTypeSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

namespace {
// Frame times add up in floating point; a call due "now" must not slip a frame on rounding.
constexpr double kTimeEpsilon = 1e-6;
// Going to the background waits at most this long for the save to land.
constexpr double kBackgroundFlushSeconds = 2;
}  // namespace

Engine::Engine(EngineConfig config, Registry& registry)
    : config_(std::move(config)), registry_(registry), store_(MakeMemoryStore()), rng_(config_.seed) {}

Engine::~Engine() {
    JoinLoaders(true);
    // Objects go first (their OnDestroy may still write the store), then the store commits.
    while (!roots_.empty()) {
        GameObject* last = roots_.back().get();
        DestroyNow(last);
    }
    if (store_) store_->Commit();
}

CarControl InputState::Drive() const {
    CarControl d;
    d.throttle = Clamp(throttle + keys.throttle + pad.throttle + touch.throttle, -1, 1);
    d.steer = Clamp(steer + keys.steer + pad.steer + touch.steer, -1, 1);
    d.brake = Clamp(brake + keys.brake + pad.brake + touch.brake, 0, 1);
    d.handbrake = handbrake || keys.handbrake || pad.handbrake || touch.handbrake;
    d.recover = recover || keys.recover || pad.recover || touch.recover;
    return d;
}

float Engine::FrameDuration() const {
    if (config_.fixedFrameDuration > 0) return config_.fixedFrameDuration;
    return 1.0f / static_cast<float>(targetFrameRate > 0 ? targetFrameRate : 60);
}

// One frame. The steps run in this order, each applying its queued destructions before the next:
//  1. main-thread callbacks queued by services and worker threads
//  2. input (the host has filled input() before calling)
//  3. physics in fixed 0.02 s steps of scaled time; trigger events after each step
//  4. Start of new components, then Update of every active, enabled component in scene order,
//     then the routines
//  5. delayed calls whose time has come (scaled time, so they wait at time scale 0)
//  6. LateUpdate (cameras follow what moved in Update)
//  7. draw (the windowed host draws after RunFrame returns, before the next frame)
//  8. a scene load requested during the frame takes effect
//  9. the saved-state store commits this frame's writes, so a crash loses at most this frame
// While the game is covered (SetCovered), only steps 1, 8 and 9 run and no game time passes.
void Engine::RunFrame(float unscaledDt) {
    unscaledDeltaTime_ = unscaledDt;
    unscaledTime_ += unscaledDt;
    const bool coveredBefore = covered_;
    deltaTime_ = covered_ ? 0.0f : unscaledDt * timeScale;
    time_ += deltaTime_;
    if (!covered_) realtimeClock_ += unscaledDt;
    ++frameCount_;
    cost_ = FrameCost{};
    const long allocationsBefore = HeapAllocations();
    const double cpuBefore = ThreadCpuMs();

    {
        StepTimer t(cost_, FrameStep::Queue);
        RunMainThreadQueue();
    }
    // A cover that began or ended in the queue decides this frame's game time.
    if (covered_ != coveredBefore) {
        time_ -= deltaTime_;
        deltaTime_ = covered_ ? 0.0f : unscaledDt * timeScale;
        time_ += deltaTime_;
        realtimeClock_ += covered_ ? -unscaledDt : unscaledDt;
    }
    {
        StepTimer t(cost_, FrameStep::Load);
        PollAsyncLoad();
        FlushDestroyed();
    }
    if (!covered_) {
        {
            StepTimer t(cost_, FrameStep::Physics);
            StepPhysics();
            FlushDestroyed();
        }
        {
            StepTimer t(cost_, FrameStep::Updates);
            RunStartsAndUpdates();
        }
        {
            StepTimer t(cost_, FrameStep::Routines);
            RunRoutines();
            FlushDestroyed();
        }
        {
            StepTimer t(cost_, FrameStep::DelayedCalls);
            RunDelayedCalls();
            FlushDestroyed();
        }
        {
            StepTimer t(cost_, FrameStep::LateUpdates);
            RunLateUpdates();
            FlushDestroyed();
        }
    }
    {
        StepTimer t(cost_, FrameStep::SceneChange);
        ApplySceneChange();
        if (frameCount_ >= keepMeshesUntil_) meshesKept_.clear();
    }
    {
        StepTimer t(cost_, FrameStep::Store);
        CommitStore();
    }
    cost_.cpuMs = ThreadCpuMs() - cpuBefore;
    cost_.allocations = allocationsBefore < 0 ? -1 : HeapAllocations() - allocationsBefore;
}

void Engine::RunMainThreadQueue() {
    // Two lists swapped back and forth keep their room, so a steady trickle of work costs no
    // allocation for the lists themselves. Work queued while this runs waits for the next frame.
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (mainQueue_.empty()) return;
        mainWork_.swap(mainQueue_);
    }
    for (Queued& q : mainWork_) {
        if (q.once) {
            q.once();
        } else if (q.until && !q.until()) {
            std::lock_guard<std::mutex> lock(queueMutex_);
            mainQueue_.push_back(std::move(q));
        }
    }
    mainWork_.clear();
}

void Engine::PollAsyncLoad() {
    if (!pendingAsync_) return;
    AsyncLoad& op = *pendingAsync_;
    if (config_.waitForLoads) {
        std::unique_lock<std::mutex> lock(op.mutex);
        op.parsedSignal.wait(lock, [&] { return op.parsed_.load(); });
    }
    op.progress_ = op.workerProgress_.load();
}

void Engine::PostToMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    mainQueue_.push_back({std::move(fn), nullptr});
}

void Engine::PostToMainThreadUntil(std::function<bool()> step) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    mainQueue_.push_back({nullptr, std::move(step)});
}

void Engine::StepPhysics() {
    if (timeScale <= 0) return;
    physicsAccumulator_ += deltaTime_;
    // Cap the catch-up so a long hitch cannot spiral.
    int steps = 0;
    while (physicsAccumulator_ + 1e-6f >= kFixedStep && steps < 50) {
        physicsAccumulator_ -= kFixedStep;
        if (physics_) physics_->Step(kFixedStep);
        FlushDestroyed();
        ++steps;
    }
    if (steps == 50) physicsAccumulator_ = 0;
}

void Engine::RebuildOrder() {
    order_.clear();
    for (auto& r : roots_) r->CollectComponents(order_);
    updateOrder_.clear();
    lateOrder_.clear();
    for (Component* c : order_) {
        if (c->hasUpdate_) updateOrder_.push_back(c);
        if (c->hasLateUpdate_) lateOrder_.push_back(c);
    }
    orderDirty_ = false;
}

void Engine::RunStarts() {
    if (orderDirty_) RebuildOrder();
    // Components added during this step join the order lists next frame. The Start pass runs
    // only when something may have become ready since the last one.
    if (!startsPending_) return;
    startsPending_ = false;
    const size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = order_[i];
        if (!c->started_ && c->runnable_) {
            c->started_ = true;
            if (c->hasStart_) c->Start();
        }
    }
}

void Engine::RunStartsAndUpdates() {
    RunStarts();
    if (orderDirty_) RebuildOrder();
    const size_t n = updateOrder_.size();
    Component* const* list = updateOrder_.data();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->runnable_ && c->started_) c->Update();
    }
}

void Engine::RunLateUpdates() {
    if (orderDirty_) RebuildOrder();
    const size_t n = lateOrder_.size();
    Component* const* list = lateOrder_.data();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->runnable_ && c->started_) c->LateUpdate();
    }
}

void Engine::RunRoutines() {
    if (routines_.empty()) return;
    // Routines started during this pass (into the emptied routines_) run from the next frame on.
    // The three lists pass their room round, so steady routines allocate nothing.
    routinesRunning_.swap(routines_);
    routinesKept_.clear();
    for (auto& r : routinesRunning_) {
        if (!r.owner) continue;
        if (r.step()) routinesKept_.push_back(std::move(r));
    }
    for (auto& r : routines_) routinesKept_.push_back(std::move(r));
    routinesRunning_.clear();
    routines_.swap(routinesKept_);
    routinesKept_.clear();
}

void Engine::StartRoutine(Component& owner, std::function<bool()> step) {
    routines_.push_back({Ref<Component>(&owner), std::move(step)});
}

void Engine::Invoke(Component& target, const std::string& operation, float delay) {
    const OpInfo* op = target.type() ? target.type()->Op(operation) : nullptr;
    if (!op || op->arg != OpArg::Kind::None) {
        log_.Error(std::string("Invoke: ") + target.TypeName() + " has no operation \"" + operation +
                   "\" without arguments");
        return;
    }
    delayed_.push_back({Ref<Component>(&target), op, operation, time_ + delay, delayedSeq_++, false, {}, {}});
}

void Engine::InvokeRealtime(Component& target, const std::string& operation, float delay) {
    size_t before = delayed_.size();
    Invoke(target, operation, delay);
    if (delayed_.size() == before) return;
    delayed_.back().realtime = true;
    delayed_.back().due = realtimeClock_ + delay;
}

void Engine::InvokeMember(Component& target, std::function<void(Component&)> call, std::string key, float delay,
                          bool realtime) {
    DelayedCall d{Ref<Component>(&target), nullptr, std::string(), realtime ? realtimeClock_ + delay : time_ + delay,
                  delayedSeq_++, realtime, std::move(call), std::move(key)};
    delayed_.push_back(std::move(d));
}

void Engine::CancelMember(Component& target, const std::string& key) {
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [&](const DelayedCall& d) {
                                      return d.member && d.target.get() == &target && d.memberKey == key;
                                  }),
                   delayed_.end());
}

void Engine::CancelInvoke(Component& target, const std::string& operation) {
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [&](const DelayedCall& d) {
                                      return d.target.get() == &target && d.name == operation;
                                  }),
                   delayed_.end());
}

bool Engine::IsInvoking(const Component& target, const std::string& operation) const {
    for (auto& d : delayed_)
        if (d.target.get() == &target && d.name == operation) return true;
    return false;
}

void Engine::RunDelayedCalls() {
    // Calls due now, in due-time order; those scheduled while these run wait for a later frame.
    // Their schedule entries stay until each one runs, so a call may still cancel a later one.
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const DelayedCall& d) { return !d.target; }),  // component destroyed
                   delayed_.end());
    std::vector<DelayedCall> due;
    for (auto& d : delayed_)
        if (d.due <= (d.realtime ? realtimeClock_ : time_) + kTimeEpsilon) due.push_back(d);
    // Game-time calls in due order, then those on the clock: the two clocks do not compare.
    std::stable_sort(due.begin(), due.end(), [](const DelayedCall& a, const DelayedCall& b) {
        if (a.realtime != b.realtime) return !a.realtime;
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& d : due) {
        auto it = std::find_if(delayed_.begin(), delayed_.end(),
                               [&](const DelayedCall& s) { return s.seq == d.seq; });
        if (it == delayed_.end()) continue;  // cancelled by a call that ran before it
        delayed_.erase(it);
        Component* c = d.target.get();
        if (!c || c->destroyPending_) continue;
        if (d.member)
            d.member(*c);
        else
            d.op->call(*c, OpArg{});
    }
}

// ---- the application ----

// The generator's numbers are standard, the library's ways of bringing them into a range are
// not: the mapping is written out here (Lemire's multiply-and-reject, as the desktop's library
// does it), so a seed gives the same game with every standard library, the browser build's too.
int Engine::RandomRange(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const std::uint32_t range =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(rng_())) * range;
    std::uint32_t low = static_cast<std::uint32_t>(product);
    if (low < range) {
        const std::uint32_t threshold = static_cast<std::uint32_t>(-range) % range;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(rng_())) * range;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(product >> 32));
}

void Engine::Quit() {
    quit_ = true;
    CommitStore();
}

bool Engine::OpenURL(const std::string& url) {
    std::string lower;
    for (char ch : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool schemeOk = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    bool clean = std::none_of(url.begin(), url.end(), [](char ch) {
        return std::iscntrl(static_cast<unsigned char>(ch)) || ch == ' ';
    });
    if (!schemeOk || !clean) {
        log_.Warning("OpenURL: refused \"" + url + "\" (only http and https addresses are opened)");
        return false;
    }
    lastUrl_ = url;
    if (urlOpener_) urlOpener_(url);
    return true;
}

void Engine::SetPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // A program in the background may be stopped without another word: its save lands first.
    if (paused && store_) store_->Flush(kBackgroundFlushSeconds);
    std::vector<Component*> all;
    for (auto& r : roots_) r->CollectComponents(all);
    for (auto* c : all)
        if (!c->destroyPending_ && c->awoken_) c->OnApplicationPause(paused);
}

}  // namespace engine
