#include "occlusion.h"

#include <algorithm>
#include <cmath>

namespace render {

using engine::Vec3;

namespace {

// The camera's near plane (as ProjectionMatrix is given it): what lies nearer is cut away.
constexpr float kNear = 0.1f;
// Rounding room: a cell counts as covered only this far (in cells) inside a solid's edges, and a
// box is hidden only when the solid is nearer than it by this share of its depth.
constexpr float kInset = 0.02f;
constexpr float kDepthMargin = 1e-4f;

Vec4 Clip(const Mat4& vp, const Vec3& p) {
    return vp * Vec4{p.x, p.y, p.z, 1};
}

struct GridPoint {
    float x, y, inverseDepth;
};

// Where the horizontal line at `y` crosses the convex polygon: the span lo..hi (false: it misses).
bool Span(const GridPoint* p, int n, float y, float& lo, float& hi) {
    lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < n; ++i) {
        const GridPoint &a = p[i], &b = p[(i + 1) % n];
        if ((a.y - y) * (b.y - y) > 0 || a.y == b.y) continue;
        const float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        lo = std::min(lo, x), hi = std::max(hi, x);
    }
    return lo <= hi;
}

}  // namespace

void OcclusionBuffer::Begin(const Mat4& viewProjection, const Vec3& eye, float drawDistance) {
    viewProjection_ = viewProjection;
    eye_ = eye;
    drawDistance_ = drawDistance;
    depth_.assign(static_cast<size_t>(kColumns * kRows), 0.0f);
    shade_.assign(static_cast<size_t>(kColumns * kRows), 0);
    solids_ = 0;
}

void OcclusionBuffer::AddSolid(const Mat4& model, const Vec3& lo, const Vec3& hi) {
    if (depth_.empty() || !(drawDistance_ > 0)) return;
    Vec3 world[8];
    Vec3 wlo{1e30f, 1e30f, 1e30f}, whi{-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        world[i] = model.TransformPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        wlo = {std::min(wlo.x, world[i].x), std::min(wlo.y, world[i].y), std::min(wlo.z, world[i].z)};
        whi = {std::max(whi.x, world[i].x), std::max(whi.y, world[i].y), std::max(whi.z, world[i].z)};
    }
    if (!(wlo.x <= whi.x && wlo.y <= whi.y && wlo.z <= whi.z)) return;
    // The eye inside (or on) it: it hides nothing that can be told.
    if (eye_.x >= wlo.x && eye_.x <= whi.x && eye_.y >= wlo.y && eye_.y <= whi.y && eye_.z >= wlo.z &&
        eye_.z <= whi.z)
        return;
    // Within the square round the eye where every point of the box's height is nearer than the
    // draw distance: what is drawn there is drawn whole, whichever mesh it belongs to.
    const float rise = std::max(std::fabs(wlo.y - eye_.y), std::fabs(whi.y - eye_.y));
    const float reach = drawDistance_ * drawDistance_ - rise * rise;
    if (reach <= 0) return;
    const float half = std::sqrt(reach * 0.5f);
    const bool upright = std::fabs(model.at(1, 0)) < 1e-5f && std::fabs(model.at(1, 2)) < 1e-5f &&
                         std::fabs(model.at(0, 1)) < 1e-5f && std::fabs(model.at(2, 1)) < 1e-5f &&
                         std::fabs(model.at(0, 2)) < 1e-5f && std::fabs(model.at(2, 0)) < 1e-5f;
    if (upright) {
        // Axis-aligned in the world: cut to the square.
        wlo.x = std::max(wlo.x, eye_.x - half), whi.x = std::min(whi.x, eye_.x + half);
        wlo.z = std::max(wlo.z, eye_.z - half), whi.z = std::min(whi.z, eye_.z + half);
        if (wlo.x >= whi.x || wlo.z >= whi.z) return;
        for (int i = 0; i < 8; ++i)
            world[i] = {i & 1 ? whi.x : wlo.x, i & 2 ? whi.y : wlo.y, i & 4 ? whi.z : wlo.z};
    } else if (wlo.x < eye_.x - half || whi.x > eye_.x + half || wlo.z < eye_.z - half ||
               whi.z > eye_.z + half) {
        return;
    }
    Vec4 corner[8];
    for (int i = 0; i < 8; ++i) corner[i] = Clip(viewProjection_, world[i]);
    // Every face, turned to the camera or not: a face behind fills the cells on the edges
    // between the front ones, at the solid's far side.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& face : kFaces) {
        Vec4 quad[4];
        for (int k = 0; k < 4; ++k) quad[k] = corner[face[k]];
        AddPolygon(quad, 4);
    }
    ++solids_;
}

void OcclusionBuffer::AddPolygon(const Vec4* clip, int n) {
    // Cut away what lies nearer than the near plane (w < kNear).
    Vec4 kept[8];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Vec4 &a = clip[i], &b = clip[(i + 1) % n];
        const bool ain = a.w >= kNear, bin = b.w >= kNear;
        if (ain) kept[m++] = a;
        if (ain != bin) {
            const float t = (kNear - a.w) / (b.w - a.w);
            kept[m++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, kNear};
        }
    }
    if (m < 3) return;
    GridPoint p[8];
    float top = -1e30f, bottom = 1e30f;
    for (int i = 0; i < m; ++i) {
        const float iw = 1 / kept[i].w;
        p[i] = {(kept[i].x * iw + 1) * 0.5f * kColumns, (kept[i].y * iw + 1) * 0.5f * kRows, iw};
        top = std::max(top, p[i].y), bottom = std::min(bottom, p[i].y);
    }
    // The inverse depth is an affine function of the screen position over a flat face: its plane
    // through the polygon's corners (Newell's sums, so a corner repeated by the cut does no harm).
    double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
    for (int i = 0; i < m; ++i) {
        const GridPoint &a = p[i], &b = p[(i + 1) % m];
        nx += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.inverseDepth) + b.inverseDepth);
        ny += (static_cast<double>(a.inverseDepth) - b.inverseDepth) * (static_cast<double>(a.x) + b.x);
        nz += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
        cx += a.x, cy += a.y, cz += a.inverseDepth;
    }
    // Seen edge on (or nearly): it covers no whole cell.
    if (std::fabs(nz) < 1e-3) return;
    cx /= m, cy /= m, cz /= m;
    const double dzdx = -nx / nz, dzdy = -ny / nz;
    // The part of the band y0..y1 (in cells) wholly inside: the span common to its bottom and top
    // edges and every corner between them.
    auto inside = [&](float y0, float y1, float& lo, float& hi) {
        float a, b;
        if (!Span(p, m, y0, lo, hi) || !Span(p, m, y1, a, b)) return false;
        lo = std::max(lo, a), hi = std::min(hi, b);
        for (int i = 0; i < m; ++i)
            if (p[i].y > y0 && p[i].y < y1 && Span(p, m, p[i].y, a, b)) lo = std::max(lo, a), hi = std::min(hi, b);
        return lo < hi;
    };
    // What it shades of each cell, a quarter row at a time: several solids together can cover a
    // cell none covers alone (the ground's far edge meeting a building's foot).
    const int q0 = std::max(0, static_cast<int>(std::floor(bottom * 4))),
              q1 = std::min(kRows * 4 - 1, static_cast<int>(std::ceil(top * 4)) - 1);
    for (int q = q0; q <= q1; ++q) {
        float lo, hi;
        if (!inside(static_cast<float>(q) * 0.25f + kInset * 0.25f, static_cast<float>(q + 1) * 0.25f - kInset * 0.25f, lo, hi))
            continue;
        const int s0 = std::max(0, static_cast<int>(std::ceil((lo + kInset * 0.25f) * 4))),
                  s1 = std::min(kColumns * 4 - 1, static_cast<int>(std::floor((hi - kInset * 0.25f) * 4)) - 1);
        unsigned short* row = &shade_[static_cast<size_t>((q / 4) * kColumns)];
        const int shift = (q % 4) * 4;
        for (int s = s0; s <= s1;) {
            if (s % 4 == 0 && s + 3 <= s1) {
                row[s / 4] = static_cast<unsigned short>(row[s / 4] | (0xF << shift));
                s += 4;
            } else {
                row[s / 4] = static_cast<unsigned short>(row[s / 4] | (1 << (shift + s % 4)));
                ++s;
            }
        }
    }
    const int r0 = std::max(0, static_cast<int>(std::floor(bottom))),
              r1 = std::min(kRows - 1, static_cast<int>(std::ceil(top)) - 1);
    for (int r = r0; r <= r1; ++r) {
        // The cells of this row wholly inside one face, for the depth test.
        float lo, hi;
        if (!inside(static_cast<float>(r) + kInset, static_cast<float>(r + 1) - kInset, lo, hi)) continue;
        const int c0 = std::max(0, static_cast<int>(std::ceil(lo + kInset))),
                  c1 = std::min(kColumns - 1, static_cast<int>(std::floor(hi - kInset)) - 1);
        for (int c = c0; c <= c1; ++c) {
            // The farthest point of the face over the cell: the corner the plane falls towards.
            const double x = dzdx < 0 ? c + 1 : c, y = dzdy < 0 ? r + 1 : r;
            const float far = static_cast<float>(cz + dzdx * (x - cx) + dzdy * (y - cy));
            float& cell = depth_[static_cast<size_t>(r * kColumns + c)];
            if (far > cell) cell = far;
        }
    }
}

bool OcclusionBuffer::Hidden(const Vec3& lo, const Vec3& hi) const {
    if (solids_ == 0) return false;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f, nearest = 0;
    for (int i = 0; i < 8; ++i) {
        const Vec4 c = Clip(viewProjection_, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        // Reaching the camera's plane: it may cover anything.
        if (!(c.w >= kNear)) return false;
        const float iw = 1 / c.w;
        const float gx = (c.x * iw + 1) * 0.5f * kColumns, gy = (c.y * iw + 1) * 0.5f * kRows;
        x0 = std::min(x0, gx), x1 = std::max(x1, gx), y0 = std::min(y0, gy), y1 = std::max(y1, gy);
        nearest = std::max(nearest, iw);
    }
    const int c0 = std::max(0, static_cast<int>(std::floor(x0 - kInset))),
              c1 = std::min(kColumns - 1, static_cast<int>(std::floor(x1 + kInset)));
    const int r0 = std::max(0, static_cast<int>(std::floor(y0 - kInset))),
              r1 = std::min(kRows - 1, static_cast<int>(std::floor(y1 + kInset)));
    // Wholly off the picture: not for this test to say.
    if (c0 > c1 || r0 > r1) return false;
    const float needed = nearest * (1 + kDepthMargin);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (!(depth_[static_cast<size_t>(r * kColumns + c)] > needed)) return false;
    return true;
}

int OcclusionBuffer::SkyRects(float floorAt, float floorSlope, float out[kSkyRects * 4]) const {
    // Per column, where its sky starts: above the floor line, past the cells solids cover.
    struct Run {
        float x0, x1, bottom;
    };
    Run runs[kColumns];
    int n = 0;
    for (int c = 0; c < kColumns; ++c) {
        const float x0 = -1 + 2.0f * static_cast<float>(c) / kColumns, x1 = x0 + 2.0f / kColumns;
        const float line = std::max(-1.0f, floorAt + std::min(x0 * floorSlope, x1 * floorSlope));
        float bottom = line;
        if (line < 1 && !depth_.empty()) {
            int r = std::max(0, static_cast<int>(std::floor((line + 1) * 0.5f * kRows)));
            const int first = r;
            while (r < kRows && Covered(c, r)) ++r;
            if (r > first) bottom = r >= kRows ? 1.0f : -1 + 2.0f * static_cast<float>(r) / kRows;
        }
        bottom = std::min(bottom, 1.0f);
        if (n > 0 && runs[n - 1].bottom == bottom)
            runs[n - 1].x1 = x1;
        else
            runs[n++] = {x0, x1, bottom};
    }
    // Fewer, wider rectangles: neighbours merge (taking the lower bottom) while there are too many,
    // or while the sky a merge adds is less than a column's width of its height (each rectangle
    // costs its edges, whatever its size).
    while (n > 1) {
        int best = -1;
        float bestExtra = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const Run &a = runs[i], &b = runs[i + 1];
            const float low = std::min(a.bottom, b.bottom);
            const float extra = (a.bottom - low) * (a.x1 - a.x0) + (b.bottom - low) * (b.x1 - b.x0);
            if (best < 0 || extra < bestExtra) best = i, bestExtra = extra;
        }
        const float low = std::min(runs[best].bottom, runs[best + 1].bottom);
        const float worth = (1 - low) * 2.0f / kColumns;
        int drawn = 0;
        for (int i = 0; i < n; ++i) drawn += runs[i].bottom < 1;
        if (drawn <= kSkyRects && bestExtra >= worth) break;
        runs[best] = {runs[best].x0, runs[best + 1].x1, low};
        std::copy(runs + best + 2, runs + n, runs + best + 1);
        --n;
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (runs[i].bottom >= 1) continue;
        float* o = out + count++ * 4;
        o[0] = runs[i].x0, o[1] = runs[i].bottom, o[2] = runs[i].x1, o[3] = 1;
    }
    return count;
}

}  // namespace render
