/*
 * Checks generated meshes by measuring them, not by comparing vertex lists: signed volume, normals
 * against winding, bounds and area. The builder tests add shapes to a MeshBuilder and read the
 * result through data(), Take() or Build(). Volume and ExpectNormalsAlongWinding then judge it, so
 * a flipped face, a gap or a wrongly handled mirror shows up as a number. The last two tests cover
 * sharing of named meshes in MeshLibrary and the splitting of a non-convex ring into triangles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/mesh.h"

namespace {

using engine::MeshBuilder;
using engine::MeshData;
using engine::Placement;
using engine::Quat;
using engine::Vec3;

Vec3 At(const MeshData& m, std::uint32_t i) {
    const auto& v = m.vertices[i];
    return {v.px, v.py, v.pz};
}

// Signed volume by the divergence theorem: the solid's volume when it is closed and every
// triangle faces out; an inward face or a hole shows as a wrong figure.
float Volume(const MeshData& m) {
    // Each triangle adds the signed volume of the tetrahedron it forms with the origin. Those on
    // the near side count negative and cancel the excess, so a closed solid gives the same sum
    // wherever it stands. The running sum is a double, narrowed once at the end.
    double v = 0;
    // Writing the bound as i + 2 < size keeps an empty index list from wrapping around, as size()
    // - 2 would on an unsigned value.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec3 a = At(m, m.indices[i]), b = At(m, m.indices[i + 1]), c = At(m, m.indices[i + 2]);
        v += a.Dot(b.Cross(c)) / 6.0;
    }
    return static_cast<float>(v);
}

// Each vertex normal agrees with its triangle's winding.
void ExpectNormalsAlongWinding(const MeshData& m) {
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec3 a = At(m, m.indices[i]), b = At(m, m.indices[i + 1]), c = At(m, m.indices[i + 2]);
        Vec3 face = (b - a).Cross(c - a).Normalized();
        for (int k = 0; k < 3; ++k) {
            const auto& v = m.vertices[m.indices[i + k]];
            // 0.99 allows about 8 degrees between a unit normal and its face. A normal smoothed
            // around a 24-sided ring is 7.5 degrees off, with a cosine of 0.9914, and would still
            // pass. ASSERT leaves just this helper, so the calling test goes on.
            ASSERT_GT(face.Dot({v.nx, v.ny, v.nz}), 0.99f) << "triangle " << i / 3;
        }
    }
}

TEST(MeshBuilder, ClosedSolidsFaceOutWhateverThePlacement) {
    const float kPi = 3.14159265f;
    const float bevel = 0.1f;
    // A box of 2 x 1 x 3 with chamfered edges loses the edge prisms and corner pyramids.
    const float sharp = 2 * 1 * 3;
    // Four parallel edges run in each direction, each cut short by the bevel at both ends: (6 -
    // 0.6) * 4 * 0.005 = 0.108.
    const float edges = (2 + 1 + 3 - 6 * bevel) * 4 * (bevel * bevel / 2);
    const float corners = 8 * (bevel * bevel * bevel / 6);
    const struct {
        const char* name;
        Placement placement;
        // The product of the scale factors without its sign: 2 * 0.5 * 3 = 3 for the scaled row.
        // The mirrored row expects +1, so the builder has to turn the winding back when a
        // placement mirrors.
        float scaleVolume;
    } placements[] = {
        {"identity", {}, 1},
        {"moved and turned", {{3, -2, 5}, Quat::Euler(20, 70, -15), {1, 1, 1}}, 1},
        {"scaled", {{0, 1, 0}, {}, {2, 0.5f, 3}}, 3},
        {"mirrored", {{0, 0, 0}, Quat::Euler(0, 30, 0), {-1, 1, 1}}, 1},
    };
    for (const auto& p : placements) {
        SCOPED_TRACE(p.name);
        struct Case {
            const char* shape;
            float volume;
            void (*build)(MeshBuilder&);
        };
        // The round shapes are measured as the polygons they are: a regular n-gon has area n/2 *
        // r^2 * sin(2 pi / n). For the cylinder that gives about 0.2329, while a true circle would
        // give 0.2356 and miss the tolerance. The tube uses the difference of the squared radii,
        // 0.25 - 0.09.
        const Case cases[] = {
            {"box", sharp, [](MeshBuilder& b) { b.Box({0.5f, 0, 0}, {2, 1, 3}, engine::Painted()); }},
            {"bevelled box", sharp - edges - corners,
             [](MeshBuilder& b) { b.Box({0, 0, 0}, {2, 1, 3}, engine::Painted(), 0.1f); }},
            // A 24-sided prism of radius 0.5 and length 0.3.
            {"cylinder", 0.3f * 0.5f * 24 * 0.25f * std::sin(2 * kPi / 24),
             [](MeshBuilder& b) { b.CylinderX({0, 0, 0}, 0.5f, 0.3f, 24, engine::Painted()); }},
            {"tube", 0.3f * 24 * 0.5f * std::sin(2 * kPi / 24) * (0.25f - 0.09f),
             [](MeshBuilder& b) { b.TubeX({0, 0, 0}, 0.3f, 0.5f, 0.3f, 24, engine::Painted()); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.shape);
            // A fresh builder per shape, since shapes added to one builder pile up in the same
            // mesh and their volumes would add.
            MeshBuilder b;
            b.SetPlacement(p.placement);
            c.build(b);
            ExpectNormalsAlongWinding(b.data());
            EXPECT_NEAR(Volume(b.data()), c.volume * p.scaleVolume, 1e-3f * c.volume * p.scaleVolume);
        }
    }
}

// A car-like side profile: not convex (the bonnet dips under the windscreen line), extruded with
// chamfered edges and narrowed towards the top.
TEST(MeshBuilder, ExtrudedProfileIsClosedAndKeepsItsArea) {
    std::vector<Vec3> profile{{-2, 0.3f, 0}, {2, 0.3f, 0}, {2, 0.9f, 0}, {1, 1.0f, 0},
                              {0.3f, 1.5f, 0}, {-1.5f, 1.5f, 0}, {-2, 1.0f, 0}};
    // Shoelace formula, with the modulo joining the last point to the first. This ring gives
    // +3.95, so it runs counter-clockwise as written and the sharp block should measure 3.95 * 1.8
    // = 7.11.
    float area = 0;
    for (size_t i = 0; i < profile.size(); ++i) {
        const Vec3 &p = profile[i], &q = profile[(i + 1) % profile.size()];
        area += 0.5f * (p.x * q.y - q.x * p.y);
    }
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
        MeshBuilder::Extrusion e;
        e.profile = profile;
        // Volume is signed, so a positive result for both orders shows that Extrude copes with
        // either winding of the profile.
        if (reversed) std::reverse(e.profile.begin(), e.profile.end());
        e.halfWidth = 0.9f;
        MeshBuilder sharp;
        sharp.Extrude(e, engine::Painted(), engine::Painted());
        ExpectNormalsAlongWinding(sharp.data());
        EXPECT_NEAR(Volume(sharp.data()), std::fabs(area) * 1.8f, 1e-3f);

        e.bevel = 0.08f;
        e.baseY = 1.0f, e.topY = 1.5f, e.topHalfWidth = 0.7f;
        MeshBuilder shaped;
        shaped.Extrude(e, engine::Painted(), engine::Painted());
        ExpectNormalsAlongWinding(shaped.data());
        float v = Volume(shaped.data());
        // Smaller than the sharp block by the chamfers and the narrowing, but a closed solid.
        EXPECT_LT(v, std::fabs(area) * 1.8f);
        // The floor is about 5.69 of 7.11. It catches a missing face or inverted part that the
        // upper bound alone would let through.
        EXPECT_GT(v, std::fabs(area) * 1.8f * 0.8f);
    }
}

TEST(MeshBuilder, BatchingPlacesPartsAndKeepsTheirColours) {
    MeshBuilder part;
    part.Box({0, 0, 0}, {1, 1, 1}, engine::Fixed({0.2f, 0.4f, 0.6f, 1}));
    MeshData unit = part.Take();
    MeshBuilder block;
    for (int i = 0; i < 3; ++i) {
        block.SetPlacement({{static_cast<float>(i) * 10, 0, 0}, {}, {1, 2, 1}});
        block.Append(unit);
    }
    engine::Surface lamp = engine::Glowing({1, 0.9f, 0.6f, 1});
    block.SetPlacement({{0, 5, 0}, {}, {-1, 1, 1}});
    // The optional surface replaces the part's own for this copy, whereas the three plain appends
    // keep the colour baked into the part. The mirrored x scale also checks that Append keeps the
    // faces outward.
    block.Append(unit, &lamp);
    auto mesh = block.Build();
    ASSERT_EQ(mesh->data().vertices.size(), 4 * unit.vertices.size());
    // Three unit boxes doubled in height give 2 each, and the mirrored lamp adds +1.
    EXPECT_NEAR(Volume(mesh->data()), 3 * 2 + 1, 1e-4f);
    ExpectNormalsAlongWinding(mesh->data());
    EXPECT_FLOAT_EQ(mesh->boundsMin().x, -0.5f);
    EXPECT_FLOAT_EQ(mesh->boundsMax().x, 20.5f);
    EXPECT_FLOAT_EQ(mesh->boundsMax().y, 5.5f);
    const auto& first = mesh->data().vertices.front();
    EXPECT_FLOAT_EQ(first.b, 0.6f);
    EXPECT_EQ(first.paint, 0);
    const auto& last = mesh->data().vertices.back();
    EXPECT_EQ(last.glow, 1);
    EXPECT_TRUE(block.empty());
    // A finished mesh lives as long as it is shown: it keeps no room the batching grew into.
    EXPECT_EQ(mesh->data().vertices.capacity(), mesh->data().vertices.size());
    EXPECT_EQ(mesh->data().indices.capacity(), mesh->data().indices.size());
}

TEST(MeshLibrary, SharesByNameWhileSomeoneHoldsTheMesh) {
    engine::MeshLibrary library;
    int builds = 0;
    auto build = [&] {
        ++builds;
        MeshBuilder b;
        b.Box({0, 0, 0}, {1, 1, 1}, engine::Painted());
        return b.Take();
    };
    auto a = library.GetOrBuild("car:civic", build);
    auto b = library.GetOrBuild("car:civic", build);
    EXPECT_EQ(a, b);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(library.Find("car:civic"), a);
    EXPECT_EQ(library.Find("car:other"), nullptr);
    std::uint64_t firstId = a->id();
    // Both handles have to go before the lookup can come back empty: the library itself does not
    // keep a mesh alive. The id was read beforehand because the handle is null from here on.
    a.reset();
    b.reset();
    EXPECT_EQ(library.Find("car:civic"), nullptr);
    auto c = library.GetOrBuild("car:civic", build);
    EXPECT_EQ(builds, 2);
    EXPECT_NE(c->id(), firstId);
}

TEST(TriangulatePolygon, CoversANonConvexRingExactly) {
    // An L shape of area 3.
    std::vector<Vec3> ring{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    auto tris = engine::TriangulatePolygon(ring, {0, 0, 1});
    // A simple ring of n points splits into n - 2 triangles, here 6 - 2 = 4 with three indices
    // each.
    ASSERT_EQ(tris.size(), 3u * 4);
    float area = 0;
    for (size_t i = 0; i < tris.size(); i += 3) {
        Vec3 a = ring[tris[i]], b = ring[tris[i + 1]], c = ring[tris[i + 2]];
        // The z of the cross product is twice the signed area seen along the given normal. With
        // each triangle positive, a total of 3 leaves no room for one that fills the notch, which
        // would push the sum higher.
        float z = (b - a).Cross(c - a).z;
        EXPECT_GT(z, 0) << "triangle " << i / 3 << " turned over";
        area += 0.5f * z;
    }
    EXPECT_NEAR(area, 3, 1e-5f);
}

}  // namespace
