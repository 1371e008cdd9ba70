#pragma once

// Meshes built from code: flat-shaded triangles with a colour per vertex. Components build them
// (car bodies, city blocks), hand them to a MeshRenderer, and the window's renderer uploads and
// caches them. Nothing here needs a graphics context, so meshes can be built and checked headless.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "math.h"

namespace engine {

struct MeshVertex {
    float px = 0, py = 0, pz = 0;
    float nx = 0, ny = 1, nz = 0;
    float r = 1, g = 1, b = 1;
    // 0: the vertex colour as it is; 1: the vertex colour times the renderer's colour (the paint
    // or material), so one mesh can hold painted panels beside fixed-colour parts.
    float paint = 1;
    // 0: lit by the sun and sky; 1: shows its full colour whatever the light (lamps, lit windows).
    float glow = 0;
};

// Triangles wind so that (b - a) x (c - a) points out of the solid, along the vertex normals.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    size_t triangleCount() const { return indices.size() / 3; }
};

// How a face is coloured (see MeshVertex).
struct Surface {
    Color color{1, 1, 1, 1};
    float paint = 0;
    float glow = 0;
};
// A panel taking the renderer's colour, shaded by `shade` (1: the paint as it is).
inline Surface Painted(float shade = 1) { return {{shade, shade, shade, 1}, 1, 0}; }
inline Surface Fixed(const Color& c) { return {c, 0, 0}; }
inline Surface Glowing(const Color& c) { return {c, 0, 1}; }

// A finished mesh: immutable and shared (twenty traffic cars of one model draw one mesh). Each
// has an id of its own for the life of the program, which the renderer caches its upload under.
class Mesh {
public:
    explicit Mesh(MeshData data);
    const MeshData& data() const { return data_; }
    std::uint64_t id() const { return id_; }
    // A mesh that changes while it is shown (tyre marks, dust) is changed in place by its one
    // owner: `edit` gets the data to change (its vectors keep their room, so a steady size costs
    // no allocation), then the bounds are found again and the version moves on, which tells the
    // renderer to upload it afresh.
    template <class Edit>
    void Change(Edit edit) {
        edit(data_);
        FindBounds();
        ++version_;
    }
    std::uint64_t version() const { return version_; }
    // Bounds of the vertices in the mesh's own space.
    const Vec3& boundsMin() const { return min_; }
    const Vec3& boundsMax() const { return max_; }

private:
    void FindBounds();
    MeshData data_;
    std::uint64_t id_;
    std::uint64_t version_ = 0;
    Vec3 min_, max_;
};

// Places parts in a mesh's space: position + rotation * (scale * p).
struct Placement {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    Vec3 Apply(const Vec3& p) const { return position + rotation * p.Scaled(scale); }
};

// Builds one mesh from parts; also the way to batch many static parts (a city block's
// buildings, kerbs and lamps) into one mesh that draws in one call. Normals are worked out per
// triangle after placing, so every face is flat and lit the right way up whatever the placement.
class MeshBuilder {
public:
    // Everything added from now on is placed by `p` (the identity until set).
    void SetPlacement(const Placement& p) { placement_ = p; }
    void ResetPlacement() { placement_ = {}; }
    const Placement& placement() const { return placement_; }

    void Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Surface& s);
    // Two triangles a-b-c and a-c-d; wind as for a triangle.
    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Surface& s);
    // A flat simple polygon (convex or not), wound like a triangle seen from outside.
    void Polygon(const std::vector<Vec3>& ring, const Surface& s);
    // An axis-aligned box around `centre`, with its edges cut back by `bevel` metres (0: sharp).
    void Box(const Vec3& centre, const Vec3& size, const Surface& s, float bevel = 0);
    // A closed cylinder along the x axis (wheels, poles once rotated by the placement).
    void CylinderX(const Vec3& centre, float radius, float length, int segments, const Surface& s,
                   bool caps = true);
    // A ring along x between two radii (a tyre's tread and walls).
    void TubeX(const Vec3& centre, float innerRadius, float outerRadius, float length, int segments,
               const Surface& s);
    // A profile in the y-z plane (points as (z, y) in x and y of each Vec3, wound counter-
    // clockwise seen from +x) extruded from x = -halfWidth to +halfWidth, with the side faces
    // inset by `bevel` so the long edges are chamfered. `topHalfWidth` narrows the solid towards
    // y = `topY` (the tumblehome of a glasshouse): below `baseY` the half width is `halfWidth`.
    struct Extrusion {
        std::vector<Vec3> profile;  // (z, y, unused)
        float halfWidth = 1;
        float bevel = 0;
        float baseY = 0, topY = 0, topHalfWidth = -1;  // topHalfWidth < 0: no narrowing
        // When given (one per profile edge, edge i from point i to i + 1), the band's surfaces.
        std::vector<Surface> edgeSurfaces;
        // > 0: each side face carries a window, the side inset by this much, 1 cm proud of it.
        float windowFrame = 0;
        Surface window;
    };
    void Extrude(const Extrusion& e, const Surface& sides, const Surface& band);
    // Another mesh's triangles, placed by the current placement; `recolour` replaces the
    // colours when given.
    void Append(const MeshData& other, const Surface* recolour = nullptr);
    // What `from` gained since it held `firstVertex` vertices and `firstIndex` indices, copied as
    // it is (no placement): one shape built once for two meshes.
    void AppendSince(const MeshBuilder& from, size_t firstVertex, size_t firstIndex);

    bool empty() const { return data_.indices.empty(); }
    const MeshData& data() const { return data_; }
    MeshData Take();
    std::shared_ptr<const Mesh> Build();

private:
    std::uint32_t Vertex(const Vec3& p, const Vec3& n, const Surface& s);
    // A triangle already in mesh space.
    void RawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Surface& s);
    bool Mirrors() const;

    MeshData data_;
    Placement placement_;
};

// Splits a flat simple polygon into triangles (ear clipping); indices into `ring`, wound as the
// ring is. Points must lie in one plane with normal `normal` (the side the ring is seen from).
std::vector<std::uint32_t> TriangulatePolygon(const std::vector<Vec3>& ring, const Vec3& normal);

// Meshes by name, so components can share one (every traffic car of a model) and a scene's
// MeshRenderer can name one in its `mesh` field. The library holds a mesh only while someone
// else does: when the last renderer or component lets go, the name is free again.
class MeshLibrary {
public:
    std::shared_ptr<const Mesh> Find(const std::string& name) const;
    // Registers `mesh` under `name`, replacing any earlier one.
    void Add(const std::string& name, std::shared_ptr<const Mesh> mesh);
    // The live mesh of this name, or the one `build` makes, registered under it.
    std::shared_ptr<const Mesh> GetOrBuild(const std::string& name,
                                           const std::function<MeshData()>& build);
    // Every mesh someone holds now; holding the list keeps them for whoever asks next.
    std::vector<std::shared_ptr<const Mesh>> Live() const;

private:
    mutable std::unordered_map<std::string, std::weak_ptr<const Mesh>> meshes_;
};

}  // namespace engine
