/*
 * Keeps the tree of game objects: parents own their children, the root list owns the rest, and raw
 * pointers are handed out. Destruction has two stages: a request only sets a flag and queues the
 * pointer, and a later flush runs the hooks and frees the memory. Lookups therefore test the flag,
 * since a flagged object stays in the tree until that flush. Changes to the tree mark the
 * hierarchy dirty, which moves the generation that the per-type match lists are checked against.
 */
#include "engine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <thread>

#include "scene_loader.h"

// The engine's objects: made, found, walked and destroyed at the frame's safe points.
namespace engine {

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
    // A second request is dropped here, so a pointer enters the queue only once and is not freed
    // twice.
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
    // Only the root carries the mark: called on C in /A/B/C, it marks A, and so covers A's other
    // children too.
    root->persistent_ = true;
}

void Engine::FlushDestroyed() {
    // Hooks run below may queue further destruction, so both queues are tested again after each
    // item. Components go before objects.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        if (!pendingComponents_.empty()) {
            Component* c = pendingComponents_.back();
            pendingComponents_.pop_back();
            GameObject& owner = *c->object_;
            // DestroyNow runs this component's hooks when its object's turn comes; running them
            // here as well would call them twice.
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
        // Flagging the whole subtree before any hook runs makes a Destroy call on one of these
        // components from a hook return at once.
        c->destroyPending_ = true;
        c->runnable_ = false;
    }
    // Every component is disabled before the first OnDestroy, so no OnDestroy sees a part of the
    // subtree still waiting for its disable.
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) (*it)->RunDisable();
    for (auto it = comps.rbegin(); it != comps.rend(); ++it)
        if ((*it)->awoken_) (*it)->OnDestroy();
    // Objects pending destruction inside this subtree are gone with it.
    auto inside = [&](GameObject* g) {
        for (GameObject* p = g; p; p = p->parent_)
            if (p == object) return true;
        return false;
    };
    // These queues hold raw pointers, so entries within the subtree must leave before it is freed,
    // while the parent links that the test climbs still exist.
    pendingObjects_.erase(std::remove_if(pendingObjects_.begin(), pendingObjects_.end(), inside),
                          pendingObjects_.end());
    pendingComponents_.erase(std::remove_if(pendingComponents_.begin(), pendingComponents_.end(),
                                            [&](Component* c) { return inside(c->object_); }),
                             pendingComponents_.end());
    auto& list = object->parent_ ? object->parent_->children_ : roots_;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const std::unique_ptr<GameObject>& p) { return p.get() == object; });
    if (it != list.end()) {
        // Taking ownership out first lets the list close its gap before the object's destructor
        // runs at the end of this block.
        std::unique_ptr<GameObject> holder = std::move(*it);
        list.erase(it);
    }
    MarkHierarchyDirty();
}

GameObject* Engine::Find(const std::string& path) const {
    // Paths are absolute. "/A/B" looks for A among the roots, then B among A's children; inactive
    // objects are found too. The first sibling with a matching name is taken, with no going back
    // to try a later namesake.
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
    // The count is fixed at the start, while the flags are read at each visit, so a component that
    // an earlier callback marked for destruction is skipped.
    for (size_t i = 0, n = all.size(); i < n; ++i) {
        Component* c = all[i];
        if (c->destroyPending_) continue;
        if (!includeInactive && !c->object_->activeInHierarchy_) continue;
        fn(c);
    }
}

const std::vector<std::pair<Component*, void*>>& Engine::Matches(size_t typeSlot,
                                                                 void* (*cast)(Component*)) const {
    if (typeSlot >= matches_.size()) matches_.resize(typeSlot + 1);
    if (!matches_[typeSlot]) matches_[typeSlot] = std::make_unique<TypeMatches>();
    TypeMatches& m = *matches_[typeSlot];
    // Marking for destruction doesn't move this generation, so a kept list may hold flagged
    // components; the callers in the header skip them.
    if (m.generation != hierarchyGeneration_) {
        m.found.clear();
        constexpr std::ptrdiff_t kNoMatch = PTRDIFF_MIN;
        ForEachComponent([&](Component* c) {
            // The offsets outlive the generation, as a type's layout doesn't change. If T lies 16
            // bytes into a component's type, 16 is stored and later components of that type just
            // add it. Zero is a valid offset, hence the separate marker for no match.
            auto [it, fresh] = m.offsets.try_emplace(&typeid(*c), kNoMatch);
            if (fresh)
                if (void* t = cast(c)) it->second = static_cast<char*>(t) - reinterpret_cast<char*>(c);
            if (it->second != kNoMatch) m.found.emplace_back(c, reinterpret_cast<char*>(c) + it->second);
        }, true);
        m.generation = hierarchyGeneration_;
    }
    return m.found;
}

}  // namespace engine
