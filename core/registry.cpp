/*
 * Answers lookups by name or C++ type with null on a miss, and runs the resets and operations
 * stored at registration.
 */
#include "registry.h"

namespace engine {

Registry& GlobalRegistry() {
    static Registry registry;
    return registry;
}

const FieldInfo* RecordType::Field(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const FieldInfo* ComponentType::Field(const std::string& n) const {
    // base() puts inherited fields in front, so on a shared name the base's field is found first.
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const FieldInfo* ComponentType::SharedField(const std::string& n) const {
    for (auto& f : sharedFields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ComponentType::Op(const std::string& n) const {
    // base() appends inherited operations, so one registered before that call hides the base's.
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

const ComponentType* Registry::Find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
}

const ComponentType* Registry::Find(std::type_index cpp) const {
    auto it = byCpp_.find(cpp);
    return it == byCpp_.end() ? nullptr : it->second;
}

const RecordType* Registry::FindRecord(std::type_index cpp) const {
    // Describe keeps its first answer, null included, so register a record before describing a
    // field of it.
    auto it = recordsByCpp_.find(cpp);
    return it == recordsByCpp_.end() ? nullptr : it->second;
}

void Registry::ResetShared() const {
    for (auto& [name, t] : types_)
        for (auto& r : t.resets) r();
}

void Binding::Run() const {
    Component* c = target.get();
    // The stored call casts without a check, so op must belong to the target's type or a base.
    if (c && op) op->call(*c, arg);
}

}  // namespace engine
