#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

// RGBA, 8 bits a channel, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Writes a PNG; on failure answers false and says why in `error`.
bool SavePng(const Image& image, const std::string& path, std::string& error);

// The part of `image` inside the rectangle (clipped to the image; empty when nothing is left).
Image Crop(const Image& image, int x, int y, int width, int height);
// The image made `width` pixels wide, its height in proportion, each pixel the average of the
// ones it covers (for shrinking; a wider width copies pixels).
Image Shrink(const Image& image, int width);
// Pictures side by side in rows of `columns`, each in a cell of the largest one's size, with
// `gap` pixels of `background` (RGBA) round them. A null cell stays empty.
Image Tile(const std::vector<const Image*>& cells, int columns, int gap, const std::uint8_t background[4]);

// How many different RGB colours the image holds: a blank frame has one, a drawn scene many.
std::size_t CountDistinctColors(const Image& image);

}  // namespace render
