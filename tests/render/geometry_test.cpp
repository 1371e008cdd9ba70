/*
 * Checks the built-in meshes and the camera's matrices against what culling and the screen need.
 * Winding is tested in model space, by comparing each triangle's cross product with its vertex
 * normals, and again after model, view and projection, by the sign of its area on screen. The
 * camera test places points at known offsets from the eye and asks both the projection and the
 * frustum made from the same matrix about them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "servers/render/matrix.h"
#include "servers/render/mesh.h"

namespace {

using engine::Quat;
using engine::Vec3;
using render::BuildPrimitive;
using render::Mat4;
using render::MeshData;
using render::Primitive;

Vec3 Position(const render::Vertex& v) {
    return {v.px, v.py, v.pz};
}
Vec3 Normal(const render::Vertex& v) {
    return {v.nx, v.ny, v.nz};
}

// Wrong winding shows as culled faces: every triangle must face out, along its normals.
TEST(Primitives, WindOutwardAlongTheirNormalsInsideTheUnitCube) {
    const struct {
        Primitive p;
        // Plane and Disc have no thickness: they must lie in y = 0, and the convexity check below
        // leaves them out.
        bool solid;
    } shapes[] = {{Primitive::Box, true},  {Primitive::Cylinder, true}, {Primitive::Sphere, true},
                  {Primitive::Ramp, true}, {Primitive::Plane, false},   {Primitive::Disc, false}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(static_cast<int>(shape.p));
        MeshData m = BuildPrimitive(shape.p);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        Vec3 lo{1, 1, 1}, hi{-1, -1, -1};
        for (const auto& v : m.vertices) {
            Vec3 p = Position(v);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            EXPECT_NEAR(Normal(v).Length(), 1.0f, 1e-4f);
        }
        EXPECT_NEAR(lo.x, -0.5f, 1e-4f);
        EXPECT_NEAR(hi.x, 0.5f, 1e-4f);
        EXPECT_NEAR(lo.z, -0.5f, 1e-4f);
        EXPECT_NEAR(hi.z, 0.5f, 1e-4f);
        EXPECT_NEAR(lo.y, shape.solid ? -0.5f : 0.0f, 1e-4f);
        EXPECT_NEAR(hi.y, shape.solid ? 0.5f : 0.0f, 1e-4f);
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            ASSERT_LT(m.indices[i + 2], m.vertices.size());
            Vec3 a = Position(m.vertices[m.indices[i]]), b = Position(m.vertices[m.indices[i + 1]]),
                 c = Position(m.vertices[m.indices[i + 2]]);
            Vec3 face = (b - a).Cross(c - a);
            ASSERT_GT(face.Length(), 1e-6f) << "degenerate triangle " << i / 3;
            face = face.Normalized();
            // Smooth normals lean away from a flat facet, so a cosine down to 0.3, about 72
            // degrees, is allowed; a reversed triangle gives a negative one.
            for (int k = 0; k < 3; ++k)
                EXPECT_GT(face.Dot(Normal(m.vertices[m.indices[i + k]])), 0.3f)
                    << "triangle " << i / 3;
            if (!shape.solid) continue;
            // A solid is convex: no vertex may stand in front of a face's plane. This also catches
            // a mesh whose winding and normals are both inside out, since those agree with each
            // other above.
            for (const auto& v : m.vertices) {
                EXPECT_LE(face.Dot(Position(v) - a), 1e-4f) << "triangle " << i / 3;
            }
        }
    }
}

// Ahead lands mid-screen, right goes right, up goes up; behind and too far are not shown.
TEST(RenderCamera, ProjectsLikeAPlayerSeesIt) {
    Vec3 eye{0, 2.2f, -7};
    Quat rot = Quat::Euler(12, 30, 0);
    Mat4 vp = render::ProjectionMatrix(60, 16.0f / 9, 0.1f, 200) * render::ViewMatrix(eye, rot);
    Vec3 ahead = eye + rot * Vec3{0, 0, 10};
    auto centre = render::ProjectToScreen(vp, ahead, 1280, 720);
    ASSERT_TRUE(centre.visible);
    EXPECT_NEAR(centre.x, 640, 0.5f);
    EXPECT_NEAR(centre.y, 360, 0.5f);
    EXPECT_NEAR(centre.depth, 10, 1e-3f);
    auto right = render::ProjectToScreen(vp, ahead + rot * Vec3{2, 0, 0}, 1280, 720);
    auto up = render::ProjectToScreen(vp, ahead + rot * Vec3{0, 2, 0}, 1280, 720);
    // At 10 m the view's half height is 10 * tan 30 = 5.77, so 2 m is about 125 pixels: x near
    // 765, and y near 235 for the point above.
    EXPECT_GT(right.x, 700);
    EXPECT_NEAR(right.y, 360, 0.5f);
    EXPECT_LT(up.y, 300);
    EXPECT_FALSE(render::ProjectToScreen(vp, eye - rot * Vec3{0, 0, 5}, 1280, 720).visible);
    EXPECT_FALSE(render::ProjectToScreen(vp, eye + rot * Vec3{0, 0, 250}, 1280, 720).visible);

    render::Frustum f(vp);
    EXPECT_TRUE(f.IntersectsSphere(ahead, 1));
    EXPECT_FALSE(f.IntersectsSphere(eye - rot * Vec3{0, 0, 5}, 1));
    EXPECT_FALSE(f.IntersectsSphere(eye + rot * Vec3{0, 0, 260}, 5));
    // A sphere counts by its near edge: 203 - 5 = 198 is within the far plane at 200, while 260 -
    // 5 = 255 is past it.
    EXPECT_TRUE(f.IntersectsSphere(eye + rot * Vec3{0, 0, 203}, 5));
}

// The renderer culls with GL_CW front faces: outward triangles must arrive clockwise.
TEST(RenderCamera, OutwardFacesReachTheScreenClockwise) {
    Vec3 eye{0.3f, 1.5f, -6};
    Quat look = Quat::Euler(10, 5, 0);
    Mat4 vp = render::ProjectionMatrix(60, 16.0f / 9, 0.1f, 100) * render::ViewMatrix(eye, look);
    for (float mirror : {1.0f, -1.0f}) {
        Mat4 model = render::ModelMatrix({0, 1, 0}, Quat::Euler(0, 25, 0), {2 * mirror, 1, 3});
        bool flipped = model.Determinant3() < 0;
        EXPECT_EQ(flipped, mirror < 0);
        MeshData box = BuildPrimitive(Primitive::Box);
        int facing = 0;
        for (size_t i = 0; i < box.indices.size(); i += 3) {
            Vec3 p[3];
            render::ScreenPoint s[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = model.TransformPoint(Position(box.vertices[box.indices[i + k]]));
                s[k] = render::ProjectToScreen(vp, p[k], 1280, 720);
            }
            // In a mirrored box the cross product points inward, so it is negated before asking
            // whether the eye is in front of the face.
            Vec3 outward = (p[1] - p[0]).Cross(p[2] - p[0]) * (flipped ? -1.0f : 1.0f);
            if (outward.Dot(eye - p[0]) <= 0) continue;
            ++facing;
            // Window y down here; GL's is up, so negate the area to get GL's orientation.
            float area =
                -((s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y));
            // With y up a positive area is counterclockwise, so a face in view must give a
            // negative one unless the model mirrors it.
            EXPECT_EQ(area > 0, flipped) << "triangle " << i / 3;
        }
        // The box's top is at 1 + 0.5 = 1.5, level with the eye and so edge-on; that leaves two
        // sides in view, of at least two triangles each.
        EXPECT_GE(facing, 4);
    }
}

}  // namespace
