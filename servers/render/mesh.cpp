/*
 * Generates the vertices and triangle indices of the unit shapes on the CPU. PrimitiveFromName
 * turns a name into a Primitive, and BuildPrimitive picks the function for that shape, which fills
 * a local Builder and moves its data out. No mesh is kept between calls. Across the shapes a
 * triangle a, b, c is ordered so that (b - a) x (c - a) points the same way as its normals,
 * outward; swapping two corners would get the face culled from the side it should be seen from.
 */
#include "mesh.h"

#include <cmath>

namespace render {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Cylinder walls and caps share this count and the same angles, so their rims meet without gaps.
constexpr int kRoundSegments = 32;
constexpr int kSphereRings = 16;

struct V3 {
    float x, y, z;
};

V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

class Builder {
public:
    // Equal positions are not merged: where flat faces meet, each needs its own vertex to carry
    // its own normal. Vertices are only appended, so a returned index stays valid.
    std::uint32_t Add(V3 p, V3 n) {
        data.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z});
        return static_cast<std::uint32_t>(data.vertices.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        data.indices.insert(data.indices.end(), {a, b, c});
    }

    // A flat square face of side 1 centred at `centre` with outward normal n; u x v must equal n.
    void Face(V3 centre, V3 n, V3 u) {
        // Needs n and u of unit length and at right angles. For n = (1,0,0) and u = (0,1,0), v is
        // (0,0,1), and u x v gives n back.
        V3 v = Cross(n, u);
        auto corner = [&](float su, float sv) {
            return V3{centre.x + 0.5f * (su * u.x + sv * v.x),
                      centre.y + 0.5f * (su * u.y + sv * v.y),
                      centre.z + 0.5f * (su * u.z + sv * v.z)};
        };
        std::uint32_t a = Add(corner(-1, -1), n), b = Add(corner(1, -1), n),
                      c = Add(corner(1, 1), n), d = Add(corner(-1, 1), n);
        Tri(a, b, c);
        Tri(a, c, d);
    }

    // A disc of radius 0.5 at height y, facing up (+y) or down.
    void Cap(float y, bool up) {
        V3 n{0, up ? 1.0f : -1.0f, 0};
        std::uint32_t centre = Add({0, y, 0}, n);
        std::uint32_t first = static_cast<std::uint32_t>(data.vertices.size());
        for (int i = 0; i < kRoundSegments; ++i) {
            float t = 2 * kPi * static_cast<float>(i) / kRoundSegments;
            Add({0.5f * std::cos(t), y, 0.5f * std::sin(t)}, n);
        }
        for (int i = 0; i < kRoundSegments; ++i) {
            // The modulo closes the disc: at i = 31, p1 wraps to the first rim vertex.
            std::uint32_t p0 = first + i, p1 = first + (i + 1) % kRoundSegments;
            // Rim angles run from +x towards +z, an order whose cross product points down, so the
            // upward cap swaps the two rim corners.
            if (up)
                Tri(centre, p1, p0);
            else
                Tri(centre, p0, p1);
        }
    }

    MeshData data;
};

MeshData Box() {
    Builder b;
    b.Face({0.5f, 0, 0}, {1, 0, 0}, {0, 1, 0});
    b.Face({-0.5f, 0, 0}, {-1, 0, 0}, {0, 1, 0});
    b.Face({0, 0.5f, 0}, {0, 1, 0}, {0, 0, 1});
    b.Face({0, -0.5f, 0}, {0, -1, 0}, {0, 0, 1});
    b.Face({0, 0, 0.5f}, {0, 0, 1}, {1, 0, 0});
    b.Face({0, 0, -0.5f}, {0, 0, -1}, {1, 0, 0});
    // The data is a member of a local, so returning it without the move would copy both vectors.
    return std::move(b.data);
}

MeshData Cylinder() {
    Builder b;
    std::uint32_t first = static_cast<std::uint32_t>(b.data.vertices.size());
    // One pair more than there are segments: the last quad (i = 31) uses vertices 62 to 65, so no
    // index has to wrap.
    for (int i = 0; i <= kRoundSegments; ++i) {
        float t = 2 * kPi * static_cast<float>(i) / kRoundSegments;
        float c = std::cos(t), s = std::sin(t);
        b.Add({0.5f * c, -0.5f, 0.5f * s}, {c, 0, s});
        b.Add({0.5f * c, 0.5f, 0.5f * s}, {c, 0, s});
    }
    for (int i = 0; i < kRoundSegments; ++i) {
        std::uint32_t bottom0 = first + 2 * i, top0 = bottom0 + 1, bottom1 = bottom0 + 2,
                      top1 = bottom0 + 3;
        b.Tri(bottom0, top1, bottom1);
        b.Tri(bottom0, top0, top1);
    }
    // The caps add their own rim vertices with vertical normals, which keeps the edge sharp
    // against the wall's horizontal ones.
    b.Cap(0.5f, true);
    b.Cap(-0.5f, false);
    return std::move(b.data);
}

MeshData Sphere() {
    Builder b;
    const int segments = kRoundSegments;
    auto index = [&](int ring, int seg) {
        // Must match the order of the loops below: 33 vertices a ring, so ring 1 starts at index
        // 33.
        return static_cast<std::uint32_t>(ring * (segments + 1) + seg);
    };
    for (int j = 0; j <= kSphereRings; ++j) {
        float phi = kPi * static_cast<float>(j) / kSphereRings;
        for (int i = 0; i <= segments; ++i) {
            float theta = 2 * kPi * static_cast<float>(i) / segments;
            // Phi runs from 0 at the top pole to pi at the bottom. The unit vector is the normal,
            // and half of it the position.
            V3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            b.Add({0.5f * n.x, 0.5f * n.y, 0.5f * n.z}, n);
        }
    }
    for (int j = 0; j < kSphereRings; ++j)
        for (int i = 0; i < segments; ++i) {
            // The first and last rings meet at the poles, where one of each pair has no area.
            if (j != 0) b.Tri(index(j, i), index(j, i + 1), index(j + 1, i));
            if (j != kSphereRings - 1) b.Tri(index(j, i + 1), index(j + 1, i + 1), index(j + 1, i));
        }
    return std::move(b.data);
}

MeshData Plane() {
    Builder b;
    b.Face({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    return std::move(b.data);
}

MeshData Ramp() {
    Builder b;
    b.Face({0, -0.5f, 0}, {0, -1, 0}, {0, 0, 1});
    b.Face({0, 0, 0.5f}, {0, 0, 1}, {1, 0, 0});
    const float r = 1.0f / std::sqrt(2.0f);
    // The slope climbs 1 in y over 1 in z, so its normal is (0, 1, -1) scaled to unit length.
    V3 slope{0, r, -r};
    std::uint32_t a = b.Add({-0.5f, -0.5f, -0.5f}, slope), bb = b.Add({0.5f, -0.5f, -0.5f}, slope),
                  c = b.Add({0.5f, 0.5f, 0.5f}, slope), d = b.Add({-0.5f, 0.5f, 0.5f}, slope);
    b.Tri(a, c, bb);
    b.Tri(a, d, c);
    for (float x : {0.5f, -0.5f}) {
        V3 n{x > 0 ? 1.0f : -1.0f, 0, 0};
        std::uint32_t p = b.Add({x, -0.5f, -0.5f}, n), q = b.Add({x, -0.5f, 0.5f}, n),
                      s = b.Add({x, 0.5f, 0.5f}, n);
        // The two sides mirror each other, so one order for both would turn one of them inward.
        if (x > 0)
            b.Tri(p, s, q);
        else
            b.Tri(p, q, s);
    }
    return std::move(b.data);
}

MeshData Disc() {
    Builder b;
    b.Cap(0, true);
    return std::move(b.data);
}

}  // namespace

// The match is exact, including case. On failure `out` is left untouched. The disc has no name
// here and is reached only through its enum value.
bool PrimitiveFromName(const std::string& name, Primitive& out) {
    static const struct {
        const char* name;
        Primitive primitive;
    } kNames[] = {{"box", Primitive::Box},
                  {"cylinder", Primitive::Cylinder},
                  {"sphere", Primitive::Sphere},
                  {"plane", Primitive::Plane},
                  {"ramp", Primitive::Ramp}};
    for (const auto& n : kNames)
        if (name == n.name) {
            out = n.primitive;
            return true;
        }
    return false;
}

MeshData BuildPrimitive(Primitive primitive) {
    switch (primitive) {
        case Primitive::Box:
            return Box();
        case Primitive::Cylinder:
            return Cylinder();
        case Primitive::Sphere:
            return Sphere();
        case Primitive::Plane:
            return Plane();
        case Primitive::Ramp:
            return Ramp();
        case Primitive::Disc:
            return Disc();
    }
    // Reached only by a value outside the enum, which yields an empty mesh.
    return {};
}

}  // namespace render
