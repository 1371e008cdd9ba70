/*
 * Keeps the tree of game objects, works out their world placements and runs their components'
 * hooks. Only local placements are written here; world values come from walking up the parents,
 * and the setters turn world values back into local ones. Each object is owned by one list, its
 * parent's children or the engine's roots, and SetParent moves it between them. Changes of
 * activity run down the tree through UpdateActiveInHierarchy, which calls the components'
 * RunAwake, RunEnable and RunDisable. Components get their memory from a pool with a free list per
 * size.
 */
#include "object.h"

#include <algorithm>
#include <mutex>

#include "engine.h"
#include "registry.h"

namespace engine {

// ---- Transform ----

Transform* Transform::parent() const {
    return owner_.parent_ ? &owner_.parent_->transform : nullptr;
}

namespace {

using WorldPlacement = Transform::Placement;

// The world placement composed from the root down in one walk, each part worked out exactly as
// position(), rotation() and lossyScale() work it out (a walk each, every level of it again).
WorldPlacement WorldOf(const Transform& t) {
    const Transform* p = t.parent();
    if (!p) return {t.localPosition, t.localRotation, t.localScale};
    // With the parent at (10,0,0) and scale 2, unrotated, a local position of (1,0,0) lands at
    // (12,0,0). Scales multiply axis by axis, so the skew of a turned child under an uneven scale
    // is not represented.
    const WorldPlacement w = WorldOf(*p);
    return {w.position + w.rotation * t.localPosition->Scaled(w.scale), w.rotation * t.localRotation,
            w.scale.Scaled(t.localScale)};
}

}  // namespace

// An object's own rotation and scale do not move its origin, so only the parent's placement is
// needed.
Vec3 Transform::position() const {
    const Transform* p = parent();
    if (!p) return localPosition;
    const WorldPlacement w = WorldOf(*p);
    return w.position + w.rotation * localPosition->Scaled(w.scale);
}

Quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? p->rotation() * localRotation : localRotation;
}

Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? p->lossyScale().Scaled(localScale) : localScale;
}

// Scale first, then rotation, then position; IntoPlacement undoes them in the reverse order.
Vec3 Transform::TransformPoint(const Vec3& local) const {
    const WorldPlacement w = WorldOf(*this);
    Vec3 v = w.rotation * local.Scaled(w.scale);
    return w.position + v;
}

namespace {

// A world point in the frame of a placement.
Vec3 IntoPlacement(const WorldPlacement& w, const Vec3& world) {
    // Inverse() only flips the signs of x, y and z, which undoes a rotation only for a unit
    // quaternion; the setters normalise for that reason.
    Vec3 v = w.rotation.Inverse() * (world - w.position);
    Vec3 s = w.scale;
    // An axis squashed to nothing cannot be undone, so its coordinate becomes 0 rather than
    // infinite.
    auto safe = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : 0.0f; };
    return {safe(v.x, s.x), safe(v.y, s.y), safe(v.z, s.z)};
}

}  // namespace

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    return IntoPlacement(WorldOf(*this), world);
}

void Transform::NoteWatchedMove() {
    ++owner_.engine_.watchedMoves_;
}

void Transform::SetPosition(const Vec3& world) {
    const Transform* p = parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

void Transform::SetRotation(const Quat& world) {
    const Transform* p = parent();
    // World is parent times local, so local is the parent's inverse times world. Normalising keeps
    // rounding from building up over repeated turns.
    localRotation = p ? (p->rotation().Inverse() * world).Normalized() : world.Normalized();
}

void Transform::SetPositionAndRotation(const Vec3& world, const Quat& worldRotation) {
    const Transform* p = parent();
    if (!p) {
        localPosition = world;
        localRotation = worldRotation.Normalized();
        return;
    }
    // The parent's rotation in its placement is the one rotation() works out: the same product,
    // root first.
    SetPositionAndRotationIn(WorldOf(*p), world, worldRotation);
}

Transform::Placement Transform::placement() const {
    return WorldOf(*this);
}

// `parent` must be the parent's current world placement. A caller placing several children of one
// parent can work it out once and pass it to each.
void Transform::SetPositionAndRotationIn(const Placement& parent, const Vec3& world, const Quat& worldRotation) {
    localPosition = IntoPlacement(parent, world);
    localRotation = (parent.rotation.Inverse() * worldRotation).Normalized();
}

void Transform::Rotate(const Vec3& eulerDeg) {
    // The new turn goes on the right, so it is about the object's own axes; on the left it would
    // be about the parent's.
    localRotation = (localRotation.get() * Quat::Euler(eulerDeg.x, eulerDeg.y, eulerDeg.z)).Normalized();
}

// Point and axis are in world space. Turning 90 degrees about y round the origin takes (1,0,0) to
// (0,0,-1), and the object turns by the same amount.
void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    Quat q = Quat::AxisAngle(axis, degrees);
    Vec3 pos = position();
    SetPosition(point + q * (pos - point));
    SetRotation(q * rotation());
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    GameObject& self = owner_;
    GameObject* target = newParent ? &newParent->owner_ : nullptr;
    if (target == self.parent_) return;
    // Refuse cycles: the new parent may not be inside this subtree.
    for (GameObject* p = target; p; p = p->parent_)
        if (p == &self) return;

    // Read before the move, since afterwards the same calls would go through the new parent.
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    Vec3 worldScale = lossyScale();

    Engine& engine = self.engine_;
    auto& fromList = self.parent_ ? self.parent_->children_ : engine.roots_;
    auto it = std::find_if(fromList.begin(), fromList.end(),
                           [&](const std::unique_ptr<GameObject>& p) { return p.get() == &self; });
    // An object that its owning list does not hold is left as it was; nothing has been changed
    // yet.
    if (it == fromList.end()) return;
    // Holds the object between the two lists; erasing the entry without taking it over first would
    // destroy the object.
    std::unique_ptr<GameObject> holder = std::move(*it);
    fromList.erase(it);

    auto& toList = target ? target->children_ : engine.roots_;
    self.parent_ = target;
    toList.push_back(std::move(holder));
    // A new parent changes the world placement even when no local value is written below.
    Moved();

    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vec3 ps = target ? target->transform.lossyScale() : Vec3{1, 1, 1};
        // World scale 2 under a parent of scale 4 gives a local 0.5. Under a parent scaled to
        // nothing the world scale is kept as the local one.
        auto safe = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : a; };
        localScale = Vec3{safe(worldScale.x, ps.x), safe(worldScale.y, ps.y), safe(worldScale.z, ps.z)};
    }
    // Comes after the relinking, so hooks already see the new parent. A root counts as having an
    // active parent.
    bool parentActive = target ? target->activeInHierarchy_ : true;
    self.UpdateActiveInHierarchy(parentActive, true);
    engine.MarkHierarchyDirty();
}

// ---- GameObject ----

GameObject::GameObject(Engine& engine, std::string n) : name(std::move(n)), engine_(engine) {}

// The body runs before the members are destroyed, so the flag is cleared while the components and
// children still exist.
GameObject::~GameObject() { life_->alive = false; }

// Under an inactive parent only the flag is stored; it takes effect when the parent becomes
// active.
void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    UpdateActiveInHierarchy(parentActive, true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive, bool runHooks) {
    // Active needs both this object's own flag and an active parent. When the result does not
    // change, the walk stops here: a child switched off itself keeps its whole subtree as it was.
    bool now = parentActive && activeSelf_ && !destroyPending_;
    bool was = activeInHierarchy_;
    if (now == was) return;
    engine_.NoteLiveChange();
    if (now) {
        activeInHierarchy_ = true;
        for (auto& c : components_) c->RefreshRunnable();
        engine_.NoteStartPending();
        // Awake goes to each component, even a disabled one, before any gets OnEnable here. These
        // loops count by index because a hook may attach more components, and the vector may then
        // move.
        if (runHooks) {
            // Parent first: this object's components, then the children's.
            for (size_t i = 0; i < components_.size(); ++i) components_[i]->RunAwake();
            for (size_t i = 0; i < components_.size(); ++i)
                if (components_[i]->enabled_ && activeInHierarchy_) components_[i]->RunEnable();
        }
        for (size_t i = 0; i < children_.size(); ++i)
            children_[i]->UpdateActiveInHierarchy(activeInHierarchy_, runHooks);
    } else {
        if (runHooks)
            for (size_t i = 0; i < components_.size(); ++i) components_[i]->RunDisable();
        // Cleared after the hooks, so OnDisable still finds the object active.
        activeInHierarchy_ = false;
        for (auto& c : components_) c->RefreshRunnable();
        for (size_t i = 0; i < children_.size(); ++i)
            children_[i]->UpdateActiveInHierarchy(false, runHooks);
    }
}

// Looks at direct children only, and returns the first of several with the same name.
GameObject* GameObject::FindChild(const std::string& childName) const {
    for (auto& c : children_)
        if (c->name == childName) return c.get();
    return nullptr;
}

// Root first, each name after a slash: a Wheel under a root Car gives "/Car/Wheel".
std::string GameObject::Path() const {
    std::string p = parent_ ? parent_->Path() : std::string();
    return p + "/" + name;
}

Component* GameObject::GetComponent(const ComponentType& type) const {
    for (auto& c : components_)
        if (type.isInstance && type.isInstance(c.get())) return c.get();
    return nullptr;
}

// On an inactive object the hooks wait for UpdateActiveInHierarchy. The returned pointer stays
// valid as the list grows, since the list holds pointers and not the components themselves.
Component* GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->object_ = this;
    if (!raw->type_) raw->type_ = engine_.registry().Find(typeid(*raw));
    components_.push_back(std::move(component));
    raw->RefreshRunnable();
    engine_.MarkHierarchyDirty();
    if (activeInHierarchy_) {
        raw->RunAwake();
        // Awake may have disabled the component or switched the object off.
        if (raw->enabled_ && activeInHierarchy_) raw->RunEnable();
    }
    return raw;
}

// Adds to `out` without clearing it, an object's components before those of its children.
void GameObject::CollectComponents(std::vector<Component*>& out) const {
    for (auto& c : components_) out.push_back(c.get());
    for (auto& ch : children_) ch->CollectComponents(out);
}

// ---- Component ----

namespace {
// Free lists per 16-byte size class over 64 KiB chunks that live for the process. A chunk is cut
// from its start as components are made, so only the pages in use are touched: a size class with
// a handful of components costs a page or two of memory, not its whole chunk.
class ComponentPool {
public:
    static constexpr size_t kMaxPooled = 1024;
    static constexpr size_t kChunk = 64 * 1024;

    void* Allocate(size_t size) {
        if (size > kMaxPooled) return ::operator new(size);
        // Rounds up: 1 to 16 bytes are class 1, 17 to 32 class 2, and 1024 is class 64.
        size_t cls = (size + 15) / 16;
        std::lock_guard<std::mutex> lock(mutex_);
        if (Node* n = free_[cls]) {
            free_[cls] = n->next;
            return n;
        }
        const size_t bytes = cls * 16;
        Fresh& f = fresh_[cls];
        // Both pointers start null, so the first request of a class also ends up here.
        if (static_cast<size_t>(f.end - f.next) < bytes) {
            char* chunk = static_cast<char*>(::operator new(kChunk));
            chunks_.push_back(chunk);
            f.next = chunk;
            // Cut to whole blocks, so a chunk is used up exactly when next reaches end. For
            // 48-byte blocks that is 65520 of 65536 bytes.
            f.end = chunk + kChunk / bytes * bytes;
        }
        // In address order, so components made one after another sit side by side.
        void* p = f.next;
        f.next += bytes;
        return p;
    }
    // `size` must be the one given to Allocate, as it alone decides between the heap and a free
    // list, and which list. The block released last is handed out first.
    void Release(void* p, size_t size) {
        if (!p) return;
        if (size > kMaxPooled) {
            ::operator delete(p);
            return;
        }
        size_t cls = (size + 15) / 16;
        std::lock_guard<std::mutex> lock(mutex_);
        Node* n = static_cast<Node*>(p);
        n->next = free_[cls];
        free_[cls] = n;
    }

private:
    // Written into the freed block itself, so free lists need no memory of their own; the smallest
    // block, 16 bytes, has room for the pointer.
    struct Node {
        Node* next;
    };
    // The part of a size class's newest chunk not handed out yet.
    struct Fresh {
        char* next = nullptr;
        char* end = nullptr;
    };
    // Guards the free lists, the fresh ranges and the chunk list. Large blocks bypass it.
    std::mutex mutex_;
    // One extra entry, since class 64 is a valid index.
    Node* free_[kMaxPooled / 16 + 1] = {};
    Fresh fresh_[kMaxPooled / 16 + 1] = {};
    std::vector<char*> chunks_;
};

ComponentPool& Pool() {
    static ComponentPool* pool = new ComponentPool();  // outlives every static component
    return *pool;
}
}  // namespace

void* Component::operator new(size_t size) { return Pool().Allocate(size); }
// Takes the sized form because the pool stores no size with a block.
void Component::operator delete(void* p, size_t size) { Pool().Release(p, size); }

Component::~Component() { life_->alive = false; }

const char* Component::TypeName() const { return type_ ? type_->name.c_str() : "Component"; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (object_) engine().NoteLiveChange();
    RefreshRunnable();
    if (enabled_) engine().NoteStartPending();
    // On an inactive object the flag is enough: activation reads it and sends the hooks then.
    if (!object_ || !object_->activeInHierarchy_) return;
    if (enabled) {
        // Does nothing if Awake has already run; it stands here so that OnEnable cannot come
        // first.
        RunAwake();
        RunEnable();
    } else {
        RunDisable();
    }
}

void Component::RunAwake() {
    if (awoken_ || destroyPending_) return;
    // Set before the call, so a hook that leads back here does not run Awake twice.
    awoken_ = true;
    Awake();
}

// enableSent_ pairs the hooks: OnEnable is not repeated until OnDisable has run.
void Component::RunEnable() {
    if (enableSent_ || destroyPending_) return;
    enableSent_ = true;
    OnEnable();
}

void Component::RunDisable() {
    // Without an earlier OnEnable there is nothing to undo. A pending destruction is not checked,
    // so a component that was enabled still gets its OnDisable.
    if (!enableSent_) return;
    enableSent_ = false;
    OnDisable();
}

void Component::Invoke(const std::string& operation, float delaySeconds) {
    engine().Invoke(*this, operation, delaySeconds);
}

void Component::InvokeRealtime(const std::string& operation, float delaySeconds) {
    engine().InvokeRealtime(*this, operation, delaySeconds);
}

void Component::CancelInvoke(const std::string& operation) { engine().CancelInvoke(*this, operation); }

// The key is what CancelMember later passes to the engine, as the function itself cannot be
// compared.
void Component::InvokeMember(std::function<void(Component&)> call, std::string key, float delaySeconds,
                             bool realtime) {
    engine().InvokeMember(*this, std::move(call), std::move(key), delaySeconds, realtime);
}

void Component::CancelMember(const std::string& key) { engine().CancelMember(*this, key); }

}  // namespace engine
