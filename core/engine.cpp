#include "engine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <thread>

#include "scene_loader.h"

namespace engine {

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

// ---- objects ----

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, name);
    GameObject* raw = obj.get();
    if (parent) {
        raw->parent_ = parent;
        parent->children_.push_back(std::move(obj));
        raw->UpdateActiveInHierarchy(parent->activeInHierarchy_, true);
    } else {
        roots_.push_back(std::move(obj));
        raw->UpdateActiveInHierarchy(true, true);
    }
    MarkHierarchyDirty();
    return raw;
}

void Engine::Destroy(GameObject* object) {
    if (!object || object->destroyPending_) return;
    object->destroyPending_ = true;
    pendingObjects_.push_back(object);
    NoteLiveChange();
}

void Engine::Destroy(Component* component) {
    if (!component || component->destroyPending_) return;
    component->destroyPending_ = true;
    component->RefreshRunnable();
    pendingComponents_.push_back(component);
    NoteLiveChange();
}

void Engine::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    GameObject* root = object;
    while (root->parent_) root = root->parent_;
    root->persistent_ = true;
}

void Engine::FlushDestroyed() {
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        if (!pendingComponents_.empty()) {
            Component* c = pendingComponents_.back();
            pendingComponents_.pop_back();
            GameObject& owner = *c->object_;
            if (owner.destroyPending_) continue;  // goes with its object
            c->RunDisable();
            if (c->awoken_) c->OnDestroy();
            auto& list = owner.components_;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const std::unique_ptr<Component>& p) { return p.get() == c; }),
                       list.end());
            MarkHierarchyDirty();
            continue;
        }
        GameObject* o = pendingObjects_.back();
        pendingObjects_.pop_back();
        DestroyNow(o);
    }
}

void Engine::DestroyNow(GameObject* object) {
    // Hooks first, children before their parent, then the memory in one go.
    std::vector<Component*> comps;
    object->CollectComponents(comps);
    for (auto* c : comps) {
        c->destroyPending_ = true;
        c->runnable_ = false;
    }
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) (*it)->RunDisable();
    for (auto it = comps.rbegin(); it != comps.rend(); ++it)
        if ((*it)->awoken_) (*it)->OnDestroy();
    // Objects pending destruction inside this subtree are gone with it.
    auto inside = [&](GameObject* g) {
        for (GameObject* p = g; p; p = p->parent_)
            if (p == object) return true;
        return false;
    };
    pendingObjects_.erase(std::remove_if(pendingObjects_.begin(), pendingObjects_.end(), inside),
                          pendingObjects_.end());
    pendingComponents_.erase(std::remove_if(pendingComponents_.begin(), pendingComponents_.end(),
                                            [&](Component* c) { return inside(c->object_); }),
                             pendingComponents_.end());
    auto& list = object->parent_ ? object->parent_->children_ : roots_;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const std::unique_ptr<GameObject>& p) { return p.get() == object; });
    if (it != list.end()) {
        std::unique_ptr<GameObject> holder = std::move(*it);
        list.erase(it);
    }
    MarkHierarchyDirty();
}

GameObject* Engine::Find(const std::string& path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    size_t pos = 1;
    const std::vector<std::unique_ptr<GameObject>>* level = &roots_;
    GameObject* found = nullptr;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        std::string part = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        found = nullptr;
        for (auto& o : *level)
            if (o->name == part && !o->destroyPending_) {
                found = o.get();
                break;
            }
        if (!found) return nullptr;
        if (next == std::string::npos) break;
        level = &found->children_;
        pos = next + 1;
    }
    return found;
}

void Engine::ForEachComponent(const std::function<void(Component*)>& fn, bool includeInactive) const {
    // The frame's order list already holds every component while nothing changed; a callback
    // that changes the hierarchy only marks it dirty, so the list stays as it is for this walk.
    std::vector<Component*> collected;
    if (orderDirty_)
        for (auto& r : roots_) r->CollectComponents(collected);
    const std::vector<Component*>& all = orderDirty_ ? collected : order_;
    for (size_t i = 0, n = all.size(); i < n; ++i) {
        Component* c = all[i];
        if (c->destroyPending_) continue;
        if (!includeInactive && !c->object_->activeInHierarchy_) continue;
        fn(c);
    }
}

const std::vector<std::pair<Component*, void*>>& Engine::Matches(std::type_index type,
                                                                 void* (*cast)(Component*)) const {
    TypeMatches& m = matches_[type];
    if (m.generation != hierarchyGeneration_) {
        m.found.clear();
        ForEachComponent([&](Component* c) {
            if (void* t = cast(c)) m.found.emplace_back(c, t);
        }, true);
        m.generation = hierarchyGeneration_;
    }
    return m.found;
}

// ---- scenes ----

int Engine::BuildIndexOf(const std::string& name) const {
    for (size_t i = 0; i < config_.buildList.size(); ++i)
        if (config_.buildList[i] == name) return static_cast<int>(i);
    return -1;
}

std::string Engine::ScenePath(const std::string& name) const { return config_.sceneDir + "/" + name + ".json"; }

void Engine::LoadScene(const std::string& name) {
    pendingScene_ = name;
    pendingAsync_.reset();
}

std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncLoad>();
    op->index_ = buildIndex;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(config_.buildList.size())) {
        log_.Error("LoadSceneAsync: build index " + std::to_string(buildIndex) + " is not in the build list");
        op->done_ = true;
        return op;
    }
    std::string name = config_.buildList[buildIndex];
    std::string dir = config_.sceneDir;
    Registry* registry = &registry_;
    // The worker reads and checks the file; the objects are created on the main thread.
    JoinLoaders(false);
    auto parse = [op, name, dir, registry] {
        op->workerProgress_ = 0.1f;
        auto result = ParseSceneFile(dir, name + ".json", "scenes/" + name + ".json", *registry);
        {
            std::lock_guard<std::mutex> lock(op->mutex);
            op->plan = result.plan;
            for (auto& e : result.errors) op->error += e + "\n";
            // Held at 0.9 until activation is allowed, as the loading bar expects.
            // Parsed first: whoever reads 0.9 can rely on the plan being there.
            op->parsed_ = true;
            op->workerProgress_ = 0.9f;
        }
        op->parsedSignal.notify_all();
    };
    if (config_.workerThreads)
        loaders_.push_back({std::thread(std::move(parse)), op});
    else
        PostToMainThread(std::move(parse));
    pendingAsync_ = op;
    pendingScene_.clear();
    return op;
}

void Engine::JoinLoaders(bool all) {
    for (auto it = loaders_.begin(); it != loaders_.end();) {
        if (all || it->op->parsed_) {
            it->thread.join();
            it = loaders_.erase(it);
        } else {
            ++it;
        }
    }
}

void Engine::ApplySceneChange() {
    if (!pendingScene_.empty()) {
        std::string name = pendingScene_;
        pendingScene_.clear();
        // The new scene is drawn right after this frame: it must have started by then, or what
        // its Start sets up would show its scene-file value for one frame.
        if (LoadSceneNow(name)) StartNewScene();
        return;
    }
    if (pendingAsync_ && pendingAsync_->parsed_ && pendingAsync_->allowSceneActivation) {
        auto op = pendingAsync_;
        pendingAsync_.reset();
        std::shared_ptr<ScenePlan> plan;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(op->mutex);
            plan = op->plan;
            error = op->error;
        }
        if (!plan) {
            sceneError_ = error;
            log_.Error(error);
        } else {
            Activate(config_.buildList[op->index_], plan);
            StartNewScene();
        }
        op->workerProgress_ = 1.0f;
        op->progress_ = 1.0f;
        op->done_ = true;
    }
}

bool Engine::LoadSceneNow(const std::string& name) {
    if (BuildIndexOf(name) < 0) {
        std::string msg = "LoadScene: scene \"" + name + "\" is not in the build list";
        log_.Error(msg);
        sceneError_ = msg;
        return false;
    }
    auto result = ParseSceneFile(config_.sceneDir, name + ".json", "scenes/" + name + ".json", registry_);
    if (!result.plan) {
        std::string all;
        for (auto& e : result.errors) all += e + "\n";
        sceneError_ = all;
        log_.Error(all);
        return false;
    }
    return Activate(name, result.plan);
}

void Engine::UnloadScene() {
    std::vector<GameObject*> doomed;
    for (auto& r : roots_)
        if (!r->persistent_) doomed.push_back(r.get());
    for (auto* o : doomed) {
        o->destroyPending_ = true;
        DestroyNow(o);
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const Routine& r) { return !r.owner; }),
                    routines_.end());
}

bool Engine::Activate(const std::string& name, std::shared_ptr<ScenePlan> plan) {
    meshesKept_ = meshes_.Live();
    keepMeshesUntil_ = frameCount_ + 1;
    UnloadScene();
    activeScene_ = name;
    activeIndex_ = BuildIndexOf(name);
    std::vector<GameObject*> created = InstantiatePlan(*plan, *this);
    // Every Awake of the new scene runs before any OnEnable, so set-up can rely on its peers.
    for (auto* r : created) r->UpdateActiveInHierarchy(true, false);
    std::vector<Component*> comps;
    for (auto* r : created) r->CollectComponents(comps);
    for (auto* c : comps)
        if (c->object_->activeInHierarchy_) c->RunAwake();
    for (auto* c : comps)
        if (c->isActiveAndEnabled()) c->RunEnable();
    MarkHierarchyDirty();
    for (auto& fn : sceneLoaded_) fn();
    return true;
}

void Engine::StartNewScene() {
    FlushDestroyed();
    RunStarts();
    FlushDestroyed();
}

void Engine::CommitStore() {
    if (store_ && store_->Dirty()) store_->Commit();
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
