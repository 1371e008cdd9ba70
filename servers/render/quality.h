#pragma once

namespace render {

// What each quality level (engine.qualityLevel 0, 1, 2: Low, Medium, High) changes in the
// picture. Every number a level sets is a named field here, and the table in quality.cpp is the
// one place the levels are written down.
struct QualitySettings {
    const char* name = "Low";
    float drawDistance = 80;    // metres: the far plane, with fog closing in before it
    bool blobShadows = false;   // soft discs under moving bodies (where there is no shadow map)
    int shadowMapSize = 0;      // texels a side of the sun's shadow map; 0: none
    float shadowRange = 0;      // metres around the view the shadow map covers
    float resolutionScale = 1;  // the world is drawn at this fraction of the window, then stretched
};

// Levels outside 0..2 take the nearest level.
QualitySettings QualityFor(int level);

}  // namespace render
