/*
 * Builds the matrices that carry a point from model space to the screen, and tests spheres against
 * the view. Vectors are columns, so the rightmost matrix applies first: projection * view * model.
 * ProjectToScreen and Frustum take the projection * view product, and Frustum's planes then lie in
 * world space. Several builders write only some entries and rely on a default Mat4 being the
 * identity.
 */
#include "matrix.h"

#include <cmath>

namespace render {

using engine::Quat;
using engine::Vec3;

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, col);
            r.at(row, col) = s;
        }
    return r;
}

Vec4 Mat4::operator*(const Vec4& v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
            at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

// Drops w without dividing, so it fits model and view matrices; a projected point needs
// ProjectToScreen.
Vec3 Mat4::TransformPoint(const Vec3& p) const {
    Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
    return {r.x, r.y, r.z};
}

// With w = 0 the translation column has no effect. The length still changes with scale.
Vec3 Mat4::TransformDirection(const Vec3& d) const {
    Vec4 r = *this * Vec4{d.x, d.y, d.z, 0};
    return {r.x, r.y, r.z};
}

// Negative when the upper 3x3 part mirrors: a model scale of (-1, 1, 1) gives -1.
float Mat4::Determinant3() const {
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

Mat4 RotationMatrix(const Quat& q0) {
    Quat q = q0.Normalized();
    // Each column is where the rotation sends one axis. Normalizing first keeps a quaternion that
    // is not unit length from adding scale.
    Vec3 cx = q * Vec3{1, 0, 0}, cy = q * Vec3{0, 1, 0}, cz = q * Vec3{0, 0, 1};
    Mat4 r;
    r.at(0, 0) = cx.x, r.at(1, 0) = cx.y, r.at(2, 0) = cx.z;
    r.at(0, 1) = cy.x, r.at(1, 1) = cy.y, r.at(2, 1) = cy.z;
    r.at(0, 2) = cz.x, r.at(1, 2) = cz.y, r.at(2, 2) = cz.z;
    return r;
}

Mat4 ModelMatrix(const Vec3& position, const Quat& rotation, const Vec3& scale) {
    Mat4 r = RotationMatrix(rotation);
    for (int row = 0; row < 3; ++row) {
        // Scaling columns, not rows, applies the scale along the object's own axes before it is
        // turned.
        r.at(row, 0) *= scale.x;
        r.at(row, 1) *= scale.y;
        r.at(row, 2) *= scale.z;
    }
    r.at(0, 3) = position.x, r.at(1, 3) = position.y, r.at(2, 3) = position.z;
    return r;
}

// The inverse transpose of rotation times scale is the rotation with its columns divided by the
// scale, which keeps normals upright on stretched surfaces. A scale of 2 gives 0.5, and one near
// zero is treated as 1 to avoid dividing by it. Results are not unit length.
Mat4 NormalMatrix(const Quat& rotation, const Vec3& scale) {
    auto inv = [](float s) { return std::fabs(s) > 1e-8f ? 1.0f / s : 1.0f; };
    Mat4 r = RotationMatrix(rotation);
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= inv(scale.x);
        r.at(row, 1) *= inv(scale.y);
        r.at(row, 2) *= inv(scale.z);
    }
    return r;
}

Mat4 ViewMatrix(const Vec3& position, const Quat& rotation) {
    // Inverse of the camera's rotation and translation, then +z forward becomes GL's -z forward.
    Mat4 inv = RotationMatrix(rotation.Normalized().Inverse());
    // Must run while `inv` holds only the rotation. For an unturned camera at z = -10, the origin
    // gets z = 10 here and -10 after the sign change, which is ahead in GL.
    Vec3 t = inv.TransformPoint(-position);
    inv.at(0, 3) = t.x, inv.at(1, 3) = t.y, inv.at(2, 3) = t.z;
    for (int col = 0; col < 4; ++col) inv.at(2, col) = -inv.at(2, col);
    return inv;
}

Mat4 ProjectionMatrix(float fovYDegrees, float widthOverHeight, float nearPlane, float farPlane) {
    // The clamp keeps the tangent away from zero and infinity.
    float fov = engine::Clamp(fovYDegrees, 1.0f, 179.0f) * engine::kDegToRad;
    float f = 1.0f / std::tan(fov * 0.5f);
    if (widthOverHeight <= 0) widthOverHeight = 1;
    Mat4 p;
    p.at(0, 0) = f / widthOverHeight;
    p.at(1, 1) = f;
    // Maps the near plane to -1 and the far plane to 1 after division by w, so the two must
    // differ. With near 1 and far 3 the terms are -2 and -3: z = -1 gives -1 / 1, z = -3 gives 3 /
    // 3.
    p.at(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
    p.at(2, 3) = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

ScreenPoint ProjectToScreen(const Mat4& viewProjection, const Vec3& world, float width,
                            float height) {
    Vec4 c = viewProjection * Vec4{world.x, world.y, world.z, 1};
    ScreenPoint s;
    s.depth = c.w;
    // A point at or behind the camera leaves before the division, which would mirror it onto the
    // screen or blow up.
    if (c.w <= 1e-6f) return s;
    float nx = c.x / c.w, ny = c.y / c.w, nz = c.z / c.w;
    s.x = (nx * 0.5f + 0.5f) * width;
    // Screen y runs down, so it is flipped: (0.5, 0.5) in a 1280x720 window lands at (960, 180).
    s.y = (1.0f - (ny * 0.5f + 0.5f)) * height;
    // Checks only near and far; x and y may still lie outside the window.
    s.visible = nz >= -1.0f && nz <= 1.0f;
    return s;
}

Frustum::Frustum(const Mat4& m) {
    auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Vec4 a, Vec4 b, float s) {
        return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w};
    };
    // A point is in view when -w <= x <= w, and likewise for y and z, so each plane is the last
    // row plus or minus another, positive on the inside.
    planes_[0] = add(r3, r0, 1), planes_[1] = add(r3, r0, -1);
    planes_[2] = add(r3, r1, 1), planes_[3] = add(r3, r1, -1);
    planes_[4] = add(r3, r2, 1), planes_[5] = add(r3, r2, -1);
    for (auto& p : planes_) {
        float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Unit normals make the plane value a true distance, which the radius test depends on.
        if (len > 1e-8f) p = {p.x / len, p.y / len, p.z / len, p.w / len};
    }
}

// Rejects a sphere only when it is wholly outside one plane: at distance -3, radius 2 is out and
// radius 4 stays. One near a corner can pass without touching the view, so true means "maybe
// visible".
bool Frustum::IntersectsSphere(const Vec3& c, float radius) const {
    for (const auto& p : planes_)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
    return true;
}

}  // namespace render
