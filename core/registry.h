#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "object.h"

namespace engine {

struct RecordType;
struct OpInfo;

// The kinds of value a field can hold (scene files, scenario checks, editor-style sets).
enum class Kind { Int, Float, Bool, String, Color, Vec3, Object, Component, List, Record, Binding };

// Describes how a value of one C++ type is stored; generic code reads and writes fields through it.
struct TypeDesc {
    Kind kind;
    std::string name;  // "int", "float", ..., the component type's or record's name
    // List: element type and raw access.
    const TypeDesc* elem = nullptr;
    size_t (*size)(const void*) = nullptr;
    void (*resize)(void*, size_t) = nullptr;
    void* (*at)(void*, size_t) = nullptr;
    // Object and Component references.
    GameObject* (*readObject)(const void*) = nullptr;
    void (*writeObject)(void*, GameObject*) = nullptr;
    Component* (*readComponent)(const void*) = nullptr;
    // Returns false when the component is not of the field's type.
    bool (*writeComponent)(void*, Component*) = nullptr;
    bool (*acceptsComponent)(const Component*) = nullptr;
    std::type_index cppType = typeid(void);
    // Record.
    const RecordType* record = nullptr;
};

struct FieldInfo {
    std::string name;
    const TypeDesc* type;
    // Address of the field inside an instance (for shared values the instance is ignored).
    std::function<void*(void*)> place;
    bool shared = false;
    // Component types the object an object field names must carry (checked when a scene loads).
    std::vector<std::string> requiredComponents;
};

// Argument of an operation bound to a button or called by name.
struct OpArg {
    enum class Kind { None, Int, Bool, String, Object } kind = Kind::None;
    int i = 0;
    bool b = false;
    std::string s;
    Ref<GameObject> object;
};

struct OpInfo {
    std::string name;
    OpArg::Kind arg = OpArg::Kind::None;
    std::function<void(Component&, const OpArg&)> call;
};

// A button binding: which operation of which component runs, with which argument.
struct Binding {
    Ref<Component> target;
    const OpInfo* op = nullptr;
    OpArg arg;
    void Run() const;
};

struct RecordType {
    std::string name;
    std::vector<FieldInfo> fields;
    const FieldInfo* Field(const std::string& n) const;
};

struct ComponentType {
    std::string name;
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> factory;
    // One instance made at registration, so checks of "does this type fit that field" never
    // construct anything while a scene file is read.
    std::shared_ptr<Component> prototype;
    std::vector<FieldInfo> fields;  // declared order, bases first
    std::vector<FieldInfo> sharedFields;
    std::vector<OpInfo> ops;
    std::vector<std::function<void()>> resets;  // restore shared values to their start values
    // The shared `instance`, when the type registers one.
    std::function<Component*()> instance;
    std::function<bool(const Component*)> isInstance;  // dynamic type test

    const FieldInfo* Field(const std::string& n) const;
    const FieldInfo* SharedField(const std::string& n) const;
    const OpInfo* Op(const std::string& n) const;
};

template <class T>
struct DescribeType;  // specialised below

template <class T>
const TypeDesc& Describe() {
    return DescribeType<T>::Get();
}

class Registry;

// Fluent registration of one component type.
template <class C>
class TypeBuilder {
public:
    TypeBuilder(Registry& reg, ComponentType& t) : reg_(reg), t_(t) {}

    template <class F, class Owner>
    TypeBuilder& field(const std::string& n, F Owner::*member) {
        static_assert(std::is_base_of_v<Owner, C>, "the field belongs to the type or a base");
        t_.fields.push_back({n, &Describe<F>(), [member](void* obj) -> void* {
                                 return &(static_cast<C*>(static_cast<Component*>(obj))->*member);
                             }, false, {}});
        return *this;
    }
    // A field reached through `get` (an element of an array member, a member of a member): the
    // name stays the one files use while the C++ side keeps the value where it likes.
    template <class F, class Get>
    TypeBuilder& fieldAt(const std::string& n, Get get) {
        t_.fields.push_back({n, &Describe<F>(), [get](void* obj) -> void* {
                                 F& value = get(*static_cast<C*>(static_cast<Component*>(obj)));
                                 return &value;
                             }, false, {}});
        return *this;
    }
    template <class F>
    TypeBuilder& shared(const std::string& n, F* variable, F startValue = F{}) {
        t_.sharedFields.push_back({n, &Describe<F>(), [variable](void*) -> void* { return variable; },
                                   true, {}});
        t_.resets.push_back([variable, startValue] { *variable = startValue; });
        return *this;
    }
    // The shared `instance` Ref<C> of the type.
    TypeBuilder& instance(Ref<C>* variable) {
        shared("instance", variable);
        t_.instance = [variable]() -> Component* { return variable->get(); };
        return *this;
    }
    TypeBuilder& op(const std::string& n, void (C::*fn)()) {
        t_.ops.push_back({n, OpArg::Kind::None,
                          [fn](Component& c, const OpArg&) { (static_cast<C&>(c).*fn)(); }});
        return *this;
    }
    // An operation without an argument run by a callable, for operations a type keeps in a table.
    TypeBuilder& opCall(const std::string& n, std::function<void(C&)> fn) {
        t_.ops.push_back({n, OpArg::Kind::None, [fn = std::move(fn)](Component& c, const OpArg&) {
                              fn(static_cast<C&>(c));
                          }});
        return *this;
    }
    TypeBuilder& opCall(const std::string& n, std::function<void(C&, const std::string&)> fn) {
        t_.ops.push_back({n, OpArg::Kind::String,
                          [fn = std::move(fn)](Component& c, const OpArg& a) {
                              fn(static_cast<C&>(c), a.s);
                          }});
        return *this;
    }
    TypeBuilder& op(const std::string& n, void (C::*fn)(int)) {
        t_.ops.push_back({n, OpArg::Kind::Int,
                          [fn](Component& c, const OpArg& a) { (static_cast<C&>(c).*fn)(a.i); }});
        return *this;
    }
    TypeBuilder& op(const std::string& n, void (C::*fn)(bool)) {
        t_.ops.push_back({n, OpArg::Kind::Bool,
                          [fn](Component& c, const OpArg& a) { (static_cast<C&>(c).*fn)(a.b); }});
        return *this;
    }
    TypeBuilder& op(const std::string& n, void (C::*fn)(const std::string&)) {
        t_.ops.push_back({n, OpArg::Kind::String,
                          [fn](Component& c, const OpArg& a) { (static_cast<C&>(c).*fn)(a.s); }});
        return *this;
    }
    TypeBuilder& op(const std::string& n, void (C::*fn)(GameObject*)) {
        t_.ops.push_back({n, OpArg::Kind::Object, [fn](Component& c, const OpArg& a) {
                              (static_cast<C&>(c).*fn)(a.object.get());
                          }});
        return *this;
    }
    // The object the last registered field names must carry these components.
    TypeBuilder& requiring(std::vector<std::string> componentTypes) {
        if (!t_.fields.empty()) t_.fields.back().requiredComponents = std::move(componentTypes);
        return *this;
    }
    // Inherit the fields and operations registered for a base type.
    template <class B>
    TypeBuilder& base();

private:
    Registry& reg_;
    ComponentType& t_;
};

template <class R>
class RecordBuilder {
public:
    explicit RecordBuilder(RecordType& t) : t_(t) {}
    template <class F, class Owner>
    RecordBuilder& field(const std::string& n, F Owner::*member) {
        static_assert(std::is_base_of_v<Owner, R>, "the member belongs to the record or a base");
        t_.fields.push_back({n, &Describe<F>(), [member](void* obj) -> void* {
                                 return &(static_cast<R*>(obj)->*member);
                             }, false, {}});
        return *this;
    }

private:
    RecordType& t_;
};

// Every component type, record type and their fields and operations, by their exact names.
// Filled once at start-up by each folder's register_types(); read-only afterwards.
class Registry {
public:
    template <class C>
    TypeBuilder<C> type(const std::string& name) {
        auto& t = types_[name];
        t.name = name;
        t.cppType = typeid(C);
        if constexpr (!std::is_abstract_v<C>) {
            t.factory = []() -> std::unique_ptr<Component> {
                auto c = std::make_unique<C>();
                c->template NoteHooks<C>();
                return c;
            };
            t.prototype = std::shared_ptr<Component>(t.factory().release());
        }
        t.isInstance = [](const Component* c) { return dynamic_cast<const C*>(c) != nullptr; };
        byCpp_[typeid(C)] = &t;
        return TypeBuilder<C>(*this, t);
    }
    template <class R>
    RecordBuilder<R> record(const std::string& name) {
        auto& t = records_[name];
        t.name = name;
        recordsByCpp_[typeid(R)] = &t;
        return RecordBuilder<R>(t);
    }

    const ComponentType* Find(const std::string& name) const;
    const ComponentType* Find(std::type_index cpp) const;
    const RecordType* FindRecord(std::type_index cpp) const;
    const std::map<std::string, ComponentType>& types() const { return types_; }

    // Puts every shared value back to its start value (a restart of the program).
    void ResetShared() const;

private:
    template <class C>
    friend class TypeBuilder;
    std::map<std::string, ComponentType> types_;
    std::unordered_map<std::type_index, ComponentType*> byCpp_;
    std::map<std::string, RecordType> records_;
    std::unordered_map<std::type_index, RecordType*> recordsByCpp_;
};

// The registry the process uses; record descriptions look their type up here.
Registry& GlobalRegistry();

template <class C>
template <class B>
TypeBuilder<C>& TypeBuilder<C>::base() {
    const ComponentType* b = reg_.Find(typeid(B));
    if (!b) return *this;
    t_.fields.insert(t_.fields.begin(), b->fields.begin(), b->fields.end());
    t_.ops.insert(t_.ops.end(), b->ops.begin(), b->ops.end());
    return *this;
}

// ---- type descriptions ----

template <>
struct DescribeType<int> {
    static const TypeDesc& Get() {
        static TypeDesc d{Kind::Int, "int"};
        return d;
    }
};
template <>
struct DescribeType<float> {
    static const TypeDesc& Get() {
        static TypeDesc d{Kind::Float, "float"};
        return d;
    }
};
template <>
struct DescribeType<bool> {
    static const TypeDesc& Get() {
        static TypeDesc d{Kind::Bool, "bool"};
        return d;
    }
};
template <>
struct DescribeType<std::string> {
    static const TypeDesc& Get() {
        static TypeDesc d{Kind::String, "string"};
        return d;
    }
};
template <>
struct DescribeType<Color> {
    static const TypeDesc& Get() {
        static TypeDesc d{Kind::Color, "color"};
        return d;
    }
};
template <>
struct DescribeType<Vec3> {
    static const TypeDesc& Get() {
        static TypeDesc d{Kind::Vec3, "vector3"};
        return d;
    }
};
template <>
struct DescribeType<Binding> {
    static const TypeDesc& Get() {
        static TypeDesc d{Kind::Binding, "binding"};
        return d;
    }
};
template <>
struct DescribeType<Ref<GameObject>> {
    static const TypeDesc& Get() {
        static TypeDesc d = [] {
            TypeDesc t{Kind::Object, "object"};
            t.readObject = [](const void* p) { return static_cast<const Ref<GameObject>*>(p)->get(); };
            t.writeObject = [](void* p, GameObject* o) { *static_cast<Ref<GameObject>*>(p) = o; };
            return t;
        }();
        return d;
    }
};
template <class T>
struct DescribeType<Ref<T>> {
    static_assert(std::is_base_of_v<Component, T>, "Ref fields hold objects or components");
    static const TypeDesc& Get() {
        static TypeDesc d = [] {
            TypeDesc t{Kind::Component, "component"};
            t.cppType = typeid(T);
            t.readComponent = [](const void* p) -> Component* {
                return static_cast<const Ref<T>*>(p)->get();
            };
            t.writeComponent = [](void* p, Component* c) {
                T* typed = c ? dynamic_cast<T*>(c) : nullptr;
                if (c && !typed) return false;
                *static_cast<Ref<T>*>(p) = typed;
                return true;
            };
            t.acceptsComponent = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
            return t;
        }();
        return d;
    }
};
template <class T>
struct DescribeType<std::vector<T>> {
    static const TypeDesc& Get() {
        static TypeDesc d = [] {
            TypeDesc t{Kind::List, "list"};
            t.elem = &Describe<T>();
            t.size = [](const void* p) { return static_cast<const std::vector<T>*>(p)->size(); };
            t.resize = [](void* p, size_t n) { static_cast<std::vector<T>*>(p)->resize(n); };
            t.at = [](void* p, size_t i) -> void* { return &(*static_cast<std::vector<T>*>(p))[i]; };
            return t;
        }();
        return d;
    }
};
// Plain records: any other class registered with Registry::record<R>().
template <class T>
struct DescribeType {
    static const TypeDesc& Get() {
        static TypeDesc d = [] {
            TypeDesc t{Kind::Record, "record"};
            t.cppType = typeid(T);
            t.record = GlobalRegistry().FindRecord(typeid(T));
            if (t.record) t.name = t.record->name;
            return t;
        }();
        return d;
    }
};

}  // namespace engine
