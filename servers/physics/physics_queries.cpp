// Ray and shape queries against the solids (triggers never block them): the closest hit of a ray
// (with exact tests for boxes and spheres), of a swept convex shape, and the push-out of a shape
// that penetrates. The vehicle body's wheel rays come through ClosestHit.

#include <algorithm>
#include <cmath>
#include <vector>

#include "servers/physics/physics_internal.h"

namespace physics {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

// ---- exact ray tests ----
// Bullet's ray test against a convex shape iterates (subsimplex cast) and loses precision on
// large shapes: a wheel ray over a 2 km ground box misses now and then. Boxes and spheres,
// alone or in compounds, are therefore intersected exactly here; Bullet does the rest.

// Local-space ray (origin o, direction d over t in 0..1) against a centred box.
bool RayBox(const btVector3& o, const btVector3& d, const btVector3& half, float& t,
            btVector3& normal) {
    float tEnter = -BT_LARGE_FLOAT, tExit = BT_LARGE_FLOAT;
    int axis = -1;
    float sign = 1;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < 1e-12f) {
            if (o[k] < -half[k] || o[k] > half[k]) return false;
            continue;
        }
        float inv = 1.0f / d[k];
        float t0 = (-half[k] - o[k]) * inv, t1 = (half[k] - o[k]) * inv;
        float s = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > tEnter) {
            tEnter = t0;
            axis = k;
            sign = s;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit) return false;
    }
    // Starting inside (or behind) is no hit, as with Bullet's own ray tests.
    if (axis < 0 || tEnter < 0 || tEnter > 1) return false;
    t = tEnter;
    normal = btVector3(0, 0, 0);
    normal[axis] = sign;
    return true;
}

namespace {

bool RaySphere(const btVector3& o, const btVector3& d, float r, float& t, btVector3& normal) {
    float a = d.length2();
    if (a < 1e-20f) return false;
    float b = o.dot(d), c = o.length2() - r * r;
    if (c < 0) return false;  // inside
    float disc = b * b - a * c;
    if (disc < 0) return false;
    float hitT = (-b - std::sqrt(disc)) / a;
    if (hitT < 0 || hitT > 1) return false;
    t = hitT;
    normal = (o + d * hitT).normalized();
    return true;
}

bool BelongsTo(const ColliderProxy* cp, const GameObject* ignore) {
    if (!cp || !ignore) return false;
    for (const GameObject* o = &cp->collider->gameObject(); o; o = o->parent())
        if (o == ignore) return true;
    return false;
}

struct SolidSweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SolidSweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* ign)
        : ClosestConvexResultCallback(from, to), ignore(ign), direction((to - from).normalized()) {
        m_collisionFilterGroup = kGroupDynamic;
        m_collisionFilterMask = kGroupSolid;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != ignore && o->hasContactResponse();
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        // Surfaces the shape moves away from (or along) do not stop it: it can leave an overlap.
        if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        hitCollider = PhysicsWorld::Impl::ColliderOf(r.m_hitCollisionObject, index);
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
    const btCollisionObject* ignore;
    btVector3 direction;
    ColliderProxy* hitCollider = nullptr;
};

struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    PenetrationCallback(const btCollisionObject* s, const btCollisionObject* ign)
        : self(s), ignore(ign) {
        m_collisionFilterGroup = kGroupDynamic;
        m_collisionFilterMask = kGroupSolid;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ContactResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != ignore && o != self && o->hasContactResponse();
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float d = cp.getDistance();
        if (d >= 0) return 0;
        // The normal points from the second object to the first.
        btVector3 push = cp.m_normalWorldOnB * -d;
        if (w0->getCollisionObject() != self) push = -push;
        for (int k = 0; k < 3; ++k) {
            if (push[k] > most[k]) most[k] = push[k];
            if (push[k] < least[k]) least[k] = push[k];
        }
        return 0;
    }
    const btCollisionObject* self;
    const btCollisionObject* ignore;
    btVector3 most{0, 0, 0}, least{0, 0, 0};
};

void FillHit(RaycastHit& hit, const btVector3& point, const btVector3& normal, float fraction,
             float length, ColliderProxy* cp) {
    hit.point = FromBt(point);
    hit.normal = FromBt(normal.fuzzyZero() ? btVector3(0, 1, 0) : normal.normalized());
    hit.fraction = fraction;
    hit.distance = fraction * length;
    hit.collider = cp ? cp->collider : nullptr;
    hit.rigidbody = cp && cp->body ? cp->body->rb : nullptr;
}

}  // namespace

// Broadphase candidates of a ray: every solid whose box it crosses.
struct PhysicsWorld::Impl::RayCandidates : btBroadphaseRayCallback {
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        if ((proxy->m_collisionFilterGroup & kGroupSolid) == 0) return true;
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// One shape at a world placement; true with a closer hit written to r.
bool PhysicsWorld::Impl::RayShape(const btVector3& from, const btVector3& to,
                                  const btCollisionObject* o, const btCollisionShape* shape,
                                  const btTransform& t, int child, RayResult& r) {
    int type = shape->getShapeType();
    if (type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE) {
        btTransform inv = t.inverse();
        btVector3 lo = inv(from), ld = inv(to) - lo;
        float hitT;
        btVector3 n;
        bool hit =
            type == BOX_SHAPE_PROXYTYPE
                ? RayBox(lo, ld, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(),
                         hitT, n)
                : RaySphere(lo, ld, static_cast<const btSphereShape*>(shape)->getRadius(), hitT, n);
        if (!hit || hitT >= r.fraction) return false;
        r.fraction = hitT;
        r.object = o;
        r.child = child;
        r.point = from.lerp(to, hitT);
        r.normal = t.getBasis() * n;
        return true;
    }
    // Anything else (capsules): Bullet's test, which is precise for small shapes.
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_closestHitFraction = r.fraction;
    btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    btCollisionObjectWrapper wrap(nullptr, shape, o, t, -1, child);
    btCollisionWorld::rayTestSingleInternal(fromT, toT, &wrap, cb);
    if (!cb.hasHit() || cb.m_closestHitFraction >= r.fraction) return false;
    r.fraction = cb.m_closestHitFraction;
    r.object = o;
    r.child = child;
    r.point = from.lerp(to, r.fraction);
    r.normal = cb.m_hitNormalWorld;
    return true;
}

namespace {

// Rounding room between a batch's box and the rays it serves.
constexpr float kBatchRoom = 0.25f;

struct BatchLeaves : btBroadphaseAabbCallback {
    std::vector<const btBroadphaseProxy*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        out->push_back(proxy);
        return true;
    }
};

bool Inside(const btVector3& p, const btVector3& lo, const btVector3& hi) {
    for (int k = 0; k < 3; ++k)
        if (!(p[k] >= lo[k] + kBatchRoom && p[k] <= hi[k] - kBatchRoom)) return false;
    return true;
}

}  // namespace

void PhysicsWorld::Impl::BeginRayBatch(const btVector3& centre, float reach) {
    const btVector3 half(reach + 2 * kBatchRoom, reach + 2 * kBatchRoom, reach + 2 * kBatchRoom);
    rayBatchLo = centre - half;
    rayBatchHi = centre + half;
    rayBatchLeaves.clear();
    BatchLeaves cb;
    cb.out = &rayBatchLeaves;
    // Both walk the tree depth first, the second child first, the moving set before the still
    // one: of the leaves found here, a ray's own walk meets those it accepts in this order.
    broadphase.aabbTest(rayBatchLo, rayBatchHi, cb);
    rayBatch = true;
}

bool PhysicsWorld::Impl::RayClosest(const btVector3& from, const btVector3& to,
                                    const btCollisionObject* ignore, const GameObject* ignoreObject,
                                    RayResult& r) {
    btVector3 dir = to - from;
    if (dir.length2() < 1e-12f) return false;
    RayCandidates cb;
    cb.out = &rayCandidates;
    rayCandidates.clear();
    btVector3 unit = dir.normalized();
    for (int k = 0; k < 3; ++k) {
        cb.m_rayDirectionInverse[k] = unit[k] == 0 ? BT_LARGE_FLOAT : 1.0f / unit[k];
        cb.m_signs[k] = cb.m_rayDirectionInverse[k] < 0;
    }
    cb.m_lambda_max = unit.dot(dir);
    if (rayBatch && Inside(from, rayBatchLo, rayBatchHi) && Inside(to, rayBatchLo, rayBatchHi)) {
        // The test the broadphase's walk makes of each leaf (an ancestor's box holds the leaf's,
        // so it passes wherever the leaf's does).
        for (const btBroadphaseProxy* proxy : rayBatchLeaves) {
            const btDbvtVolume& v = static_cast<const btDbvtProxy*>(proxy)->leaf->volume;
            const btVector3 bounds[2] = {v.Mins(), v.Maxs()};
            btScalar tmin = 1.f;
            if (btRayAabb2(from, cb.m_rayDirectionInverse, cb.m_signs, bounds, tmin, 0.f, cb.m_lambda_max))
                cb.process(proxy);
        }
    } else {
        broadphase.rayTest(from, to, cb);
    }
    r = RayResult();
    for (const btCollisionObject* o : rayCandidates) {
        if (o == ignore || !o->hasContactResponse()) continue;
        const btCollisionShape* shape = o->getCollisionShape();
        const btTransform& t = o->getWorldTransform();
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                if (ignoreObject && BelongsTo(ColliderOf(o, i), ignoreObject)) continue;
                RayShape(from, to, o, compound->getChildShape(i),
                         t * compound->getChildTransform(i), i, r);
            }
            continue;
        }
        if (ignoreObject && BelongsTo(ColliderOf(o, -1), ignoreObject)) continue;
        RayShape(from, to, o, shape, t, -1, r);
    }
    return r.object != nullptr;
}

bool PhysicsWorld::Impl::ClosestHit(const Vec3& from, const Vec3& to,
                                     const btCollisionObject* ignore,
                                     const GameObject* ignoreObject, RaycastHit& hit,
                                     const btCollisionObject** object) {
    if (structureDirty) SyncIn();
    RayResult r;
    if (!RayClosest(ToBt(from), ToBt(to), ignore, ignoreObject, r)) return false;
    FillHit(hit, r.point, r.normal, r.fraction, (to - from).Length(), ColliderOf(r.object, r.child));
    if (object) *object = r.object;
    return true;
}

const btConvexShape& PhysicsWorld::Impl::QueryShape(const ShapeDesc& desc) {
    for (QueryShapeEntry& e : queryShapes)
        if (e.desc == desc) return *static_cast<const btConvexShape*>(e.shape.get());
    // A handful of sizes are in use at a time (one per kind of character); older ones go.
    if (queryShapes.size() >= 8) queryShapes.erase(queryShapes.begin());
    queryShapes.push_back({desc, MakeShape(desc)});
    return *static_cast<const btConvexShape*>(queryShapes.back().shape.get());
}

bool PhysicsWorld::Raycast(const Vec3& from, const Vec3& to, RaycastHit& hit,
                           const GameObject* ignore) {
    return impl_->ClosestHit(from, to, nullptr, ignore, hit);
}

bool PhysicsWorld::Sweep(const ShapeDesc& desc, const Vec3& from, const Vec3& to,
                         const Quat& rotation, RaycastHit& hit, const ShapeCollider* ignore) {
    Impl& m = *impl_;
    if (m.structureDirty) m.SyncIn();
    btVector3 a = ToBt(from), b = ToBt(to);
    if ((b - a).length2() < 1e-12f) return false;
    const btConvexShape& shape = m.QueryShape(desc);
    SolidSweepCallback cb(a, b, ignore ? ObjectOf(ignore->proxy_) : nullptr);
    btQuaternion q = ToBt(rotation.Normalized());
    m.world.convexSweepTest(&shape, btTransform(q, a), btTransform(q, b), cb, 0);
    if (!cb.hasHit()) return false;
    FillHit(hit, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction, (b - a).length(),
            cb.hitCollider);
    return true;
}

Vec3 PhysicsWorld::Penetration(const ShapeDesc& desc, const Vec3& position,
                               const Quat& rotation, const ShapeCollider* ignore) {
    Impl& m = *impl_;
    if (m.structureDirty) m.SyncIn();
    m.probe.setCollisionShape(const_cast<btConvexShape*>(&m.QueryShape(desc)));
    m.probe.setWorldTransform(ToBt(position, rotation));
    PenetrationCallback cb(&m.probe, ignore ? ObjectOf(ignore->proxy_) : nullptr);
    m.world.contactTest(&m.probe, cb);
    return FromBt(cb.most + cb.least);
}

void PhysicsWorld::MovingBoxes(std::vector<WorldBox>& out) {
    Impl& m = *impl_;
    out.clear();
    btVector3 mn, mx;
    for (auto& up : m.bodies) {
        const BodyProxy& bp = *up;
        if (!bp.inWorld || bp.kinematicApplied || bp.parts.empty()) continue;
        bp.body->getAabb(mn, mx);
        out.push_back({FromBt(mn), FromBt(mx)});
    }
    for (auto& up : m.colliders) {
        const ColliderProxy& cp = *up;
        if (cp.character != cp.collider || !cp.inWorld || !cp.object) continue;
        cp.object->getCollisionShape()->getAabb(cp.object->getWorldTransform(), mn, mx);
        out.push_back({FromBt(mn), FromBt(mx)});
    }
}

}  // namespace physics
