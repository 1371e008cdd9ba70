/*
 * Turns a checked plan into live game objects in two passes. Create walks the plan tree depth
 * first, builds each object with its components and notes it in `objects` under its plan index.
 * AssignFields then writes the planned values, which may point at objects anywhere in the plan, so
 * it has to run after the whole tree exists. InstantiatePlan runs both passes and marks the
 * hierarchy dirty before handing back the new roots.
 */
#include <vector>

#include "engine.h"
#include "scene_plan.h"

namespace engine {

// Creates a plan's objects and assigns their fields from the planned values.
struct SceneInstantiator {
    Engine& engine;
    const ScenePlan& plan;
    std::vector<GameObject*> objects;  // by plan node index

    GameObject* Create(const PlanNode& n, GameObject* parent) {
        auto obj = std::make_unique<GameObject>(engine, n.name);
        GameObject* raw = obj.get();
        raw->tag = n.tag;
        raw->activeSelf_ = n.active;
        raw->transform.localPosition = n.position;
        raw->transform.localRotation = n.rotation;
        raw->transform.localScale = n.scale;
        raw->parent_ = parent;
        // Ownership moves to the parent or the engine here; `raw` stays usable because moving a
        // unique_ptr does not move the object it owns.
        if (parent) parent->children_.push_back(std::move(obj));
        else engine.roots_.push_back(std::move(obj));
        objects[static_cast<size_t>(n.index)] = raw;
        for (auto& pc : n.components) {
            auto c = pc.type->factory();
            c->enabled_ = pc.enabled;
            c->type_ = pc.type;
            raw->Attach(std::move(c));  // inactive in hierarchy yet: no hooks
        }
        raw->children_.reserve(n.children.size());
        for (auto& ch : n.children) Create(*ch, raw);
        return raw;
    }

    GameObject* ObjectAt(int node) const { return node < 0 ? nullptr : objects[static_cast<size_t>(node)]; }

    Component* ComponentAt(int node, int component) const {
        GameObject* o = ObjectAt(node);
        if (!o || component < 0 || static_cast<size_t>(component) >= o->components_.size()) return nullptr;
        return o->components_[static_cast<size_t>(component)].get();
    }

    // `place` must point at a live value of the type `d` describes, since the casts check nothing.
    // A list is resized before its elements are assigned, so that d.at has an element to give for
    // each index.
    void Assign(const TypeDesc& d, const PlanValue& v, void* place) {
        switch (d.kind) {
            case Kind::Int: *static_cast<int*>(place) = v.i; break;
            case Kind::Float: *static_cast<float*>(place) = v.f; break;
            case Kind::Bool: *static_cast<bool*>(place) = v.b; break;
            case Kind::String: *static_cast<std::string*>(place) = v.s; break;
            case Kind::Color: *static_cast<Color*>(place) = v.color; break;
            case Kind::Vec3: *static_cast<Vec3*>(place) = v.vec; break;
            case Kind::Object: d.writeObject(place, ObjectAt(v.node)); break;
            case Kind::Component: d.writeComponent(place, ComponentAt(v.node, v.component)); break;
            case Kind::List:
                d.resize(place, v.items.size());
                for (size_t i = 0; i < v.items.size(); ++i) Assign(*d.elem, v.items[i], d.at(place, i));
                break;
            case Kind::Record:
                for (auto& [fi, member] : v.members) Assign(*fi->type, member, fi->place(place));
                break;
            case Kind::Binding: {
                auto* b = static_cast<Binding*>(place);
                b->target = ComponentAt(v.node, v.component);
                // Without a target the operation is dropped too and `arg` keeps its defaults, so a
                // binding never holds an operation with nothing to run it on.
                b->op = b->target ? v.op : nullptr;
                b->arg = OpArg{};
                if (b->op) {
                    b->arg.kind = b->op->arg;
                    b->arg.i = v.i;
                    b->arg.b = v.b;
                    b->arg.s = v.s;
                    b->arg.object = ObjectAt(v.argNode);
                }
                break;
            }
        }
    }

    void AssignFields() {
        for (const PlanNode* n : plan.nodes) {
            GameObject* o = objects[static_cast<size_t>(n->index)];
            for (size_t i = 0; i < n->components.size(); ++i) {
                // Pairing by position relies on Create having attached the components in plan
                // order.
                Component* c = o->components_[i].get();
                for (const PlanField& f : n->components[i].values) Assign(*f.field->type, f.value, f.field->place(c));
            }
        }
    }
};

std::vector<GameObject*> InstantiatePlan(const ScenePlan& plan, Engine& engine) {
    // `objects` gets its full size up front because Create writes by node index; each index must
    // be below plan.nodes.size().
    SceneInstantiator builder{engine, plan, std::vector<GameObject*>(plan.nodes.size(), nullptr)};
    std::vector<GameObject*> created;
    created.reserve(plan.roots.size());
    for (auto& r : plan.roots) created.push_back(builder.Create(*r, nullptr));
    builder.AssignFields();
    engine.MarkHierarchyDirty();
    return created;
}

}  // namespace engine
