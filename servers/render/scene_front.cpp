/*
 * Turns the engine's live scene into the sorted lists a frame is drawn from. DrawableSet::Refresh
 * collects raw component pointers and keeps them until the engine or its live generation changes,
 * so it has to run before DrawLists::Build reads the set. Build places the meshes, marks the
 * visible ones by distance, view and then occlusion, has AddTexts add the letters, and sorts
 * pointers to what is left. Those pointers lead into `all` and `letters_`, so they hold only until
 * the next Build.
 */
#include "scene_front.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/text_mesh.h"

namespace render {

using engine::Component;
using engine::GameObject;
using engine::Quat;
using engine::Vec3;

namespace {

// A NaN that got into an item's centre would also make the distance comparisons in the sorts
// inconsistent, which std::sort does not allow.
bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Matched by exact type name, so a component that reports any other name does not make its object
// a body.
bool IsBody(const GameObject& o) {
    for (auto& c : o.components()) {
        const char* name = c->TypeName();
        if (std::strcmp(name, "Rigidbody") == 0 || std::strcmp(name, "CarController") == 0 ||
            std::strcmp(name, "CharacterController") == 0)
            return true;
    }
    return false;
}

// Climbs from the object itself towards the root and stops at the first body, so with nested
// bodies the inner one wins.
GameObject* BodyOf(GameObject* o) {
    for (; o; o = o->parent())
        if (IsBody(*o)) return o;
    return nullptr;
}

}  // namespace

// The three low bits of `i` choose lo or hi for x, y and z: i = 5 (binary 101) gives hi.x, lo.y,
// hi.z. All eight corners are needed because a rotation can make any of them the outermost.
// `corners` is appended to, not cleared.
Aabb CornersBounds(const Mat4& model, const Vec3& lo, const Vec3& hi, std::vector<Vec3>* corners) {
    Aabb box;
    for (int i = 0; i < 8; ++i) {
        Vec3 p = model.TransformPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        box.Add(p);
        if (corners) corners->push_back(p);
    }
    return box;
}

void DrawableSet::Refresh(engine::Engine& engine) {
    if (engine_ == &engine && generation_ == engine.liveGeneration()) return;
    engine_ = &engine;
    generation_ = engine.liveGeneration();
    ++refreshes_;
    cameras_.clear();
    light_ = nullptr;
    renderers_.clear();
    texts_.clear();
    // The one walk over every component, made only when the scene changed.
    engine.ForEachComponent(
        [this](Component* c) {
            if (!c->enabled()) return;
            if (auto* cam = dynamic_cast<engine::Camera*>(c)) {
                cameras_.push_back(cam);
            } else if (auto* l = dynamic_cast<engine::Light*>(c)) {
                if (!light_) light_ = l;
            } else if (auto* r = dynamic_cast<engine::MeshRenderer*>(c)) {
                // Found here so that Build need not climb each mesh's parents every frame.
                renderers_.push_back({r, BodyOf(&r->gameObject())});
            } else if (auto* t = dynamic_cast<engine::TextMesh*>(c)) {
                texts_.push_back(t);
            }
        },
        false);
}

engine::Camera* DrawableSet::Camera() const {
    engine::Camera* best = nullptr;
    for (engine::Camera* cam : cameras_)
        if (!best || cam->depth > best->depth) best = cam;
    return best;
}

// Works in passes over `all`: place and cull each mesh, gather solids from the visible ones, hide
// what those cover, then sort. The culling counts in `stats` are added to, not reset, so the
// caller passes figures that start from zero.
void DrawLists::Build(engine::Engine& engine, const DrawableSet& set, const FrameCamera& camera,
                      MeshCache& meshes, SceneStats& stats) {
    // Moved on before AddTexts, which stamps the texts it meets with this number and drops those
    // with an older one.
    ++frame_;
    all.clear();
    letters_.clear();
    opaque.clear();
    transparent.clear();
    const Vec3 camPos = camera.position;
    Frustum frustum(camera.viewProjection);
    for (const DrawableSet::Renderer& entry : set.renderers()) {
        engine::MeshRenderer* r = entry.renderer;
        DrawItem item;
        std::shared_ptr<const engine::Mesh> built = r->generated;
        Primitive primitive = Primitive::Box;
        if (!built && !PrimitiveFromName(r->mesh, primitive)) {
            built = engine.meshes().Find(r->mesh);
            if (!built) {
                // insert() reports true only for a name not met before, so an unknown name is
                // logged once and not every frame.
                if (warnedMeshes_.insert(r->mesh).second)
                    engine.log().Warning("render: " + r->gameObject().Path() + ": unknown mesh \"" +
                                         r->mesh +
                                         "\" (box, cylinder, sphere, plane, ramp or a built "
                                         "mesh's name); not drawn");
                continue;
            }
        }
        if (built) {
            if (built->data().indices.empty()) continue;
            item.mesh = &meshes.MeshFor(built);
            // An empty simpler mesh is passed over, or the object would vanish beyond its
            // distance.
            if (r->simpler && r->simpler != built && !r->simpler->data().indices.empty())
                item.simplerMesh = &meshes.MeshFor(r->simpler);
            item.localMin = built->boundsMin();
            item.localMax = built->boundsMax();
        } else {
            item.mesh = &meshes.Primitive(primitive);
            if (primitive == Primitive::Plane) item.localMin.y = item.localMax.y = 0;
        }
        auto& t = r->transform();
        Vec3 pos = t.position(), scale = t.lossyScale();
        Quat rot = t.rotation();
        if (!Finite(pos) || !Finite(scale)) continue;
        item.model = ModelMatrix(pos, rot, scale);
        item.normal = NormalMatrix(rot, scale);
        item.color = r->material ? r->material->color : r->color;
        item.glow = r->glow;
        Vec3 localCentre = (item.localMin + item.localMax) * 0.5f;
        Vec3 half = (item.localMax - item.localMin) * 0.5f;
        item.centre = item.model.TransformPoint(localCentre);
        // A sphere that holds the mesh at any rotation: a unit box has a half diagonal of about
        // 0.87, so at scale (1, 4, 2) the radius is about 3.46.
        item.radius = half.Length() * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        // The simpler mesh (same outline, same bounds) beyond its distance, measured to the
        // nearest of the bounds, so a large mesh changes over only when all of it is that far.
        if (item.simplerMesh && r->simplerBeyond > 0 &&
            Distance(item.centre, camPos) - item.radius > r->simplerBeyond)
            item.mesh = item.simplerMesh;
        // A negative determinant means the scale mirrors the mesh and reverses its triangles'
        // winding: (-1, 1, 1) does, (-1, -1, 1) does not.
        item.flipped = item.model.Determinant3() < 0;
        item.body = entry.body;
        item.castShadows = r->castShadows && r->glow < 0.5f;
        if (!r->solids.empty()) item.solids = &r->solids;
        item.bounds = CornersBounds(item.model, item.localMin, item.localMax);
        // A zero scale on any axis gives a determinant of 0, and such a mesh goes into no list at
        // all. A primitive plane is let through, as it has no thickness to lose: scale (10, 0, 10)
        // keeps its full surface.
        if (item.model.Determinant3() == 0 && !(primitive == Primitive::Plane && !built)) continue;
        if (item.color.a > 0) {
            // Measured to the near side of the sphere: with a draw distance of 80, a centre 90
            // away and radius 15 gives 75 and stays in.
            if (Distance(item.centre, camPos) - item.radius > camera.drawDistance)
                ++stats.culledByDistance;
            else if (!frustum.IntersectsSphere(item.centre, item.radius))
                ++stats.culledByView;
            else
                item.visible = true;
        }
        // Culled items are stored too, since something out of view can still throw a shadow into
        // it.
        all.push_back(item);
    }
    AddTexts(engine, set, camera, frustum, meshes);

    // The solids in view first, then whatever they hide wholly is left out (a mesh's own solids
    // lie inside its bounds, so they never hide the mesh itself).
    occlusion.Begin(camera.viewProjection, camPos, camera.drawDistance);
    // A solid several meshes share (the ground under a city's cells) is drawn once.
    added_.clear();
    for (const DrawItem& item : all) {
        if (!item.visible || !item.solids) continue;
        for (const engine::MeshRenderer::Solid& s : *item.solids) {
            bool seen = false;
            for (const auto& [model, solid] : added_)
                seen = seen || (std::memcmp(model.m, item.model.m, sizeof model.m) == 0 && solid.min == s.min &&
                                solid.max == s.max);
            if (seen) continue;
            added_.push_back({item.model, s});
            occlusion.AddSolid(item.model, s.min, s.max);
        }
    }
    if (!occlusion.empty())
        for (DrawItem& item : all)
            if (item.visible && occlusion.Hidden(item.bounds.min, item.bounds.max)) {
                item.visible = false;
                ++stats.culledByOcclusion;
            }

    // Addresses are taken only now that `all` and `letters_` have stopped growing; a push_back
    // could move the items and leave these pointers dangling.
    for (const DrawItem& item : all)
        if (item.visible) (item.color.a < 1 ? transparent : opaque).push_back(&item);
    for (const DrawItem& item : letters_) (item.color.a < 1 ? transparent : opaque).push_back(&item);
    // Opaque nearest first, so the depth test spares the pixels hidden behind; translucent
    // farthest first, so each blends over what lies behind it.
    std::sort(opaque.begin(), opaque.end(), [&](const DrawItem* a, const DrawItem* b) {
        return Distance(a->centre, camPos) - a->radius < Distance(b->centre, camPos) - b->radius;
    });
    std::sort(transparent.begin(), transparent.end(), [&](const DrawItem* a, const DrawItem* b) {
        return Distance(a->centre, camPos) > Distance(b->centre, camPos);
    });
    stats.drawn = static_cast<int>(opaque.size() + transparent.size());
}

// Fills `letters_` apart from `all`, so texts take no part in occlusion, and culled ones are not
// counted in the stats.
void DrawLists::AddTexts(engine::Engine& engine, const DrawableSet& set, const FrameCamera& camera,
                         const Frustum& frustum, MeshCache& meshes) {
    const Vec3 camPos = camera.position;
    // Texts in the world (number plates, the windscreen strip) are flat letters drawn with the
    // scene, so whatever stands in front of them hides them.
    for (engine::TextMesh* t : set.texts()) {
        // Written as !(size > 0) so that a NaN size is refused too. A text skipped here is not
        // stamped, so its kept letters are dropped at the end.
        if (t->text.empty() || !(t->size > 0)) continue;
        // Kept while the text is in the scene, near or far, so one coming back into view finds
        // its letters built.
        Letters& built = built_[t];
        built.seen = frame_;
        auto& tr = t->transform();
        Vec3 pos = tr.position(), scale = tr.lossyScale();
        if (!Finite(pos) || !Finite(scale) || t->color.a <= 0) continue;
        float letters = t->size;
        float width = letters * static_cast<float>(engine::TextColumns(t->text)) / 7.0f;
        // Shrinks the letters to fit: size 0.7 with 40 columns is 4 wide, so a maxWidth of 2
        // halves the size to 0.35.
        if (t->maxWidth > 0 && width > t->maxWidth) letters *= t->maxWidth / width;
        if (Distance(pos, camPos) > camera.drawDistance * 0.5f) continue;
        if (!built.mesh || built.text != t->text) {
            built.text = t->text;
            // Built at size 1 and keyed by the words alone, since size, width limit and colour are
            // applied per item; changing those needs no new mesh.
            built.mesh = engine.meshes().GetOrBuild("text:" + t->text, [&] {
                engine::MeshBuilder b;
                engine::AppendText(b, t->text, 1.0f, engine::Painted());
                return b.Take();
            });
        }
        const std::shared_ptr<const engine::Mesh>& mesh = built.mesh;
        if (mesh->data().indices.empty()) continue;
        DrawItem item;
        item.mesh = &meshes.MeshFor(mesh);
        item.localMin = mesh->boundsMin();
        item.localMax = mesh->boundsMax();
        Vec3 size = scale * letters;
        item.model = ModelMatrix(pos, tr.rotation(), size);
        item.normal = NormalMatrix(tr.rotation(), size);
        item.color = t->color;
        item.glow = 0.7f;
        item.centre = pos;
        item.radius = (item.localMax - item.localMin).Length() * 0.5f * std::fabs(size.x);
        item.flipped = item.model.Determinant3() < 0;
        item.body = nullptr;
        item.castShadows = false;
        item.bounds = CornersBounds(item.model, item.localMin, item.localMax);
        if (!frustum.IntersectsSphere(item.centre, item.radius)) continue;
        item.visible = true;
        letters_.push_back(item);
    }
    // The letters of texts gone from view (or from the scene) are let go.
    for (auto it = built_.begin(); it != built_.end();)
        it = it->second.seen == frame_ ? std::next(it) : built_.erase(it);
}

}  // namespace render
