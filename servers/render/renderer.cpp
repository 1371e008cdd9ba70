#include "renderer.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cmath>

#include "gpu_resources.h"
#include "passes.h"
#include "scene_front.h"

namespace render {

using engine::Color;
using engine::Quat;
using engine::Vec3;

struct SceneRenderer::State {
    Programs programs;
    MeshCache meshes;
    WorldTarget target;
    ShadowMaps shadows;
    // The front end: what there is to draw, and this frame's items.
    DrawableSet drawables;
    DrawLists lists;
    // The passes' own kept lists.
    std::vector<const DrawItem*> still, moving;
    BlobLists blobs;
};

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer() {
    Shutdown();
}

bool SceneRenderer::Init(std::string& error) {
    Shutdown();
    // The sky's program is built now, so a GL that builds no shaders is found at the start; the
    // others when a frame first needs them.
    Programs programs;
    if (!EnsurePrograms(programs, kProgramSky, error)) {
        DeletePrograms(programs);
        return false;
    }
    state_ = std::make_unique<State>();
    state_->programs = programs;
    return true;
}

void SceneRenderer::Shutdown() {
    if (!state_) return;
    state_->target.Release();
    state_->shadows.Release();
    DeletePrograms(state_->programs);
    state_.reset();
}

namespace {

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The sun and the sky of a frame: the light's direction and colour (a default sun without one),
// the camera's colour at the zenith, paler towards the horizon.
void LightAndSky(const engine::Light* light, FrameSetup& setup) {
    Vec3 lightDir{0.3f, -1, 0.4f};
    Vec3 lightColor{0, 0, 0};
    if (light) {
        lightDir = light->transform().forward();
        float k = std::max(0.0f, light->intensity);
        // Diffuse stays below 1 so lit faces, with ambient added, keep their colour.
        lightColor = {light->color.r * k * 0.7f, light->color.g * k * 0.7f, light->color.b * k * 0.7f};
    }
    setup.lightDirection = lightDir.Normalized();
    setup.lightColor = lightColor;
    // The default #5aa7e6 overhead comes down to about #cee5f8 at the horizon.
    setup.zenith = {setup.sky.r, setup.sky.g, setup.sky.b};
    setup.horizon = setup.zenith + (Vec3{1, 1, 1} - setup.zenith) * 0.7f;
}

}  // namespace

SceneStats SceneRenderer::Draw(engine::Engine& engine, int width, int height) {
    SceneStats stats;
    view_.valid = false;
    if (!state_ || width <= 0 || height <= 0) return stats;
    State& s = *state_;
#if defined(__GLIBC__)
    // A scene went: hand the memory its meshes held back to the system, not just to the heap.
    if (s.meshes.ReleaseUnused() > 16) malloc_trim(0);
#else
    s.meshes.ReleaseUnused();
#endif
    s.drawables.Refresh(engine);
    engine::Camera* camera = s.drawables.Camera();

    FrameSetup setup;
    setup.quality = QualityFor(engine.qualityLevel);
    setup.camera = camera;
    setup.light = s.drawables.light();
    setup.veil = veil_;
    const QualitySettings& quality = setup.quality;
    stats.drawDistance = quality.drawDistance;
    int targetW = width, targetH = height;
    // Dynamic resolution takes the quality level's scale down, to half the window's at the least.
    const float resolution = std::max(std::min(quality.resolutionScale, DynamicResolution::kLowest),
                                      quality.resolutionScale * dynamicScale_);
    std::string error;
    bool offscreen = resolution < 0.999f && EnsurePrograms(s.programs, kProgramUpscale, error);
    if (offscreen) {
        targetW = std::max(1, static_cast<int>(std::lround(width * resolution)));
        targetH = std::max(1, static_cast<int>(std::lround(height * resolution)));
        if (!s.target.Ensure(targetW, targetH)) {
            offscreen = false;
            targetW = width, targetH = height;
        }
    }
    // The programs this frame draws with, each built on first use (the upscale's above). Without
    // the shadow map's or the upscale's the frame goes without that step; without the world's it
    // shows no world.
    const bool viewed = camera && Finite(camera->transform().position());
    bool shadows = viewed && setup.light && quality.shadowMapSize > 0 && s.shadows.Ensure(quality.shadowMapSize);
    // A level without the sun's shadow map (Low, chosen in the settings) lets its maps go.
    if (quality.shadowMapSize <= 0 && s.shadows.fbo) s.shadows.Release();
    unsigned ready = 0;
    if (viewed)
        ready = EnsurePrograms(s.programs,
                               kProgramSky | (shadows ? kProgramShadowed | kProgramDepth : kProgramLit) |
                                   (quality.blobShadows ? kProgramBlob : 0u),
                               error);
    if (shadows && (ready & (kProgramShadowed | kProgramDepth)) != (kProgramShadowed | kProgramDepth)) {
        shadows = false;
        ready |= EnsurePrograms(s.programs, kProgramLit, error);
    }
    if (!error.empty()) engine.log().Error("SceneRenderer: " + error);
    const bool drawWorld = viewed && (ready & kProgramSky) && (ready & (shadows ? kProgramShadowed : kProgramLit));
    setup.quality.blobShadows = quality.blobShadows && (ready & kProgramBlob);
    stats.width = targetW, stats.height = targetH;
    setup.targetFbo = offscreen ? s.target.fbo : 0;
    setup.targetWidth = targetW, setup.targetHeight = targetH;
    glBindFramebuffer(GL_FRAMEBUFFER, setup.targetFbo);
    glViewport(0, 0, targetW, targetH);

    setup.sky = camera ? camera->background : Color{0.08f, 0.09f, 0.12f, 1};
    LightAndSky(setup.light, setup);
    // With a camera the sky is drawn only where the view looks up; the clear colour, the
    // horizon's (the sky's below the horizon, and the fog's), stands in below it where the world
    // leaves a gap.
    Vec3 clear = viewed ? setup.horizon : Vec3{setup.sky.r, setup.sky.g, setup.sky.b};
    const Color& veil = setup.veil;
    clear = clear + (Vec3{veil.r, veil.g, veil.b} - clear) * veil.a;
    glClearColor(clear.x, clear.y, clear.z, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Vec3 camPos = camera ? camera->transform().position() : Vec3{};
    Quat camRot = camera ? camera->transform().rotation() : Quat{};
    if (drawWorld) {
        stats.hasCamera = true;
        setup.viewProjection = ProjectionMatrix(camera->fieldOfView, static_cast<float>(targetW) / targetH,
                                                0.1f, quality.drawDistance) *
                               ViewMatrix(camPos, camRot);
        setup.cameraPosition = camPos;
        setup.cameraRotation = camRot;
        setup.cameraForward = camRot * Vec3{0, 0, 1};
        view_ = {true, setup.viewProjection, camPos, setup.cameraForward, camera->fieldOfView,
                 quality.drawDistance};

        s.lists.Build(engine, s.drawables, {setup.viewProjection, camPos, quality.drawDistance}, s.meshes,
                      stats);
        setup.shadowMap = shadows;
        if (setup.shadowMap) DrawShadowPass(s.programs, s.shadows, s.lists, setup, s.still, s.moving, stats);
        DrawOpaquePass(s.programs, s.shadows, s.lists, setup, stats);
        DrawTransparentPass(s.programs, s.meshes, s.lists, setup, s.blobs, stats);
    }

    if (offscreen) DrawUpscalePass(s.programs, s.target, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    return stats;
}

float DynamicResolution::Frame(double workMs, double budgetMs, double seconds) {
    if (!(seconds > 0) || !(budgetMs > 0) || !(workMs >= 0)) return scale_;
    // Long: over the frame time. Room to spare: under 60 % of it, enough for a tenth more pixels.
    if (workMs > budgetMs) {
        longFor_ += seconds;
        shortFor_ = 0;
    } else if (workMs < budgetMs * 0.6) {
        shortFor_ += seconds;
        longFor_ = 0;
    } else {
        longFor_ = shortFor_ = 0;
    }
    if (longFor_ >= kWindowSeconds && scale_ > kLowest) {
        scale_ = std::max(kLowest, scale_ - kStep);
        longFor_ = 0;
    } else if (shortFor_ >= kWindowSeconds && scale_ < 1) {
        scale_ = std::min(1.0f, scale_ + kStep);
        shortFor_ = 0;
    }
    return scale_;
}

}  // namespace render
