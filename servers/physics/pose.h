#pragma once

#include "core/math.h"
#include "core/object.h"

namespace physics {

// A world placement: position, rotation and the accumulated (lossy) scale.
struct Pose {
    engine::Vec3 position;
    engine::Quat rotation;
    engine::Vec3 scale{1, 1, 1};

    bool operator==(const Pose& o) const {
        return position == o.position && rotation.x == o.rotation.x && rotation.y == o.rotation.y &&
               rotation.z == o.rotation.z && rotation.w == o.rotation.w && scale == o.scale;
    }
    bool operator!=(const Pose& o) const { return !(*this == o); }
};

// The parent's pose followed by a child's local placement, as engine::Transform derives it.
Pose Compose(const Pose& parent, const engine::Transform& local);
// The world placement of an object, in one walk up its parents.
Pose WorldPose(const engine::GameObject& object);
// The placement of `object` in the frame of its ancestor-or-self `ancestor` (translation and
// rotation relative to the ancestor's unscaled frame; scale is the object's lossy scale).
Pose RelativePose(const engine::GameObject& object, const engine::GameObject& ancestor,
                  const engine::Vec3& ancestorScale);

// The rotation whose forward (+z) looks along `forward`, with +y as close to `up` as possible.
engine::Quat LookRotation(const engine::Vec3& forward, const engine::Vec3& up = {0, 1, 0});
// Rotation about the vertical axis only (heading), from any rotation.
engine::Quat YawOnly(const engine::Quat& rotation);

}  // namespace physics
