#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "car_control.h"
#include "frame_budget.h"
#include "log.h"
#include "mesh.h"
#include "object.h"
#include "registry.h"
#include "store.h"

namespace engine {

struct ScenePlan;
class SceneLoader;

// A small number for each C++ type asked about, the same in every engine of the process: the
// engine's lookups by type (services, the components found of a type) index a list by it instead
// of hashing the type's name at every call.
size_t NextTypeSlot();
template <class T>
size_t TypeSlot() {
    static const size_t slot = NextTypeSlot();
    return slot;
}

// Whether this build can start threads. The browser build runs on the page's one thread: work
// that would go to a worker runs on the main thread at the start of the next frame instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kWorkerThreads = false;
#else
inline constexpr bool kWorkerThreads = true;
#endif

struct EngineConfig {
    // Folder holding the scene files (scenes/*.json and scenes/prefabs/).
    std::string sceneDir = "scenes";
    // Build list: index 0 the start scene, then "mainmenu", "gameplay", "stuntgameplay".
    std::vector<std::string> buildList = {"start", "mainmenu", "gameplay", "stuntgameplay"};
    // Headless frames last exactly this long; 0 means 1 / target frame rate.
    float fixedFrameDuration = 0;
    unsigned seed = 1;
    std::string version = "1.0.0";
    int deviceMemoryMB = 4096;
    // Headless runs wait for a background load's worker at the start of the next frame, so a
    // run repeats frame for frame; the window never waits.
    bool waitForLoads = true;
    // False: background scene loads parse on the main thread at the start of the next frame.
    bool workerThreads = kWorkerThreads;
    // The program can close itself; a browser tab cannot, so the game offers no quit there.
    bool canQuit = true;
};

// Progress of an asynchronous scene load by build index.
class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;
    int buildIndex() const { return index_; }

private:
    friend class Engine;
    // The worker's own progress; progress() is its snapshot taken at the start of each frame.
    std::atomic<float> workerProgress_{0};
    float progress_ = 0;
    std::atomic<bool> parsed_{false};
    std::condition_variable parsedSignal;
    bool done_ = false;
    int index_ = -1;
    std::shared_ptr<ScenePlan> plan;
    std::string error;
    std::mutex mutex;
};

// What the player's hands are doing this frame: pointer, driving and walking input.
// The keyboard, a pad, the on-screen controls and scenario commands all fill this one struct.
// Its own CarControl is the car's controls set outright (scenarios, replays, tests); each live
// source keeps a share of its own beside it, so one letting go never cancels another.
struct InputState : CarControl {
    bool pointerHeld = false;
    float pointerX = 0.5f, pointerY = 0.5f;  // where the pointer is, 0..1 across the window
    CarControl keys, pad, touch;
    float walkForward = 0, walkStrafe = 0;     // -1..1
    float lookYaw = 0, lookPitch = 0;          // degrees to turn the view this frame
    // A motion sensor's sideways tilt, -1..1 (a quarter turn), where the device has one.
    bool tiltSensor = false;
    float tilt = 0;
    // The last press came from a finger, not a mouse: the pointer's place is no stand-in for tilt.
    bool touchPointer = false;
    // What the player's car gets: every source added, each control clamped to its range, each
    // request (handbrake, recover) held while any source holds it.
    CarControl Drive() const;
};

enum class ScreenOrientation { AutoRotation, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

// Physics runs in fixed steps; servers/physics plugs itself in here.
class PhysicsHook {
public:
    virtual ~PhysicsHook() = default;
    virtual void Step(float dt) = 0;
};

// Opens web addresses. Headless runs record them; the window hands them to the desktop.
using UrlOpener = std::function<void(const std::string&)>;

class Engine {
public:
    explicit Engine(EngineConfig config = {}, Registry& registry = GlobalRegistry());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- the frame ----
    // One frame, in the documented order (see engine.cpp). The host calls it; it never blocks.
    void RunFrame(float unscaledDt);
    // A headless frame of the fixed duration.
    void RunFrame() { RunFrame(FrameDuration()); }
    float FrameDuration() const;

    // ---- time ----
    float deltaTime() const { return deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    long frameCount() const { return frameCount_; }
    // What the last RunFrame cost, step by step (the frame report prints it).
    const FrameCost& lastFrameCost() const { return cost_; }
    // Counts the moves of watched transforms (Transform::Watch): unchanged, none of them moved.
    uint64_t watchedMoves() const { return watchedMoves_; }
    // Changes whenever objects or components come, go or change parent.
    long hierarchyGeneration() const { return hierarchyGeneration_; }
    float timeScale = 1;
    int targetFrameRate = 60;
    int qualityLevel = 0;
    static constexpr float kFixedStep = 0.02f;

    // ---- objects ----
    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    // Deferred: the object goes between frame steps; Refs read empty from then on.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    // Keep a root object (and its subtree) alive across scene loads.
    void DontDestroyOnLoad(GameObject* object);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    GameObject* Find(const std::string& path) const;
    // Every component of type T (or derived from it), in scene order. The matches of each type are
    // kept until the hierarchy next changes, so a lookup every frame costs no walk of the scene.
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& [c, t] : Matches(TypeSlot<T>(), [](Component* c) -> void* { return dynamic_cast<T*>(c); })) {
            if (c->destroyPending_) continue;
            if (!includeInactive && !c->object_->activeInHierarchy_) continue;
            out.push_back(static_cast<T*>(t));
        }
        return out;
    }
    template <class T>
    T* FindFirst(bool includeInactive = false) const {
        return FindFirst<T>([](T*) { return true; }, includeInactive);
    }
    // Calls `fn` with each found T in scene order, as FindAll lists them, without making the list.
    template <class T, class Fn>
    void ForEachFound(Fn fn, bool includeInactive = false) const {
        FindFirst<T>([&](T* t) {
            fn(t);
            return false;
        }, includeInactive);
    }
    // The first, in scene order, that `accept` takes; no list is made, so it may run every frame.
    template <class T, class Accept>
    T* FindFirst(Accept accept, bool includeInactive = false) const {
        for (const auto& [c, t] : Matches(TypeSlot<T>(), [](Component* c) -> void* { return dynamic_cast<T*>(c); })) {
            if (c->destroyPending_) continue;
            if (!includeInactive && !c->object_->activeInHierarchy_) continue;
            if (accept(static_cast<T*>(t))) return static_cast<T*>(t);
        }
        return nullptr;
    }
    void ForEachComponent(const std::function<void(Component*)>& fn, bool includeInactive) const;

    // ---- scenes ----
    const std::string& activeScene() const { return activeScene_; }
    int activeSceneIndex() const { return activeIndex_; }
    const std::vector<std::string>& buildList() const { return config_.buildList; }
    int BuildIndexOf(const std::string& name) const;
    // Immediate load by name: takes effect at the end of the frame.
    void LoadScene(const std::string& name);
    // Asynchronous load by build index: the file is read and checked on a worker thread.
    std::shared_ptr<AsyncLoad> LoadSceneAsync(int buildIndex);
    // Loads a scene right now, outside the frame (start-up and tests). False on a scene error.
    bool LoadSceneNow(const std::string& name);
    // Set when a scene file could not be used; the host exits with status 2.
    const std::string& sceneError() const { return sceneError_; }
    std::string ScenePath(const std::string& name) const;
    const std::string& sceneDir() const { return config_.sceneDir; }

    // ---- delayed calls and routines ----
    void Invoke(Component& target, const std::string& operation, float delay);
    // The same in unscaled time: it runs while the time scale is 0 (a break timed on the clock),
    // though not while the game is covered.
    void InvokeRealtime(Component& target, const std::string& operation, float delay);
    void CancelInvoke(Component& target, const std::string& operation);
    bool IsInvoking(const Component& target, const std::string& operation) const;
    // A delayed call of a C++ member of the target (Component::Invoke(&T::Member, delay)): it
    // has no registered name, so the string forms above neither see nor cancel it.
    // `key` names the member for CancelMember.
    void InvokeMember(Component& target, std::function<void(Component&)> call, std::string key, float delay,
                      bool realtime);
    void CancelMember(Component& target, const std::string& key);
    // A per-frame step owned by a component, run after Update until it answers false.
    void StartRoutine(Component& owner, std::function<bool()> step);
    // Thread-safe: queue work for the start of the next frame (service callbacks).
    void PostToMainThread(std::function<void()> fn);
    // Thread-safe: `step` runs at the start of each frame from the next one on, in the queue's
    // order, until it answers true. The same as work that posts itself again, without making a
    // new function each frame.
    void PostToMainThreadUntil(std::function<bool()> step);

    // ---- services of the engine ----
    Log& log() { return log_; }
    SaveStore& store() { return *store_; }
    void SetStore(std::unique_ptr<SaveStore> store) { store_ = std::move(store); }
    Registry& registry() { return registry_; }
    InputState& input() { return input_; }
    // Meshes built by components, by name (see MeshLibrary).
    MeshLibrary& meshes() { return meshes_; }
    float masterVolume = 1;
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int RandomRange(int minInclusive, int maxExclusive);
    void Seed(unsigned seed) { rng_.seed(seed); }
    std::mt19937& rng() { return rng_; }

    // ---- the application ----
    void Quit();
    bool quitRequested() const { return quit_; }
    // Opens http and https addresses only; anything else is refused with a warning.
    bool OpenURL(const std::string& url);
    const std::string& lastOpenedUrl() const { return lastUrl_; }
    void SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }
    const std::string& version() const { return config_.version; }
    int deviceMemoryMB() const { return config_.deviceMemoryMB; }
    bool workerThreads() const { return config_.workerThreads; }
    bool canQuit() const { return config_.canQuit; }
    void SetCanQuit(bool can) { config_.canQuit = can; }
    void SetDeviceMemoryMB(int mb) { config_.deviceMemoryMB = mb; }
    ScreenOrientation screenOrientation = ScreenOrientation::LandscapeLeft;
    DeviceOrientation deviceOrientation = DeviceOrientation::LandscapeLeft;
    // Background and foreground: components hear OnApplicationPause; the store commits.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    // Something of the platform's covers the whole game (a full-screen advertisement), as a
    // phone's system holds an app under one: no game time passes, physics, Start, Update,
    // routines, delayed calls and LateUpdate wait, and the sound output is silent. Main-thread
    // callbacks (the services' timers and events), scene changes and the store go on, so what
    // covers the game keeps its own clock and can close. A frame that ends the cover runs whole.
    void SetCovered(bool covered) { covered_ = covered; }
    bool covered() const { return covered_; }

    // Services by type (analytics, ads, physics...), owned elsewhere.
    template <class S>
    S* service() const {
        const size_t slot = TypeSlot<S>();
        return slot < services_.size() ? static_cast<S*>(services_[slot]) : nullptr;
    }
    template <class S>
    void SetService(S* s) {
        const size_t slot = TypeSlot<S>();
        if (slot >= services_.size()) {
            if (!s) return;
            services_.resize(slot + 1, nullptr);
        }
        services_[slot] = s;
    }
    void SetPhysics(PhysicsHook* physics) { physics_ = physics; }

    // Called when the set of objects or components changed; the frame's order lists are rebuilt.
    void MarkHierarchyDirty() {
        orderDirty_ = true;
        ++hierarchyGeneration_;
        ++liveGeneration_;
        startsPending_ = true;
    }
    // Moves whenever the set of live components may have changed: anything added, removed or
    // moved in the tree, shown or hidden, enabled or disabled, or marked for destruction. A list
    // kept of live components (the renderer's drawables) looks again only when it moves.
    long liveGeneration() const { return liveGeneration_; }
    void NoteLiveChange() { ++liveGeneration_; }
    // Something may have become ready for its Start.
    void NoteStartPending() { startsPending_ = true; }
    // Called by a scene instantiation right before and after the new objects' first hooks.
    std::vector<std::function<void()>>& sceneLoadedHandlers() { return sceneLoaded_; }

private:
    friend class Transform;
    friend class GameObject;
    friend struct SceneInstantiator;
    struct DelayedCall {
        Ref<Component> target;
        const OpInfo* op;
        std::string name;
        double due;
        unsigned long seq;
        bool realtime = false;
        std::function<void(Component&)> member;  // set instead of op for a call by member
        std::string memberKey;
    };
    struct Routine {
        Ref<Component> owner;
        std::function<bool()> step;
    };

    void RunMainThreadQueue();
    void PollAsyncLoad();
    void StepPhysics();
    void RunStarts();
    void RunStartsAndUpdates();
    void StartNewScene();
    void RunDelayedCalls();
    void RunRoutines();
    void RunLateUpdates();
    void ApplySceneChange();
    void CommitStore();
    void FlushDestroyed();
    void RebuildOrder();
    void DestroyNow(GameObject* object);
    void UnloadScene();
    bool Activate(const std::string& name, std::shared_ptr<ScenePlan> plan);

    EngineConfig config_;
    Registry& registry_;
    Log log_;
    std::unique_ptr<SaveStore> store_;
    InputState input_;
    MeshLibrary meshes_;
    // The meshes of the scene before a scene change, kept until the new scene's first frame has
    // run, so a scene that uses them again (a restart, the next level) finds them built.
    std::vector<std::shared_ptr<const Mesh>> meshesKept_;
    long keepMeshesUntil_ = 0;
    std::mt19937 rng_;

    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Component*> order_;  // every component, scene order; rebuilt when dirty
    // FindAll's matches by type, each with the hierarchy generation it was made in.
    struct TypeMatches {
        long generation = -1;
        std::vector<std::pair<Component*, void*>> found;
        // What the cast gives for each kind of component met (kNoMatch: nothing), by its most
        // derived type, which alone decides it: a walk of the scene casts once per kind.
        std::unordered_map<const std::type_info*, std::ptrdiff_t> offsets;
    };
    // By TypeSlot; each kept where it is, so a list being walked stays put while another type's
    // list is made.
    const std::vector<std::pair<Component*, void*>>& Matches(size_t typeSlot, void* (*cast)(Component*)) const;
    mutable std::vector<std::unique_ptr<TypeMatches>> matches_;
    long hierarchyGeneration_ = 0;
    long liveGeneration_ = 0;
    uint64_t watchedMoves_ = 0;
    std::vector<Component*> updateOrder_;  // those that override Update
    std::vector<Component*> lateOrder_;    // those that override LateUpdate
    bool orderDirty_ = true;
    bool startsPending_ = true;
    std::vector<GameObject*> pendingObjects_;
    std::vector<Component*> pendingComponents_;

    std::vector<DelayedCall> delayed_;
    unsigned long delayedSeq_ = 0;
    std::vector<Routine> routines_, routinesRunning_, routinesKept_;
    std::mutex queueMutex_;
    struct Queued {
        std::function<void()> once;
        std::function<bool()> until;  // when set: run each frame until it answers true
    };
    std::vector<Queued> mainQueue_, mainWork_;

    float deltaTime_ = 0, unscaledDeltaTime_ = 0;
    double time_ = 0, unscaledTime_ = 0;
    double realtimeClock_ = 0;  // unscaled time that passed while the game was not covered
    long frameCount_ = 0;
    FrameCost cost_;
    float physicsAccumulator_ = 0;
    PhysicsHook* physics_ = nullptr;

    std::string activeScene_;
    int activeIndex_ = -1;
    std::string pendingScene_;
    std::shared_ptr<AsyncLoad> pendingAsync_;
    // Background loads' workers: each reads the registry and the scene folder, so none may
    // outlive the engine. Finished ones are joined when the next load starts, the rest at exit.
    struct Loader {
        std::thread thread;
        std::shared_ptr<AsyncLoad> op;
    };
    std::vector<Loader> loaders_;
    void JoinLoaders(bool all);
    std::string sceneError_;
    std::vector<std::function<void()>> sceneLoaded_;

    bool quit_ = false;
    bool paused_ = false;
    bool covered_ = false;
    std::string lastUrl_;
    UrlOpener urlOpener_;
    std::vector<void*> services_;  // by TypeSlot
};

}  // namespace engine
