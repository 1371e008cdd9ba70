/*
 * Keeps the table of quality levels and looks a level up in it.
 */
#include "quality.h"

#include <algorithm>

namespace render {

namespace {

// The level number is the index, so the order of rows matters.
constexpr QualitySettings kLevels[3] = {
    {.name = "Low", .drawDistance = 80, .blobShadows = true, .shadowMapSize = 0, .shadowRange = 0,
     .resolutionScale = 0.65f},
    {.name = "Medium", .drawDistance = 200, .blobShadows = false, .shadowMapSize = 1024,
     .shadowRange = 40, .resolutionScale = 1.0f},
    {.name = "High", .drawDistance = 500, .blobShadows = false, .shadowMapSize = 1024,
     .shadowRange = 55, .resolutionScale = 1.0f},
};

}  // namespace

QualitySettings QualityFor(int level) {
    // Level -1 gives Low and 7 gives High.
    return kLevels[std::clamp(level, 0, 2)];
}

}  // namespace render
