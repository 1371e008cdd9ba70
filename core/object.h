#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "math.h"

namespace engine {

class Engine;
class GameObject;
class Component;
class Collider;
struct ComponentType;

// Shared liveness token: a Ref reads empty once its target is destroyed.
struct Life {
    bool alive = true;
};

// Weak handle to an object or component. Never keep a raw pointer across frames; keep a Ref.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (target) life_ = target->LifeToken();
    }
    template <class U>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { *this = Ref(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    std::shared_ptr<Life> life_;
    T* ptr_ = nullptr;
};

class Transform;

// One of a transform's local placements: read as the value it holds, and every write through it
// counts as a move of the transform (Transform::version), so whoever keeps something worked out
// from a placement knows when to work it out again without comparing it.
template <class T>
class LocalValue {
public:
    LocalValue(Transform& owner, const T& value) : value_(value), owner_(owner) {}
    LocalValue(const LocalValue&) = delete;
    LocalValue& operator=(const LocalValue& o) { return *this = o.value_; }
    inline LocalValue& operator=(const T& value);

    operator const T&() const { return value_; }
    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }

private:
    T value_;
    Transform& owner_;
};

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    LocalValue<Vec3> localPosition{*this, {}};
    LocalValue<Quat> localRotation{*this, {}};
    LocalValue<Vec3> localScale{*this, {1, 1, 1}};

    // Counts the writes of the local placements and the changes of parent: when the versions
    // along an object's chain of parents are as they were, so is its world placement.
    uint32_t version() const { return version_; }
    // Asks the engine to count every later move of this transform (Engine::watchedMoves), so a
    // keeper of many still placements learns at a glance that none of them moved.
    void Watch() { watched_ = true; }

    // World placement, derived from the parents.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void SetPosition(const Vec3& world);
    void SetRotation(const Quat& world);
    // Both at once, the parents' placement worked out once for the two (the same result as
    // SetPosition then SetRotation).
    void SetPositionAndRotation(const Vec3& world, const Quat& worldRotation);
    // The world placement composed in one walk from the root: what position(), rotation() and
    // lossyScale() give, bit for bit.
    struct Placement {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
    };
    Placement placement() const;
    // SetPositionAndRotation for a child of a transform whose placement() is `parent`, so that
    // several children of one parent are placed with one walk.
    void SetPositionAndRotationIn(const Placement& parent, const Vec3& world, const Quat& worldRotation);

    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
    void Rotate(const Vec3& eulerDeg);  // about the object's own axes
    void RotateAround(const Vec3& point, const Vec3& axis, float degrees);

    Transform* parent() const;
    // Reparent (nullptr: to the scene root). With worldPositionStays the world placement is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    GameObject& gameObject() const { return owner_; }

private:
    template <class T>
    friend class LocalValue;
    void Moved() {
        ++version_;
        if (watched_) NoteWatchedMove();
    }
    void NoteWatchedMove();

    GameObject& owner_;
    uint32_t version_ = 0;
    bool watched_ = false;
};

template <class T>
LocalValue<T>& LocalValue<T>::operator=(const T& value) {
    value_ = value;
    owner_.Moved();
    return *this;
}

class GameObject {
public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag;
    Transform transform{*this};

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Showing runs OnEnable (and a first Awake) of the subtree's enabled components inside the
    // call; hiding runs OnDisable.
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }

    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    GameObject* FindChild(const std::string& childName) const;
    // Path from the scene root, e.g. "/Canvas/MainMenu/Play".
    std::string Path() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    Component* GetComponent(const ComponentType& type) const;

    // Adds a component; its lifecycle starts at once when the object is active.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        raw->template NoteHooks<T>();
        Attach(std::move(c));
        return raw;
    }
    Component* Attach(std::unique_ptr<Component> component);

    Engine& engine() const { return engine_; }
    bool persistent() const { return persistent_; }
    bool destroyPending() const { return destroyPending_; }
    const std::shared_ptr<Life>& LifeToken() const { return life_; }

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend struct SceneInstantiator;

    void UpdateActiveInHierarchy(bool parentActive, bool runHooks);
    void CollectComponents(std::vector<Component*>& out) const;

    Engine& engine_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool persistent_ = false;
    bool destroyPending_ = false;
};

class Component {
public:
    Component() = default;
    virtual ~Component();
    // Components come from size-class pools, so the frame walks them packed close together.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Lifecycle hooks, in the engine's documented order.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnApplicationPause(bool) {}

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy_; }

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const { return object_->transform; }
    Engine& engine() const { return object_->engine_; }
    // The registered type; null for an unregistered helper component.
    const ComponentType* type() const { return type_; }
    const char* TypeName() const;

    // Delayed call of one of this component's registered operations, in scaled game time.
    void Invoke(const std::string& operation, float delaySeconds);
    // In unscaled time, so it runs while the time scale is 0.
    void InvokeRealtime(const std::string& operation, float delaySeconds);
    void CancelInvoke(const std::string& operation);
    // Delayed call of a member named in C++ (`Invoke(&timer::wait, 3.0f)`), for calls that data
    // never names. It holds the component as a Ref, so a call to a destroyed one is dropped.
    template <class T>
    void Invoke(void (T::*member)(), float delaySeconds) {
        InvokeMember(MemberCall<T>(member), MemberKey<T>(member), delaySeconds, false);
    }
    template <class T>
    void InvokeRealtime(void (T::*member)(), float delaySeconds) {
        InvokeMember(MemberCall<T>(member), MemberKey<T>(member), delaySeconds, true);
    }
    // Drops this component's pending calls of that member.
    template <class T>
    void CancelInvoke(void (T::*member)()) {
        CancelMember(MemberKey<T>(member));
    }

    const std::shared_ptr<Life>& LifeToken() const { return life_; }

    // Records which per-frame hooks T overrides, so the frame calls only those.
    template <class T>
    void NoteHooks() {
        hasStart_ = !std::is_same_v<decltype(&T::Start), void (Component::*)()>;
        hasUpdate_ = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
        hasLateUpdate_ = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    }

private:
    friend class GameObject;
    friend class Engine;
    friend struct SceneInstantiator;

    template <class T>
    static std::function<void(Component&)> MemberCall(void (T::*member)()) {
        static_assert(std::is_base_of_v<Component, T>, "a member of a component");
        return [member](Component& c) {
            if (T* t = dynamic_cast<T*>(&c)) (t->*member)();
        };
    }
    // Names a member for cancelling: its class and the member pointer's bytes.
    template <class T>
    static std::string MemberKey(void (T::*member)()) {
        std::string key = typeid(T).name();
        key.push_back('#');
        key.append(reinterpret_cast<const char*>(&member), sizeof member);
        return key;
    }
    void InvokeMember(std::function<void(Component&)> call, std::string key, float delaySeconds, bool realtime);
    void CancelMember(const std::string& key);

    void RefreshRunnable() { runnable_ = enabled_ && !destroyPending_ && object_ && object_->activeInHierarchy_; }
    void RunAwake();
    void RunEnable();
    void RunDisable();

    GameObject* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableSent_ = false;  // OnEnable delivered without a matching OnDisable
    bool destroyPending_ = false;
    // Enabled, alive and on an active object: kept here so the frame touches only the component.
    bool runnable_ = false;
    bool hasStart_ = true, hasUpdate_ = true, hasLateUpdate_ = true;
};

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
        if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

}  // namespace engine
