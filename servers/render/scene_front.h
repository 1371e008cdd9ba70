#pragma once
// The renderer's front end: what there is to draw, kept from frame to frame and looked at again
// only when something live in the scene changes; and each frame's draw items, placed, culled and
// sorted for the passes.

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/components.h"
#include "core/engine.h"
#include "gpu_resources.h"
#include "matrix.h"
#include "occlusion.h"
#include "quality.h"
#include "scene_stats.h"

namespace render {

struct Aabb {
    engine::Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::max()};
    engine::Vec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                     -std::numeric_limits<float>::max()};
    void Add(const engine::Vec3& p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    bool valid() const { return min.x <= max.x; }
};

// The box round a mesh's local bounds once placed; with `corners`, its eight corners too.
Aabb CornersBounds(const Mat4& model, const engine::Vec3& lo, const engine::Vec3& hi,
                   std::vector<engine::Vec3>* corners = nullptr);

struct DrawItem {
    const GpuMesh* mesh = nullptr;
    // The renderer's simpler mesh, if it has one: drawn beyond its distance, and always into the
    // sun's shadow map (the outline is what a shadow shows).
    const GpuMesh* simplerMesh = nullptr;
    engine::Vec3 localMin{-0.5f, -0.5f, -0.5f}, localMax{0.5f, 0.5f, 0.5f};
    float glow = 0;
    Mat4 model, normal;
    engine::Color color;
    engine::Vec3 centre;
    float radius = 0;
    bool flipped = false;
    // The moving body this mesh belongs to, if any: shadows are cast per body.
    engine::GameObject* body = nullptr;
    bool castShadows = true;
    // Boxes in the mesh's own space it encloses, solid inside (none: null).
    const std::vector<engine::MeshRenderer::Solid>* solids = nullptr;
    // In the view and near enough: drawn this frame (otherwise kept for shadows alone).
    bool visible = false;
    Aabb bounds;
};

// The scene's cameras, its light, mesh renderers and 3D texts, enabled and on active objects, in
// scene order. Kept while the engine's live generation holds: adding, removing, showing, hiding,
// enabling or disabling anything moves it, and then the set is found again.
class DrawableSet {
public:
    struct Renderer {
        engine::MeshRenderer* renderer;
        engine::GameObject* body;  // the moving body it belongs to, if any
    };
    void Refresh(engine::Engine& engine);
    // The enabled camera of greatest depth (the first of equals); null without one.
    engine::Camera* Camera() const;
    engine::Light* light() const { return light_; }
    const std::vector<Renderer>& renderers() const { return renderers_; }
    const std::vector<engine::TextMesh*>& texts() const { return texts_; }
    // How often the set was found again (for tests: not every frame).
    long refreshes() const { return refreshes_; }

private:
    const engine::Engine* engine_ = nullptr;
    long generation_ = -1;
    long refreshes_ = 0;
    std::vector<engine::Camera*> cameras_;
    engine::Light* light_ = nullptr;
    std::vector<Renderer> renderers_;
    std::vector<engine::TextMesh*> texts_;
};

// The camera a frame is drawn from.
struct FrameCamera {
    Mat4 viewProjection;
    engine::Vec3 position;
    float drawDistance = 80;
};

// One frame's draw items: every placed mesh (`all`, for shadows), and those drawn, opaque ones
// nearest first and translucent ones farthest first. Kept from frame to frame so that, once they
// have grown to the scene, a frame allocates nothing.
class DrawLists {
public:
    void Build(engine::Engine& engine, const DrawableSet& set, const FrameCamera& camera,
               MeshCache& meshes, SceneStats& stats);

    std::vector<DrawItem> all;
    std::vector<const DrawItem*> opaque, transparent;
    // This frame's picture of the solids in view: what it hides is not drawn, and the sky only
    // goes where it leaves room.
    OcclusionBuffer occlusion;

private:
    void AddTexts(engine::Engine& engine, const DrawableSet& set, const FrameCamera& camera,
                  const Frustum& frustum, MeshCache& meshes);

    std::vector<DrawItem> letters_;
    std::vector<std::pair<Mat4, engine::MeshRenderer::Solid>> added_;
    // Each 3D text's letters, built when its text changes and dropped once it is gone.
    struct Letters {
        std::string text;
        std::shared_ptr<const engine::Mesh> mesh;
        long seen = 0;
    };
    std::unordered_map<const engine::TextMesh*, Letters> built_;
    long frame_ = 0;
    std::set<std::string> warnedMeshes_;
};

}  // namespace render
