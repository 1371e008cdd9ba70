/*
 * Makes, measures and saves RGBA pictures held in memory. Crop, Shrink and Tile each build a new
 * Image and leave their input alone; input they cannot use gives an empty Image, not an error.
 * SavePng turns such an empty result down, so a failed step shows up when the chain ends in a
 * save. Pixels lie row after row with no padding, so pixel (x, y) starts at byte (y * width + x) *
 * 4.
 */
#include "image.h"

#include <stb_image_write.h>

#include <algorithm>
#include <unordered_set>

namespace render {

bool SavePng(const Image& image, const std::string& path, std::string& error) {
    // The size must match exactly, because the PNG writer trusts the width and height it is given
    // and would read past a shorter buffer.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        error = "no picture to save";
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::size_t CountDistinctColors(const Image& image) {
    // Red, green and blue are packed into one 24-bit key; alpha is left out, so pixels that differ
    // only in alpha count once.
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        colours.insert(static_cast<std::uint32_t>(image.rgba[i]) << 16 |
                       static_cast<std::uint32_t>(image.rgba[i + 1]) << 8 | image.rgba[i + 2]);
    return colours.size();
}

Image Crop(const Image& image, int x, int y, int width, int height) {
    Image out;
    // Clipping moves the edges, not the size: x = -5 with width 20 gives columns 0 to 15, a
    // picture 15 wide.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(image.width, x + width), y1 = std::min(image.height, y + height);
    if (x1 <= x0 || y1 <= y0 || image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
        return out;
    out.width = x1 - x0, out.height = y1 - y0;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int row = 0; row < out.height; ++row)
        std::copy_n(image.rgba.begin() + (static_cast<std::ptrdiff_t>(y0 + row) * image.width + x0) * 4, out.width * 4,
                    out.rgba.begin() + static_cast<std::ptrdiff_t>(row) * out.width * 4);
    return out;
}

Image Shrink(const Image& image, int width) {
    Image out;
    if (width <= 0 || image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
        return out;
    out.width = width;
    // 1280x720 shrunk to width 320 gives height 180. The product is taken in 64 bits, and a very
    // flat picture still keeps one row.
    out.height = std::max(1, static_cast<int>(static_cast<long long>(image.height) * width / image.width));
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int oy = 0; oy < out.height; ++oy) {
        int sy0 = oy * image.height / out.height, sy1 = std::max(sy0 + 1, (oy + 1) * image.height / out.height);
        for (int ox = 0; ox < out.width; ++ox) {
            // Neighbouring spans meet without gaps: 10 columns into 4 gives pixel 1 the columns 2
            // to 4. The max keeps at least one column when enlarging, so n below is never zero.
            int sx0 = ox * image.width / out.width, sx1 = std::max(sx0 + 1, (ox + 1) * image.width / out.width);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4 + c];
            unsigned n = static_cast<unsigned>((sy1 - sy0) * (sx1 - sx0));
            for (int c = 0; c < 4; ++c)
                out.rgba[(static_cast<std::size_t>(oy) * out.width + ox) * 4 + c] = static_cast<std::uint8_t>(sum[c] / n);
        }
    }
    return out;
}

Image Tile(const std::vector<const Image*>& cells, int columns, int gap, const std::uint8_t background[4]) {
    Image out;
    int cellW = 0, cellH = 0;
    for (const Image* c : cells)
        if (c) cellW = std::max(cellW, c->width), cellH = std::max(cellH, c->height);
    if (cells.empty() || columns <= 0 || cellW == 0) return out;
    gap = std::max(0, gap);
    const int n = static_cast<int>(cells.size());
    // Rows round up: 5 cells in 3 columns need 2 rows. With fewer cells than columns the sheet is
    // only as wide as the cells present.
    const int cols = std::min(columns, n), rows = (n + columns - 1) / columns;
    out.width = cols * cellW + (cols + 1) * gap;
    out.height = rows * cellH + (rows + 1) * gap;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (std::size_t i = 0; i < out.rgba.size(); ++i) out.rgba[i] = background[i % 4];
    for (int i = 0; i < n; ++i) {
        const Image* c = cells[static_cast<std::size_t>(i)];
        // A skipped cell still uses up its place, so later pictures do not move.
        if (!c || c->rgba.size() < static_cast<std::size_t>(c->width) * c->height * 4) continue;
        // Smaller pictures sit at the top left of their cell, with background filling the rest.
        int ox = gap + (i % columns) * (cellW + gap), oy = gap + (i / columns) * (cellH + gap);
        for (int row = 0; row < c->height; ++row)
            std::copy_n(c->rgba.begin() + static_cast<std::ptrdiff_t>(row) * c->width * 4, c->width * 4,
                        out.rgba.begin() + (static_cast<std::ptrdiff_t>(oy + row) * out.width + ox) * 4);
    }
    return out;
}

}  // namespace render
