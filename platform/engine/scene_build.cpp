/*
 * Turns a scene plan into live objects in two passes. Create builds the object tree with its
 * components and notes which object came from which plan node; AssignFields then writes the field
 * values. The split lets a field refer to an object that stands later in the plan. Values are read
 * here without error reports, so the plan must already have passed the parser's checks.
 */
#include <unordered_map>

#include "engine.h"
#include "scene_plan.h"

namespace engine {

using nlohmann::json;

// ---- instantiation ----

struct SceneInstantiator {
    Engine& engine;
    // Filled by Create and read by ObjectAt: paths are resolved on the plan's nodes, then
    // translated to objects here.
    std::unordered_map<const PlanNode*, GameObject*> objects;
    const ScenePlan& plan;

    // Ownership goes to the parent's children_, or to the engine's roots_ when there is no parent.
    // The raw pointer stays valid because moving a unique_ptr does not move the object it owns.
    GameObject* Create(const PlanNode& n, GameObject* parent) {
        auto obj = std::make_unique<GameObject>(engine, n.name);
        GameObject* raw = obj.get();
        raw->tag = n.tag;
        raw->activeSelf_ = n.active;
        raw->transform.localPosition = n.position;
        raw->transform.localRotation = n.rotation;
        raw->transform.localScale = n.scale;
        raw->parent_ = parent;
        if (parent) parent->children_.push_back(std::move(obj));
        else engine.roots_.push_back(std::move(obj));
        objects[&n] = raw;
        // Attached in plan order, because AssignFields pairs components_[i] with n.components[i]
        // by index.
        for (auto& pc : n.components) {
            auto c = pc.type->factory();
            c->enabled_ = pc.enabled;
            c->type_ = pc.type;
            raw->Attach(std::move(c));  // inactive in hierarchy yet: no hooks
        }
        for (auto& ch : n.children) Create(*ch, raw);
        return raw;
    }

    GameObject* ObjectAt(const PlanNode& from, const std::string& path) {
        const PlanNode* node = ResolvePlanPath(plan, from, path);
        auto it = node ? objects.find(node) : objects.end();
        return it == objects.end() ? nullptr : it->second;
    }

    // Splits at the last colon, so "Menu/Buy:Button" means path "Menu/Buy" and type "Button".
    // Without a colon the type filter is off, and the first component that passes the other
    // filters is taken. Returns null if the object or a fitting component is not found.
    Component* ComponentAt(const PlanNode& from, const std::string& ref, const TypeDesc* accept,
                           const std::string& opName = "") {
        size_t colon = ref.rfind(':');
        std::string path = colon == std::string::npos ? ref : ref.substr(0, colon);
        std::string type = colon == std::string::npos ? "" : ref.substr(colon + 1);
        GameObject* o = ObjectAt(from, path);
        if (!o) return nullptr;
        for (auto& c : o->components_) {
            if (!type.empty() && (!c->type_ || c->type_->name != type)) continue;
            if (accept && accept->acceptsComponent && !accept->acceptsComponent(c.get())) continue;
            if (!opName.empty() && (!c->type_ || !c->type_->Op(opName))) continue;
            return c.get();
        }
        return nullptr;
    }

    void Assign(const TypeDesc& d, const json& v, void* place, const PlanNode& node) {
        switch (d.kind) {
            case Kind::Int: *static_cast<int*>(place) = v.get<int>(); break;
            case Kind::Float: *static_cast<float*>(place) = v.get<float>(); break;
            case Kind::Bool: *static_cast<bool*>(place) = v.get<bool>(); break;
            case Kind::String: *static_cast<std::string*>(place) = v.get<std::string>(); break;
            case Kind::Color: {
                // Alpha is optional: [1, 0, 0] becomes 1, 0, 0, 1.
                Color c{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f};
                *static_cast<Color*>(place) = c;
                break;
            }
            case Kind::Vec3: *static_cast<Vec3*>(place) = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; break;
            case Kind::Object: d.writeObject(place, v.is_null() ? nullptr : ObjectAt(node, v.get<std::string>())); break;
            case Kind::Component: d.writeComponent(place, v.is_null() ? nullptr : ComponentAt(node, v.get<std::string>(), &d)); break;
            case Kind::List:
                // Resized before the element addresses are taken, since resizing could move the
                // elements.
                d.resize(place, v.size());
                for (size_t i = 0; i < v.size(); ++i) Assign(*d.elem, v[i], d.at(place, i), node);
                break;
            case Kind::Record:
                // Members that the JSON leaves out keep the value the record already has.
                for (auto& m : v.items()) {
                    const FieldInfo* fi = d.record->Field(m.key());
                    Assign(*fi->type, m.value(), fi->place(place), node);
                }
                break;
            case Kind::Binding: {
                auto* b = static_cast<Binding*>(place);
                std::string opName = v["op"].get<std::string>();
                // The operation name is a filter too, so a target without a type finds the first
                // component that offers it.
                Component* target = ComponentAt(node, v["target"].get<std::string>(), nullptr, opName);
                b->target = target;
                b->op = target ? target->type_->Op(opName) : nullptr;
                // Cleared first, so a binding without a target or operation carries no old
                // argument.
                b->arg = OpArg{};
                if (b->op) {
                    b->arg.kind = b->op->arg;
                    const json* a = v.contains("arg") ? &v["arg"] : nullptr;
                    // The operation's declared kind decides how "arg" is read; kinds other than
                    // None need it to be present, which the parser has checked.
                    switch (b->op->arg) {
                        case OpArg::Kind::Int: b->arg.i = a->get<int>(); break;
                        case OpArg::Kind::Bool: b->arg.b = a->get<bool>(); break;
                        case OpArg::Kind::String: b->arg.s = a->get<std::string>(); break;
                        case OpArg::Kind::Object:
                            b->arg.object = a->is_null() ? nullptr : ObjectAt(node, a->get<std::string>());
                            break;
                        case OpArg::Kind::None: break;
                    }
                }
                break;
            }
        }
    }

    // Must run after Create has built the whole plan, or references to later objects would come
    // out null.
    void AssignFields(const PlanNode& n) {
        GameObject* o = objects[&n];
        for (size_t i = 0; i < n.components.size(); ++i) {
            const PlanComponent& pc = n.components[i];
            Component* c = o->components_[i].get();
            for (auto& f : pc.fields.items()) {
                const FieldInfo* fi = pc.type->Field(f.key());
                Assign(*fi->type, f.value(), fi->place(c), n);
            }
        }
        for (auto& ch : n.children) AssignFields(*ch);
    }
};

// Returns the root objects in plan order; the engine owns them.
std::vector<GameObject*> InstantiatePlan(const ScenePlan& plan, Engine& engine) {
    SceneInstantiator inst{engine, {}, plan};
    std::vector<GameObject*> created;
    for (auto& r : plan.roots) created.push_back(inst.Create(*r, nullptr));
    for (auto& r : plan.roots) inst.AssignFields(*r);
    engine.MarkHierarchyDirty();
    return created;
}

}  // namespace engine

