#pragma once
// A small depth picture of the view drawn on the CPU each frame from the big solid shapes in it
// (the city's buildings, which the city knows as boxes). A draw item whose bounds lie wholly
// behind them is not sent to the GPU, and the sky is drawn only where nothing solid stands in
// front of it. Both stay on the safe side: a cell of the picture counts as hidden only where a
// solid covers all of it, and only as far back as the solid's farthest point in the cell.

#include <vector>

#include "matrix.h"

namespace render {

class OcclusionBuffer {
public:
    static constexpr int kColumns = 128, kRows = 72;
    // How many rectangles the sky is drawn as, at most (the sky shader's array).
    static constexpr int kSkyRects = 24;

    // Starts a frame's picture, seen through `viewProjection` (GL clip space) from `eye`, which
    // draws nothing farther than `drawDistance`.
    void Begin(const Mat4& viewProjection, const engine::Vec3& eye, float drawDistance);
    // A solid box: `lo`..`hi` in the space `model` places in the world. Only the part of it
    // within the draw distance of the eye counts (what lies beyond is not drawn, so it hides
    // nothing), and none of it when the eye is inside.
    void AddSolid(const Mat4& model, const engine::Vec3& lo, const engine::Vec3& hi);
    // True when all of the world-space box lo..hi lies behind the solids drawn so far.
    bool Hidden(const engine::Vec3& lo, const engine::Vec3& hi) const;
    bool empty() const { return solids_ == 0; }

    // The sky's rectangles in GL's screen square (x0, y0, x1, y1 each), together covering every
    // cell above `floorY` (per column, a line y = floorY[0] + x * floorY[1]) that no solid covers,
    // and every cell above the first such one in its column. Answers how many (at most
    // kSkyRects; with no solids, one: all above the line's lowest point in the screen).
    int SkyRects(float floorAt, float floorSlope, float out[kSkyRects * 4]) const;

private:
    void AddPolygon(const Vec4* clip, int n);
    // Whether solids together cover all of the cell (for the sky, which lies behind them all).
    bool Covered(int c, int r) const { return shade_[static_cast<size_t>(r * kColumns + c)] == 0xFFFF; }

    Mat4 viewProjection_;
    engine::Vec3 eye_;
    float drawDistance_ = 0;
    // Per cell, the inverse view depth (1/w) of the farthest point of the nearest solid covering
    // the whole cell; 0 where none does.
    std::vector<float> depth_;
    // Per cell, which of its 4 x 4 parts some solid covers wholly (bit 4 * row + column).
    std::vector<unsigned short> shade_;
    int solids_ = 0;
};

}  // namespace render
