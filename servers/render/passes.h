#pragma once
// The scene renderer's passes, in the order a frame runs them: the sun's shadow map, the opaque
// world with the sky, then the translucent world with the blob shadows, and the smaller world
// brought up to the window. Each takes the frame's setup and the front end's draw lists.

#include "core/components.h"
#include "gpu_resources.h"
#include "matrix.h"
#include "quality.h"
#include "scene_stats.h"
#include "scene_front.h"

namespace render {

// How far below the horizon the sky is drawn, as the view ray's fall per unit forward: far enough
// to meet the ground at the far plane from a camera up to 8 m high at Low's 80 m. Below the
// horizon the sky is the horizon's colour, which is also the fog's, so the fogged ground far off,
// the sky and the clear colour that stands in lower down (where the world leaves a gap at all)
// meet without a seam.
inline constexpr float kSkyBelowHorizon = 0.1f;

// The part of the screen's square (-1..1 both ways) where the view ray forward + right * x +
// up * y rises above -kSkyBelowHorizon, as a convex fan of up to five corners (x, y pairs in
// `out`); answers how many (0 when the view looks only down).
int SkyShape(const engine::Vec3& forward, const engine::Vec3& right, const engine::Vec3& up, float out[10]);

// What every pass of one frame shares: where the camera and the sun are, the sky's colours, the
// target being drawn into.
struct FrameSetup {
    QualitySettings quality;
    const engine::Camera* camera = nullptr;
    const engine::Light* light = nullptr;
    Mat4 viewProjection;
    engine::Vec3 cameraPosition;
    engine::Quat cameraRotation;
    engine::Vec3 cameraForward;
    engine::Color sky;
    engine::Vec3 zenith, horizon;
    engine::Vec3 lightDirection, lightColor;
    // The sun's shadow map, when this frame has one, and how the world maps into it.
    bool shadowMap = false;
    Mat4 shadowMatrix;
    // A translucent full-screen panel laid over the world (alpha 0: none).
    engine::Color veil{0, 0, 0, 0};
    GLuint targetFbo = 0;
    int targetWidth = 0, targetHeight = 0;
};

// The sun's shadow map: every caster near the view, drawn from the sun's side. Sets the setup's
// shadow matrix; leaves the frame's target bound.
void DrawShadowPass(const Programs& programs, ShadowMaps& maps, const DrawLists& lists,
                    FrameSetup& setup, std::vector<const DrawItem*>& still,
                    std::vector<const DrawItem*>& moving, SceneStats& stats);

// The opaque world, nearest first, then the sky where the world left the screen.
void DrawOpaquePass(const Programs& programs, const ShadowMaps& maps, const DrawLists& lists,
                    const FrameSetup& setup, SceneStats& stats);

// Kept lists for the blob shadows, so a frame allocates nothing once they have grown.
struct BlobLists {
    std::vector<std::pair<engine::GameObject*, const DrawItem*>> bodyParts;
    std::vector<const DrawItem*> ground;
    std::vector<engine::Vec3> corners;
};

// Blob shadows under moving bodies (where the level has them), then the translucent world,
// farthest first.
void DrawTransparentPass(const Programs& programs, const MeshCache& meshes, const DrawLists& lists,
                         const FrameSetup& setup, BlobLists& blobs, SceneStats& stats);

// The smaller world's texture brought up to the window's framebuffer. (A filtered blit costs the
// same on a software GL: it is drawn as a full-screen pass too, without the sharpening.)
void DrawUpscalePass(const Programs& programs, const WorldTarget& target, int width, int height);

// Shared by the world passes: the frame's uniforms of one build of the world's shader, and one
// item drawn with it.
void UseWorldProgram(const WorldProgram& program, const FrameSetup& setup);
void DrawWorldItem(const WorldProgram& program, const DrawItem& item, SceneStats& stats);

}  // namespace render
