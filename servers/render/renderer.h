#pragma once

#include <algorithm>

#include <memory>
#include <string>

#include "matrix.h"
#include "quality.h"
#include "scene_stats.h"
#include "core/engine.h"

namespace render {

// The camera the last frame was drawn from, for placing 3D text on screen.
struct CameraView {
    bool valid = false;
    Mat4 viewProjection;
    engine::Vec3 position, forward;
    float fieldOfView = 60;
    float drawDistance = 80;
};

// The forward renderer of the world: primitives, one directional light, sky colour, fog, shadows.
// Its front end (scene_front.h) keeps what there is to draw and sorts each frame's items; the
// passes (passes.h) draw them.
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current GL context; false with the reason when the shaders do not build.
    bool Init(std::string& error);
    void Shutdown();
    // Draws the engine's world into the window's framebuffer of `width` x `height` pixels.
    SceneStats Draw(engine::Engine& engine, int width, int height);
    const CameraView& view() const { return view_; }
    // Draws the world at this share of the quality level's resolution (dynamic resolution,
    // 0.5..1); the UI is drawn over it at the window's own.
    void SetDynamicScale(float scale) { dynamicScale_ = std::clamp(scale, 0.5f, 1.0f); }
    float dynamicScale() const { return dynamicScale_; }
    // Lays a translucent full-screen panel's colour over the next frames' world (alpha 0: none),
    // so the panel itself need not be drawn over it.
    void SetVeil(const engine::Color& veil) { veil_ = veil; }

private:
    // The GPU's side (programs, meshes, targets) and the front end's kept lists.
    struct State;
    std::unique_ptr<State> state_;
    CameraView view_;
    float dynamicScale_ = 1;
    engine::Color veil_{0, 0, 0, 0};
};

// Dynamic resolution: frames that keep running long for two seconds step the world's scale
// down by a tenth (to half at the least); two seconds of frames with room to spare step it back
// up. Between the two thresholds it holds, so it does not swing back and forth.
class DynamicResolution {
public:
    static constexpr double kWindowSeconds = 2.0;
    static constexpr float kStep = 0.1f, kLowest = 0.5f;
    // `workMs`: the frame's own work; `budgetMs`: the display's frame time. Answers the scale.
    float Frame(double workMs, double budgetMs, double seconds);
    float scale() const { return scale_; }

private:
    float scale_ = 1;
    double longFor_ = 0, shortFor_ = 0;
};

}  // namespace render
