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

// How many different RGB colours the image holds: a blank frame has one, a drawn scene many.
std::size_t CountDistinctColors(const Image& image);

}  // namespace render
