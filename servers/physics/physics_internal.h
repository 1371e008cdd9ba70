#pragma once

// Private to servers/physics: the Bullet side of bodies and colliders, shared by the world's
// files (physics_world, physics_structure, physics_sync, physics_triggers, physics_queries).

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "servers/physics/colliders.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/pose.h"
#include "servers/physics/rigidbody.h"

namespace physics {

// Broadphase groups: static-static and kinematic-static pairs are never formed, so resting
// scenery and kinematic traffic cost nothing; every pair that involves a trigger also involves
// something that moves (a body or a character), as mainstream engines report them.
enum Group : int {
    kGroupDynamic = 1,
    kGroupStatic = 2,
    kGroupKinematic = 4,
    kGroupStaticTrigger = 8,
    kGroupMovingTrigger = 16,
    kGroupAll = 31,
    kGroupSolid = kGroupDynamic | kGroupStatic | kGroupKinematic,
};
constexpr int kMaskDynamic = kGroupAll;
constexpr int kMaskStatic = kGroupDynamic | kGroupMovingTrigger;
constexpr int kMaskKinematic = kGroupDynamic | kGroupStaticTrigger | kGroupMovingTrigger;
constexpr int kMaskStaticTrigger = kGroupDynamic | kGroupKinematic | kGroupMovingTrigger;
constexpr int kMaskMovingTrigger = kGroupAll;

// btCollisionObject::userIndex says what the user pointer is.
enum ProxyTag : int { kTagNone = 0, kTagBody = 1, kTagCollider = 2 };

inline btVector3 ToBt(const engine::Vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToBt(const engine::Quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline engine::Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline engine::Quat FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform ToBt(const engine::Vec3& p, const engine::Quat& q) {
    return btTransform(ToBt(q.Normalized()), ToBt(p));
}

// Local-space ray (origin o, direction d over t in 0..1) against a centred box: the exact test
// the world's ray queries use for boxes (physics_queries.cpp).
bool RayBox(const btVector3& o, const btVector3& d, const btVector3& half, float& t, btVector3& normal);

struct ColliderProxy;

struct BodyProxy {
    PhysicsWorld* world = nullptr;
    Rigidbody* rb = nullptr;
    uint32_t id = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    // Compound child i is parts[i].
    std::vector<ColliderProxy*> parts;
    bool inWorld = false;
    bool needsApply = true;     // shape, mass or flags changed: re-add to the world
    bool compoundDirty = true;  // the part list changed: rebuild the compound
    // What was applied to Bullet, to notice field changes.
    bool kinematicApplied = false;
    float massApplied = -1, dragApplied = -1, angularDragApplied = -1;
    bool gravityApplied = true;
    engine::Vec3 comApplied;
    // The object's pose as last read or written: a different one means it was moved.
    Pose pose;
    bool havePose = false;
    // The object's frame (no scale, no centre-of-mass offset), this step.
    btTransform objectFrame = btTransform::getIdentity();
};

enum class ColliderKind { None, Part, Static, Kinematic, Ghost };

struct ColliderProxy {
    PhysicsWorld* world = nullptr;
    ShapeCollider* collider = nullptr;
    uint32_t id = 0;
    ColliderKind kind = ColliderKind::None;
    BodyProxy* body = nullptr;
    // The character (a ShapeCollider with IsCharacter()) this collider belongs to, if any.
    ShapeCollider* character = nullptr;
    // The body's or character's object when it is not the collider's own: it hears events too.
    engine::GameObject* reporter = nullptr;
    std::vector<engine::GameObject*> chain;  // the object and its ancestors, at resolution
    std::unique_ptr<btCollisionShape> shape;
    ShapeDesc desc;
    engine::Vec3 center;
    bool isTrigger = false;
    bool haveShape = false;
    // Own Bullet object (Static, Kinematic, Ghost); parts use the body's.
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    // Part or body-attached ghost: placement relative to the body's object frame.
    Pose relative;
    btTransform local = btTransform::getIdentity();
    // Standalone: world pose last applied.
    Pose pose;
    bool havePose = false;
    // Standing on its own (static, or a trigger on no body or character): the transforms on
    // chain are watched, and this is the sum of their versions that gave `pose`
    // (kUnknownVersion: to be worked out again).
    static constexpr uint64_t kUnknownVersion = ~uint64_t{0};
    uint64_t chainVersion = kUnknownVersion;
    bool Standalone() const {
        return !body && !character && (kind == ColliderKind::Static || kind == ColliderKind::Ghost);
    }
    uint64_t ChainVersion() const {
        uint64_t sum = 0;
        for (const engine::GameObject* o : chain) sum += o->transform.version();
        return sum;
    }
};

// The Bullet object standing for a collider (its own object, or the body's for a part of a
// rigid body); null while it is not in a world.
inline btCollisionObject* ObjectOf(const ColliderProxy* cp) {
    if (!cp) return nullptr;
    if (cp->kind == ColliderKind::Part && cp->body) return cp->body->body.get();
    return cp->object.get();
}

// A collider's Bullet shape.
std::unique_ptr<btCollisionShape> MakeShape(const ShapeDesc& d);

// Pairs of colliders that belong to the same body or character never meet.
struct OwnerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        int k0 = o0->getUserIndex2();
        return k0 == 0 || k0 != o1->getUserIndex2();
    }
};

// Where a collider's shape sits: the pose's origin moved by the scaled, rotated centre offset.
inline btTransform ShapeTransform(const Pose& pose, const engine::Vec3& center) {
    engine::Vec3 origin = pose.position + pose.rotation * center.Scaled(pose.scale);
    return ToBt(origin, pose.rotation);
}

// The Bullet world of one PhysicsWorld and the proxies of its bodies and colliders. Its work is
// spread over files by job, as marked below.
struct PhysicsWorld::Impl {
    Impl();

    // Bullet's pools of contact manifolds and pair algorithms, sized to what a level holds: a
    // drive touches a handful of pairs at once (a pile-up a few dozen), where Bullet's default
    // of 4,096 each takes 4.4 MB up front. A full pool hands out from the heap instead.
    static btDefaultCollisionConstructionInfo PoolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btGhostPairCallback ghostCallback;
    OwnerFilter filter;
    btCollisionObject probe;  // stands in for a shape in contact tests

    engine::Engine* engine = nullptr;
    // What the last read of placements saw: the engine's count of watched moves and its
    // hierarchy generation. While both stay, no standalone collider moved and no chain changed.
    uint64_t seenWatchedMoves = ~uint64_t{0};
    long seenGeneration = -1;

    std::vector<std::unique_ptr<BodyProxy>> bodies;
    std::vector<std::unique_ptr<ColliderProxy>> colliders;
    std::vector<StepListener*> listeners;
    bool listenersHaveGaps = false;
    bool structureDirty = false;

    struct RawPair {
        uint64_t key;
        ColliderProxy* a;  // the lower id
        ColliderProxy* b;
        bool operator<(const RawPair& o) const { return key < o.key; }
    };
    struct TriggerPair {
        uint64_t key = 0;
        engine::Ref<engine::Collider> a, b;
        engine::Ref<engine::GameObject> reporterA, reporterB;
    };
    std::vector<RawPair> raw;
    std::vector<TriggerPair> current, next, entered, exited;
    std::vector<const btCollisionObject*> rayCandidates;
    // While a vehicle casts its wheel rays: the broadphase leaves that meet a box around all of
    // them, in the order the broadphase's own walk of a ray meets leaves. A ray inside the box
    // takes those its own walk would accept, in that order, without walking the tree again.
    bool rayBatch = false;
    btVector3 rayBatchLo{0, 0, 0}, rayBatchHi{0, 0, 0};
    std::vector<const btBroadphaseProxy*> rayBatchLeaves;
    void BeginRayBatch(const btVector3& centre, float reach);
    void EndRayBatch() { rayBatch = false; }

    // The collider a Bullet object stands for (for a body, the part at a compound child index).
    static ColliderProxy* ColliderOf(const btCollisionObject* o, int index) {
        switch (o->getUserIndex()) {
            case kTagBody: {
                auto* b = static_cast<BodyProxy*>(o->getUserPointer());
                if (b->parts.empty()) return nullptr;
                if (index < 0 || index >= static_cast<int>(b->parts.size())) index = 0;
                return b->parts[index];
            }
            case kTagCollider:
                return static_cast<ColliderProxy*>(o->getUserPointer());
            default:
                return nullptr;
        }
    }

    // ---- physics_structure.cpp: which Bullet object each collider becomes ----
    static int OwnerKey(const ColliderProxy& cp);
    void Resolve(ColliderProxy& cp, BodyProxy*& body, ShapeCollider*& character,
                 engine::GameObject*& ownerObject);
    bool ChainsValid() const;
    void RebuildStructure();
    bool UpdateShape(ColliderProxy& cp, const engine::Vec3& scale);
    void AddObject(ColliderProxy& cp);
    void RemoveObject(ColliderProxy& cp);
    void Attach(ColliderProxy& cp);
    void Detach(ColliderProxy& cp);

    // ---- physics_sync.cpp: bodies and placements, in before the step and out after it ----
    Pose PlacementPose(const ColliderProxy& cp) const;
    void ReadBodyPose(BodyProxy& bp);
    btTransform CenterOfMassFrame(const BodyProxy& bp) const;
    void RebuildCompound(BodyProxy& bp);
    void ApplyBody(BodyProxy& bp);
    void SyncIn();
    void WriteBack();

    // ---- physics_triggers.cpp: trigger enter / exit events ----
    void GatherTriggerContacts();
    void UpdateTriggers();

    // ---- physics_queries.cpp: rays, sweeps and penetration ----
    struct RayResult {
        const btCollisionObject* object = nullptr;
        int child = -1;
        float fraction = 1;
        btVector3 point{0, 0, 0}, normal{0, 1, 0};
    };
    struct RayCandidates;
    bool RayShape(const btVector3& from, const btVector3& to, const btCollisionObject* o,
                  const btCollisionShape* shape, const btTransform& t, int child, RayResult& r);
    bool RayClosest(const btVector3& from, const btVector3& to, const btCollisionObject* ignore,
                    const engine::GameObject* ignoreObject, RayResult& r);
    // The closest hit as the public queries report it, the structure brought up to date first;
    // `object` (if given) receives the Bullet object hit.
    bool ClosestHit(const engine::Vec3& from, const engine::Vec3& to, const btCollisionObject* ignore,
                    const engine::GameObject* ignoreObject, RaycastHit& hit,
                    const btCollisionObject** object = nullptr);
    // The shape of a sweep or penetration query, kept for the next queries alike.
    const btConvexShape& QueryShape(const ShapeDesc& desc);
    struct QueryShapeEntry {
        ShapeDesc desc;
        std::unique_ptr<btCollisionShape> shape;
    };
    std::vector<QueryShapeEntry> queryShapes;

    // ---- physics_world.cpp ----
    void CompactListeners();
};

}  // namespace physics
