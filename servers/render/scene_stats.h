#pragma once

namespace render {

// Figures of the last world frame; quality changes show up here as well as on screen.
struct SceneStats {
    bool hasCamera = false;
    int drawn = 0;             // mesh renderers drawn
    int culledByDistance = 0;  // beyond the draw distance
    int culledByView = 0;      // outside the camera's view
    int culledByOcclusion = 0;  // wholly behind solids (a city's buildings)
    int shadows = 0;           // blob shadows drawn
    int shadowCasters = 0;     // meshes drawn into the shadow map
    int shadowRedraws = 0;     // 1 when the still world's shadows were drawn afresh this frame
    int shadowMapSize = 0;
    int drawCalls = 0;         // every draw of the frame: sky, shadow map and scene
    long triangles = 0;        // of the scene's meshes drawn
    int width = 0, height = 0;  // the pixels the world was drawn at
    float drawDistance = 0;
};

}  // namespace render
