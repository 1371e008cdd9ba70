/*
 * Turns parent-relative transforms into poses and builds rotations from directions. WorldPose and
 * RelativePose both recurse up the parents and fold in each local placement through Compose on the
 * way back down, while YawOnly flattens a forward vector and hands it to LookRotation. The
 * functions keep no state between calls.
 */
#include "servers/physics/pose.h"

#include <cmath>

namespace physics {

using engine::Quat;
using engine::Vec3;

Pose Compose(const Pose& parent, const engine::Transform& local) {
    Pose p;
    p.position = parent.position + parent.rotation * local.localPosition->Scaled(parent.scale);
    p.rotation = parent.rotation * local.localRotation;
    p.scale = parent.scale.Scaled(local.localScale);
    return p;
}

Pose WorldPose(const engine::GameObject& object) {
    const engine::GameObject* parent = object.parent();
    if (!parent) {
        Pose p;
        p.position = object.transform.localPosition;
        p.rotation = object.transform.localRotation;
        p.scale = object.transform.localScale;
        return p;
    }
    return Compose(WorldPose(*parent), object.transform);
}

Pose RelativePose(const engine::GameObject& object, const engine::GameObject& ancestor,
                  const Vec3& ancestorScale) {
    // Stops at the ancestor, or at the root if the ancestor is not above the object. Only
    // ancestorScale carries over: at scale 2, a child at local x = 1 lands at x = 2.
    if (&object == &ancestor || !object.parent()) {
        Pose p;
        p.scale = ancestorScale;
        return p;
    }
    return Compose(RelativePose(*object.parent(), ancestor, ancestorScale), object.transform);
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 z = forward.Normalized();
    if (z.Length() < 0.5f) return Quat{};
    Vec3 x = up.Cross(z);
    // With forward along up the cross product vanishes, so world z stands in: forward (0,1,0)
    // gives x = (-1,0,0).
    if (x.Length() < 1e-5f)
        x = Vec3{0, 0, 1}.Cross(z).Length() > 1e-5f ? Vec3{0, 0, 1}.Cross(z) : Vec3{1, 0, 0};
    x = x.Normalized();
    Vec3 y = z.Cross(x);
    // Rotation matrix with columns x, y, z to quaternion.
    float m00 = x.x, m01 = y.x, m02 = z.x;
    float m10 = x.y, m11 = y.y, m12 = z.y;
    float m20 = x.z, m21 = y.z, m22 = z.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // In each branch s is four times the component solved first, chosen so the divisor stays well
    // away from zero: a half turn about y has trace -1 and m11 = 1, so s = 4 and q.y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q.w = 0.25f * s;
        q.x = (m21 - m12) / s;
        q.y = (m02 - m20) / s;
        q.z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q.w = (m21 - m12) / s;
        q.x = 0.25f * s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.y = 0.25f * s;
        q.z = (m12 + m21) / s;
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
        q.z = 0.25f * s;
    }
    return q.Normalized();
}

Quat YawOnly(const Quat& rotation) {
    Vec3 f = rotation * Vec3{0, 0, 1};
    f.y = 0;
    // Looking straight up or down leaves no heading to keep.
    if (f.Length() < 1e-5f) return Quat{};
    return LookRotation(f);
}

}  // namespace physics
