#include "engine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "scene_loader.h"

// Loading scenes: by name at once, or from their plans on a loader thread with the switch at a
// frame's end.
namespace engine {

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
    const bool onWorker = config_.workerThreads;
    auto parse = [op, name, dir, registry, onWorker] {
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
#if defined(__GLIBC__)
        // The worker's own heap arena still holds the pages of the file's text and JSON document,
        // freed among the kept plan's: they go back to the system rather than staying resident
        // for the rest of the run (no other thread's allocations would reuse them).
        if (onWorker) malloc_trim(0);
#else
        (void)onWorker;
#endif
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

}  // namespace engine
