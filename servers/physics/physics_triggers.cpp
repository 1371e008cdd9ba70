// Trigger volumes: after each step, the collider pairs that touch (a contact point at negative
// distance, at least one side without contact response) are diffed against the previous step's,
// and enter / exit events go to both colliders' objects and to the body or character they ride on.

#include <algorithm>
#include <cstdint>

#include "servers/physics/physics_internal.h"

namespace physics {

using engine::GameObject;

namespace {

uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

void NotifyObject(GameObject& object, engine::Collider& other, bool enter) {
    // By index: a handler may add components to the object.
    const auto& comps = object.components();
    for (size_t k = 0; k < comps.size(); ++k) {
        engine::Component* c = comps[k].get();
        if (enter)
            c->OnTriggerEnter(other);
        else
            c->OnTriggerExit(other);
    }
}

void Notify(engine::Collider& self, GameObject* reporter, engine::Collider& other, bool enter) {
    GameObject& own = self.gameObject();
    NotifyObject(own, other, enter);
    if (reporter && reporter != &own) NotifyObject(*reporter, other, enter);
}

void Deliver(const PhysicsWorld::Impl::TriggerPair& p, bool enter) {
    engine::Collider* a = p.a.get();
    engine::Collider* b = p.b.get();
    // A collider that was destroyed can be handed to no one.
    if (!a || !b) return;
    Notify(*a, p.reporterA.get(), *b, enter);
    a = p.a.get();
    b = p.b.get();
    if (!a || !b) return;
    Notify(*b, p.reporterB.get(), *a, enter);
}

}  // namespace

void PhysicsWorld::Impl::GatherTriggerContacts() {
    raw.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (o0->hasContactResponse() && o1->hasContactResponse()) continue;
        int points = m->getNumContacts();
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() >= 0) continue;
            ColliderProxy* a = ColliderOf(o0, pt.m_index0);
            ColliderProxy* b = ColliderOf(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            if (a->id > b->id) std::swap(a, b);
            raw.push_back({PairKey(a->id, b->id), a, b});
        }
    }
    std::sort(raw.begin(), raw.end());
    raw.erase(std::unique(raw.begin(), raw.end(),
                          [](const RawPair& x, const RawPair& y) { return x.key == y.key; }),
              raw.end());
}

void PhysicsWorld::Impl::UpdateTriggers() {
    GatherTriggerContacts();
    next.clear();
    entered.clear();
    exited.clear();
    size_t i = 0, j = 0;
    while (i < raw.size() || j < current.size()) {
        if (j == current.size() || (i < raw.size() && raw[i].key < current[j].key)) {
            TriggerPair tp;
            tp.key = raw[i].key;
            tp.a = raw[i].a->collider;
            tp.b = raw[i].b->collider;
            tp.reporterA = raw[i].a->reporter;
            tp.reporterB = raw[i].b->reporter;
            entered.push_back(tp);
            next.push_back(std::move(tp));
            ++i;
        } else if (i == raw.size() || current[j].key < raw[i].key) {
            exited.push_back(std::move(current[j]));
            ++j;
        } else {
            next.push_back(std::move(current[j]));
            ++i;
            ++j;
        }
    }
    current.swap(next);
    next.clear();
    // Events go out after the bookkeeping: handlers may change the world freely.
    for (auto& p : exited) Deliver(p, false);
    for (auto& p : entered) Deliver(p, true);
    exited.clear();
    entered.clear();
}

}  // namespace physics
