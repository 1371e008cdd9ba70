#pragma once

#include "core/math.h"

namespace render {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Column-major 4x4 matrix, the layout GL uniforms take.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(const Vec4& v) const;
    engine::Vec3 TransformPoint(const engine::Vec3& p) const;
    engine::Vec3 TransformDirection(const engine::Vec3& d) const;
    float Determinant3() const;
};

Mat4 RotationMatrix(const engine::Quat& q);
// Places a unit mesh in the world: translate, then rotate, then scale.
Mat4 ModelMatrix(const engine::Vec3& position, const engine::Quat& rotation,
                 const engine::Vec3& scale);
// Object to world normals; a zero scale axis counts as 1 so nothing divides by zero.
Mat4 NormalMatrix(const engine::Quat& rotation, const engine::Vec3& scale);
// World to GL eye space for a camera looking along its local +z (GL's eye looks down -z).
Mat4 ViewMatrix(const engine::Vec3& position, const engine::Quat& rotation);
// GL clip space from a vertical field of view in degrees.
Mat4 ProjectionMatrix(float fovYDegrees, float widthOverHeight, float nearPlane, float farPlane);

// Where a world point lands in a window of width x height pixels (x right, y down).
struct ScreenPoint {
    float x = 0, y = 0;
    float depth = 0;       // distance along the view direction
    bool visible = false;  // in front of the camera and inside the near and far planes
};
ScreenPoint ProjectToScreen(const Mat4& viewProjection, const engine::Vec3& world, float width,
                            float height);

// The six planes of a view volume, for culling whole objects by their bounding spheres.
class Frustum {
public:
    explicit Frustum(const Mat4& viewProjection);
    bool IntersectsSphere(const engine::Vec3& centre, float radius) const;

private:
    Vec4 planes_[6];
};

}  // namespace render
