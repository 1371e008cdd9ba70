/*
 * Turns boxes, cylinders, tubes and extruded profiles into flat-shaded triangle lists, and shares
 * finished meshes by name. The shape methods list a face's corners, wind them outward with Orient
 * and pass them to Polygon, which applies the placement, finds the normal, triangulates and
 * appends to data_. Append and AppendSince copy existing triangles instead, shifting their indices
 * past the vertices already held. Take and Build empty the builder, and a Mesh then carries the
 * data with its bounds and id. MeshLibrary holds weak pointers, so a mesh lives only as long as
 * someone outside keeps it.
 */
#include "mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Atomic, so meshes made on different threads still draw different ids; the first mesh gets 1.
std::atomic<std::uint64_t> nextMeshId{1};

// Not normalised: the length is twice the triangle's area, which the callers test to drop empty
// triangles. (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), so counter-clockwise seen from the tip is
// positive.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    return (b - a).Cross(c - a);
}

// Newell's normal of a ring: robust for non-convex and slightly non-planar rings.
Vec3 RingNormal(const std::vector<Vec3>& ring) {
    Vec3 n;
    // Sums over the edges, closing from the last corner to the first. A unit square wound
    // counter-clockwise in x-y gives (0,0,2): twice the area, with the same sign convention as
    // FaceNormal.
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vec3& p = ring[i];
        const Vec3& q = ring[(i + 1) % ring.size()];
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
    }
    return n;
}

// Positive when b lies counter-clockwise from a, zero when they are parallel.
float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

}  // namespace

// The bounds are found in the body, once data_ has taken over the vertices.
Mesh::Mesh(MeshData data) : data_(std::move(data)), id_(nextMeshId++) { FindBounds(); }

// Goes by the vertices, not the indices, so a vertex that no triangle uses still widens the
// bounds. An empty mesh gets both corners at the origin rather than the inverted start values.
void Mesh::FindBounds() {
    min_ = max_ = {};
    if (data_.vertices.empty()) return;
    float inf = std::numeric_limits<float>::max();
    min_ = {inf, inf, inf};
    max_ = {-inf, -inf, -inf};
    for (const auto& v : data_.vertices) {
        min_ = {std::min(min_.x, v.px), std::min(min_.y, v.py), std::min(min_.z, v.pz)};
        max_ = {std::max(max_.x, v.px), std::max(max_.y, v.py), std::max(max_.z, v.pz)};
    }
}

// Cuts off one convex corner at a time until three are left, so a simple ring of n corners gives n
// - 2 triangles. A convex square 0, 1, 2, 3 gives {3,0,1} and then {1,2,3}. The normal's length
// does not matter, only its direction; fewer than three corners give an empty list.
std::vector<std::uint32_t> TriangulatePolygon(const std::vector<Vec3>& ring, const Vec3& normal) {
    std::vector<std::uint32_t> out;
    const size_t n = ring.size();
    if (n < 3) return out;
    // Work in the plane: drop the axis the normal leans on most, keeping the turn direction.
    int axis = 0;
    if (std::fabs(normal.y) > std::fabs(normal.x)) axis = 1;
    if (std::fabs(normal.z) > std::fabs(axis == 0 ? normal.x : normal.y)) axis = 2;
    // Seen against the dropped axis a ring looks clockwise. Negating v below turns it back, so the
    // tests can take counter-clockwise for granted: a normal of (0,0,-2) drops z and flips y.
    float sign = (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) < 0 ? -1.0f : 1.0f;
    std::vector<float> u(n), v(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3& p = ring[i];
        // The kept axes follow the cycle y-z, z-x, x-y. Swapping a pair would mirror the ring and
        // make each convex corner look reflex.
        if (axis == 0) u[i] = p.y, v[i] = p.z;
        else if (axis == 1) u[i] = p.z, v[i] = p.x;
        else u[i] = p.x, v[i] = p.y;
        v[i] *= sign;
    }
    std::vector<std::uint32_t> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = static_cast<std::uint32_t>(i);
    // Strictly positive, so a corner on a straight line is no ear and yields no triangle without
    // area.
    auto convex = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return Cross2(u[b] - u[a], v[b] - v[a], u[c] - u[a], v[c] - v[a]) > 1e-12f;
    };
    // Points on the border count as inside, so an ear that merely touches another corner is not
    // cut. It relies on a, b, c being counter-clockwise, which convex has checked first.
    auto inside = [&](std::uint32_t p, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        float d1 = Cross2(u[b] - u[a], v[b] - v[a], u[p] - u[a], v[p] - v[a]);
        float d2 = Cross2(u[c] - u[b], v[c] - v[b], u[p] - u[b], v[p] - v[b]);
        float d3 = Cross2(u[a] - u[c], v[a] - v[c], u[p] - u[c], v[p] - v[c]);
        return d1 >= 0 && d2 >= 0 && d3 >= 0;
    };
    // Each pass removes one corner or leaves the loop, so the count is a backstop and not the
    // usual way out.
    size_t guard = 0;
    while (left.size() > 3 && guard++ < n * n) {
        bool clipped = false;
        for (size_t i = 0; i < left.size(); ++i) {
            std::uint32_t a = left[(i + left.size() - 1) % left.size()], b = left[i],
                          c = left[(i + 1) % left.size()];
            if (!convex(a, b, c)) continue;
            bool empty = true;
            for (std::uint32_t p : left)
                if (p != a && p != b && p != c && inside(p, a, b, c)) {
                    empty = false;
                    break;
                }
            if (!empty) continue;
            out.insert(out.end(), {a, b, c});
            // Only b goes; its neighbours stay and may become ears themselves on the next pass,
            // which starts again from the front.
            left.erase(left.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        // A ring that is not simple: close what is left as a fan rather than loop forever.
        if (!clipped) break;
    }
    // After a full run three corners are left and this adds the last triangle. After an early
    // stop, as doubled corners can cause, it fans out from left[0]; triangles without area among
    // these are dropped by Polygon.
    for (size_t i = 1; i + 1 < left.size(); ++i) out.insert(out.end(), {left[0], left[i], left[i + 1]});
    return out;
}

// True for an odd number of negative scales: (-1,1,1) mirrors, while (-1,-1,1) is a half turn and
// does not. A mirroring placement reverses the winding, which the callers undo by reversing the
// corner order.
bool MeshBuilder::Mirrors() const {
    const Vec3& s = placement_.scale;
    return (s.x < 0) != ((s.y < 0) != (s.z < 0));
}

// Appends without looking for an equal vertex, and returns its index. The surface's alpha is
// dropped, as a vertex has no place for it.
std::uint32_t MeshBuilder::Vertex(const Vec3& p, const Vec3& n, const Surface& s) {
    MeshVertex v;
    v.px = p.x, v.py = p.y, v.pz = p.z;
    v.nx = n.x, v.ny = n.y, v.nz = n.z;
    v.r = s.color.r, v.g = s.color.g, v.b = s.color.b;
    v.paint = s.paint;
    v.glow = s.glow;
    data_.vertices.push_back(v);
    return static_cast<std::uint32_t>(data_.vertices.size() - 1);
}

// Gives the triangle three vertices of its own, so its normal is not shared with a neighbour. A
// triangle without area has no direction to face and adds nothing.
void MeshBuilder::RawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Surface& s) {
    Vec3 n = FaceNormal(a, b, c);
    if (n.Length() < 1e-12f) return;
    n = n.Normalized();
    std::uint32_t i = Vertex(a, n, s), j = Vertex(b, n, s), k = Vertex(c, n, s);
    data_.indices.insert(data_.indices.end(), {i, j, k});
}

void MeshBuilder::Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Surface& s) {
    Vec3 pa = placement_.Apply(a), pb = placement_.Apply(b), pc = placement_.Apply(c);
    if (Mirrors())
        RawTriangle(pa, pc, pb, s);
    else
        RawTriangle(pa, pb, pc, s);
}

// Goes through Polygon, so a bent quad gets a normal for each half. Without mirroring, a convex
// quad splits along b-d, into d-a-b and b-c-d.
void MeshBuilder::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                       const Surface& s) {
    Polygon({a, b, c, d}, s);
}

// Places the ring, then takes one of two ways: a flat face shares one vertex per corner, a bent
// one becomes separate triangles. Rings without area add nothing.
void MeshBuilder::Polygon(const std::vector<Vec3>& ring, const Surface& s) {
    if (ring.size() < 3) return;
    // One vertex per corner, shared by the face's triangles: a flat face has one normal anyway.
    std::vector<Vec3> placed;
    placed.reserve(ring.size());
    for (const auto& p : ring) placed.push_back(placement_.Apply(p));
    // Has to come before the normal is taken, so that the normal and the triangles both follow the
    // corrected winding.
    if (Mirrors()) std::reverse(placed.begin(), placed.end());
    Vec3 n = RingNormal(placed);
    if (n.Length() < 1e-12f) return;
    auto tris = TriangulatePolygon(placed, n);
    n = n.Normalized();
    // A face that is not quite flat (a tapered chamfer) keeps a normal per triangle instead.
    const float plane = n.Dot(placed[0]);
    bool flat = true;
    for (const auto& p : placed) flat = flat && std::fabs(n.Dot(p) - plane) < 1e-4f;
    if (!flat) {
        // The corners are already placed and reversed if need be, so they go to RawTriangle;
        // Triangle would apply the placement a second time.
        for (size_t i = 0; i + 2 < tris.size(); i += 3)
            RawTriangle(placed[tris[i]], placed[tris[i + 1]], placed[tris[i + 2]], s);
        return;
    }
    // Taken before the corners are added, as the triangle indices count within the ring: with 8
    // vertices already held, {3,0,1} becomes {11,8,9}.
    const std::uint32_t base = static_cast<std::uint32_t>(data_.vertices.size());
    for (const auto& p : placed) Vertex(p, n, s);
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const Vec3 &a = placed[tris[i]], &b = placed[tris[i + 1]], &c = placed[tris[i + 2]];
        if (FaceNormal(a, b, c).Length() < 1e-12f) continue;
        data_.indices.insert(data_.indices.end(), {base + tris[i], base + tris[i + 1], base + tris[i + 2]});
    }
}

namespace {

// Orders a face so it faces `outward`.
void Orient(std::vector<Vec3>& ring, const Vec3& outward) {
    // Only the sign of the product counts, so `outward` may be of any length and need only point
    // roughly the right way. It works before placement; Polygon deals with mirroring later.
    if (RingNormal(ring).Dot(outward) < 0) std::reverse(ring.begin(), ring.end());
}

}  // namespace

// Makes six faces and, when bevelled, twelve edge strips and eight corner triangles: 12 triangles
// for a sharp box, 44 for a bevelled one.
void MeshBuilder::Box(const Vec3& c, const Vec3& size, const Surface& s, float bevel) {
    Vec3 h = size * 0.5f;
    // Stays below half the shortest side, so the flat faces keep some area: a box of 2 x 1 x 1
    // allows at most 0.49.
    bevel = std::clamp(bevel, 0.0f, 0.49f * std::min({std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)}));
    auto face = [&](std::vector<Vec3> ring, const Vec3& outward) {
        Orient(ring, outward);
        Polygon(ring, s);
    };
    // Corner point of type `axis` (the one lying on that axis' face) for corner signs sx, sy, sz.
    auto corner = [&](int axis, float sx, float sy, float sz) {
        // Pulled in by the bevel on all axes, then pushed back out on one. With half sizes (1,
        // 0.5, 2) and a bevel of 0.1, the (+,+,+) corner of type 0 is (1, 0.4, 1.9) and type 1 is
        // (0.9, 0.5, 1.9). Without a bevel the three types coincide.
        Vec3 p{sx * (h.x - bevel), sy * (h.y - bevel), sz * (h.z - bevel)};
        if (axis == 0) p.x = sx * h.x;
        if (axis == 1) p.y = sy * h.y;
        if (axis == 2) p.z = sz * h.z;
        return c + p;
    };
    // Goes round the square, so neighbouring entries share an edge; any other order could make the
    // ring cross itself. Its direction does not matter, as Orient settles that.
    const float cyc[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (float sgn : {-1.0f, 1.0f}) {
            std::vector<Vec3> ring;
            for (auto& q : cyc) {
                float sx = axis == 0 ? sgn : q[0];
                float sy = axis == 1 ? sgn : (axis == 0 ? q[0] : q[1]);
                float sz = axis == 2 ? sgn : q[1];
                ring.push_back(corner(axis, sx, sy, sz));
            }
            Vec3 out{axis == 0 ? sgn : 0, axis == 1 ? sgn : 0, axis == 2 ? sgn : 0};
            face(ring, out);
        }
    if (bevel <= 0) return;
    // Edges along each axis, between the two faces they join.
    for (int axis = 0; axis < 3; ++axis) {
        // The two axes across the edge: for edges along x these are y and z, and the signs s1 and
        // s2 pick one of the four.
        int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        for (float s1 : {-1.0f, 1.0f})
            for (float s2 : {-1.0f, 1.0f}) {
                auto at = [&](int type, float along) {
                    float sg[3];
                    sg[axis] = along, sg[a1] = s1, sg[a2] = s2;
                    return corner(type, sg[0], sg[1], sg[2]);
                };
                // Two points on the a1 face, then two on the a2 face in the opposite direction, so
                // the ring goes round the strip without crossing.
                std::vector<Vec3> ring{at(a1, -1), at(a1, 1), at(a2, 1), at(a2, -1)};
                Vec3 out;
                (a1 == 0 ? out.x : a1 == 1 ? out.y : out.z) = s1;
                (a2 == 0 ? out.x : a2 == 1 ? out.y : out.z) = s2;
                face(ring, out);
            }
    }
    // Each corner's three points lie on the three faces meeting there; the triangle closes the gap
    // the edge strips leave.
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                std::vector<Vec3> ring{corner(0, sx, sy, sz), corner(1, sx, sy, sz), corner(2, sx, sy, sz)};
                face(ring, {sx, sy, sz});
            }
}

void MeshBuilder::CylinderX(const Vec3& c, float radius, float length, int segments,
                            const Surface& s, bool caps) {
    // Fewer than three segments would enclose nothing.
    segments = std::max(3, segments);
    float hx = length * 0.5f;
    auto ring = [&](float x, int i) {
        float t = 2 * kPi * static_cast<float>(i) / segments;
        return c + Vec3{x, radius * std::cos(t), radius * std::sin(t)};
    };
    for (int i = 0; i < segments; ++i) {
        // The angle halfway along the facet, which is the way it faces: with 4 segments, facet 0
        // faces 45 degrees.
        float t = 2 * kPi * (static_cast<float>(i) + 0.5f) / segments;
        std::vector<Vec3> q{ring(-hx, i), ring(hx, i), ring(hx, i + 1), ring(-hx, i + 1)};
        Orient(q, {0, std::cos(t), std::sin(t)});
        Polygon(q, s);
    }
    if (!caps) return;
    for (float sx : {-1.0f, 1.0f}) {
        std::vector<Vec3> cap;
        for (int i = 0; i < segments; ++i) cap.push_back(ring(sx * hx, i));
        Orient(cap, {sx, 0, 0});
        Polygon(cap, s);
    }
}

// Four quads per segment: the outer tread, the inner bore and a wall at each end, eight triangles
// in all when the radii differ and neither is zero.
void MeshBuilder::TubeX(const Vec3& c, float inner, float outer, float length, int segments,
                        const Surface& s) {
    segments = std::max(3, segments);
    float hx = length * 0.5f;
    auto at = [&](float x, float r, int i) {
        float t = 2 * kPi * static_cast<float>(i) / segments;
        return c + Vec3{x, r * std::cos(t), r * std::sin(t)};
    };
    for (int i = 0; i < segments; ++i) {
        float t = 2 * kPi * (static_cast<float>(i) + 0.5f) / segments;
        Vec3 radial{0, std::cos(t), std::sin(t)};
        std::vector<Vec3> tread{at(-hx, outer, i), at(hx, outer, i), at(hx, outer, i + 1), at(-hx, outer, i + 1)};
        Orient(tread, radial);
        Polygon(tread, s);
        std::vector<Vec3> bore{at(-hx, inner, i), at(hx, inner, i), at(hx, inner, i + 1), at(-hx, inner, i + 1)};
        // The bore faces the axis, hence the reversed direction.
        Orient(bore, -radial);
        Polygon(bore, s);
        for (float sx : {-1.0f, 1.0f}) {
            std::vector<Vec3> wall{at(sx * hx, inner, i), at(sx * hx, outer, i), at(sx * hx, outer, i + 1),
                                   at(sx * hx, inner, i + 1)};
            Orient(wall, {sx, 0, 0});
            Polygon(wall, s);
        }
    }
}

// The sides are the profile pulled in by the bevel, the band runs across x along the profile's own
// edges, and chamfers join the two. Profile points hold z in x and y in y until `point` turns them
// into mesh space.
void MeshBuilder::Extrude(const Extrusion& e, const Surface& sides, const Surface& band) {
    const auto& prof = e.profile;
    const size_t n = prof.size();
    if (n < 3) return;
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec3& p = prof[i];
        const Vec3& q = prof[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
    }
    // From twice the signed area. It lets edgeOut find the outside for either winding of the
    // profile.
    float wind = area >= 0 ? 1.0f : -1.0f;  // +1: counter-clockwise in (z, y)
    // Outward normal in the profile plane of the edge from p to q.
    auto edgeOut = [&](const Vec3& p, const Vec3& q) {
        float dz = q.x - p.x, dy = q.y - p.y;
        float l = std::sqrt(dz * dz + dy * dy);
        // Doubled points have no direction; the zero vector lets the corner follow its other edge
        // and lets the band skip this one.
        if (l < 1e-9f) return Vec3{};
        return Vec3{dy / l * wind, -dz / l * wind, 0};
    };
    // At most 45% of the half width, so part of the band stays between the two chamfers.
    float bevel = std::max(0.0f, std::min(e.bevel, e.halfWidth * 0.45f));
    // The profile moved inward by the bevel: the flat side faces.
    std::vector<Vec3> inset(n);
    for (size_t i = 0; i < n; ++i) {
        Vec3 n1 = edgeOut(prof[(i + n - 1) % n], prof[i]), n2 = edgeOut(prof[i], prof[(i + 1) % n]);
        Vec3 m = n1 + n2;
        // One plus the cosine between the normals. Dividing by it moves both edges in by exactly
        // the bevel: at a right angle d is 1 and the corner moves by the bevel along both normals.
        // Near zero the profile doubles back, and one normal is used instead.
        float d = 1 + n1.Dot(n2);
        Vec3 offset = d > 1e-3f ? m * (bevel / d) : n1 * bevel;
        float len = offset.Length();
        // At a sharp point the mitre would run far into the profile, so it stops at three bevels.
        if (len > 3 * bevel && len > 0) offset = offset * (3 * bevel / len);
        inset[i] = prof[i] - offset;
    }
    auto halfAt = [&](float y) {
        // Also keeps the division below from a zero or negative height.
        if (e.topHalfWidth < 0 || e.topY <= e.baseY) return e.halfWidth;
        // With half widths 0.9 and 0.6 between y = 1 and y = 1.5, a point at y = 1.25 gets 0.75.
        // Outside that range the nearer end's width holds.
        float t = Clamp01((y - e.baseY) / (e.topY - e.baseY));
        return e.halfWidth + (e.topHalfWidth - e.halfWidth) * t;
    };
    // `side` picks the x side and `cut` pulls the point in from it; a negative cut pushes it out.
    auto point = [&](const Vec3& p2, float side, float cut) {
        return Vec3{side * (halfAt(p2.y) - cut), p2.y, p2.x};
    };
    // The profile moved inward by `by` (mitred corners).
    auto shrink = [&](const std::vector<Vec3>& ring, float by) {
        // Neighbours are found with the profile's n, so the ring must have exactly as many points;
        // inset does.
        std::vector<Vec3> out(ring.size());
        for (size_t i = 0; i < ring.size(); ++i) {
            Vec3 n1 = edgeOut(ring[(i + n - 1) % n], ring[i]), n2 = edgeOut(ring[i], ring[(i + 1) % n]);
            float d = 1 + n1.Dot(n2);
            Vec3 offset = d > 1e-3f ? (n1 + n2) * (by / d) : n1 * by;
            float len = offset.Length();
            if (len > 3 * by && len > 0) offset = offset * (3 * by / len);
            out[i] = ring[i] - offset;
        }
        return out;
    };
    std::vector<Vec3> windowRing;
    if (e.windowFrame > 0) windowRing = shrink(inset, e.windowFrame);
    for (float side : {-1.0f, 1.0f}) {
        std::vector<Vec3> face;
        for (const auto& p : inset) face.push_back(point(p, side, 0));
        Orient(face, {side, 0, 0});
        Polygon(face, sides);
        if (windowRing.empty()) continue;
        std::vector<Vec3> glass;
        // The side face is not cut open behind the window, so the two must not lie in one plane,
        // where they would fight for the same depth.
        for (const auto& p : windowRing) glass.push_back(point(p, side, -0.01f));
        Orient(glass, {side, 0, 0});
        Polygon(glass, e.window);
    }
    for (size_t i = 0; i < n; ++i) {
        const Vec3 &p = prof[i], &q = prof[(i + 1) % n];
        Vec3 o = edgeOut(p, q);
        if (o.Length() == 0) continue;
        Vec3 out3{0, o.y, o.x};
        // The index counts skipped edges too, so surfaces stay matched to their edges. Edges past
        // the end of the list take `band`.
        const Surface& edge = i < e.edgeSurfaces.size() ? e.edgeSurfaces[i] : band;
        std::vector<Vec3> mid{point(p, -1, bevel), point(q, -1, bevel), point(q, 1, bevel), point(p, 1, bevel)};
        Orient(mid, out3);
        Polygon(mid, edge);
        if (bevel <= 0) continue;
        for (float side : {-1.0f, 1.0f}) {
            // From the band's rim on the profile to the side face's rim on the inset, so both
            // joins share their points.
            std::vector<Vec3> chamfer{point(p, side, bevel), point(q, side, bevel),
                                      point(inset[(i + 1) % n], side, 0), point(inset[i], side, 0)};
            Orient(chamfer, out3 + Vec3{side, 0, 0});
            Polygon(chamfer, edge);
        }
    }
}

// The copied indices must refer to vertices from firstVertex on, as earlier ones are not brought
// along. Marks beyond the end of `from` add nothing.
void MeshBuilder::AppendSince(const MeshBuilder& from, size_t firstVertex, size_t firstIndex) {
    const std::vector<MeshVertex>& vertices = from.data_.vertices;
    const std::vector<std::uint32_t>& indices = from.data_.indices;
    if (firstVertex > vertices.size() || firstIndex > indices.size()) return;
    // May wrap below zero, and adding it wraps back: with 10 vertices here and firstVertex 40,
    // index 42 becomes 12.
    const std::uint32_t shift = static_cast<std::uint32_t>(data_.vertices.size()) - static_cast<std::uint32_t>(firstVertex);
    data_.vertices.insert(data_.vertices.end(), vertices.begin() + static_cast<std::ptrdiff_t>(firstVertex),
                          vertices.end());
    data_.indices.reserve(data_.indices.size() + (indices.size() - firstIndex));
    for (size_t i = firstIndex; i < indices.size(); ++i) data_.indices.push_back(indices[i] + shift);
}

void MeshBuilder::Append(const MeshData& other, const Surface* recolour) {
    const std::uint32_t base = static_cast<std::uint32_t>(data_.vertices.size());
    const Placement& pl = placement_;
    // Normals scale by the inverse, or they would tilt off a stretched surface: a scale of (2,1,1)
    // takes (0.707,0.707,0) to (0.447,0.894,0). An axis scaled to zero uses 1 to avoid the
    // division.
    Vec3 inv{pl.scale.x != 0 ? 1 / pl.scale.x : 1, pl.scale.y != 0 ? 1 / pl.scale.y : 1,
             pl.scale.z != 0 ? 1 / pl.scale.z : 1};
    for (MeshVertex v : other.vertices) {
        Vec3 p = pl.Apply({v.px, v.py, v.pz});
        Vec3 n = (pl.rotation * Vec3{v.nx, v.ny, v.nz}.Scaled(inv)).Normalized();
        v.px = p.x, v.py = p.y, v.pz = p.z;
        v.nx = n.x, v.ny = n.y, v.nz = n.z;
        if (recolour) {
            v.r = recolour->color.r, v.g = recolour->color.g, v.b = recolour->color.b;
            v.paint = recolour->paint;
            v.glow = recolour->glow;
        }
        data_.vertices.push_back(v);
    }
    bool mirror = Mirrors();
    for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
        std::uint32_t a = base + other.indices[i], b = base + other.indices[i + 1],
                      c = base + other.indices[i + 2];
        // The inverse scale has already turned the normals the right way; the swap makes the
        // winding agree with them.
        if (mirror) std::swap(b, c);
        data_.indices.insert(data_.indices.end(), {a, b, c});
    }
}

// Leaves the builder empty and ready for another mesh, with its placement unchanged.
MeshData MeshBuilder::Take() {
    MeshData out = std::move(data_);
    data_ = {};
    // The lists grew by doubling as parts were added: a finished mesh keeps only what it holds
    // (up to half of a car's or a city block's bytes otherwise sit unused while it lives).
    out.vertices.shrink_to_fit();
    out.indices.shrink_to_fit();
    return out;
}

std::shared_ptr<const Mesh> MeshBuilder::Build() {
    return std::make_shared<const Mesh>(Take());
}

// Although const, it may erase an entry whose mesh has gone, so it counts as a write to the table.
std::shared_ptr<const Mesh> MeshLibrary::Find(const std::string& name) const {
    auto it = meshes_.find(name);
    if (it == meshes_.end()) return nullptr;
    auto mesh = it->second.lock();
    if (!mesh) meshes_.erase(it);
    return mesh;
}

// The `mesh` argument keeps the new entry alive through the sweep. A null mesh counts as expired,
// so adding one removes the name.
void MeshLibrary::Add(const std::string& name, std::shared_ptr<const Mesh> mesh) {
    meshes_[name] = mesh;
    // Forget names whose meshes are gone, so the table does not grow across scenes.
    for (auto it = meshes_.begin(); it != meshes_.end();)
        it = it->second.expired() ? meshes_.erase(it) : std::next(it);
}

// Returns owning pointers, so the meshes cannot go while the caller holds the list.
std::vector<std::shared_ptr<const Mesh>> MeshLibrary::Live() const {
    std::vector<std::shared_ptr<const Mesh>> live;
    live.reserve(meshes_.size());
    for (auto& [name, mesh] : meshes_)
        if (auto held = mesh.lock()) live.push_back(std::move(held));
    return live;
}

// Runs `build` only when no live mesh has the name. The caller must keep the result: the table
// does not, and the next call would build again.
std::shared_ptr<const Mesh> MeshLibrary::GetOrBuild(const std::string& name,
                                                    const std::function<MeshData()>& build) {
    if (auto found = Find(name)) return found;
    auto mesh = std::make_shared<const Mesh>(build());
    Add(name, mesh);
    return mesh;
}

}  // namespace engine
