/*
 * Blends the translucent parts of a frame over the opaque world: blob shadows first, where the
 * setup asks for them, then the translucent items in the order their list holds. Both go through
 * the shared world-program helpers, which set uniforms on whichever program is bound, so every
 * change of program comes with a fresh UseWorldProgram. The blob step groups the gathered items by
 * body, measures each group and looks for a surface under it among the items without a body.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "passes.h"

namespace render {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

namespace {

// One soft disc under each moving body, on the highest still surface beneath it.
void DrawBlobShadows(const WorldProgram& blobProgram, const MeshCache& meshes, const DrawLists& lists,
                     const FrameSetup& setup, BlobLists& blobs, SceneStats& stats) {
    std::vector<std::pair<GameObject*, const DrawItem*>>& parts = blobs.bodyParts;
    std::vector<const DrawItem*>& ground = blobs.ground;
    // The pointers kept here lead into `lists.all` and hold only until that list changes, so each
    // call gathers them afresh.
    parts.clear();
    ground.clear();
    for (const auto& item : lists.all) {
        if (item.body)
            parts.emplace_back(item.body, &item);
        else
            ground.push_back(&item);
    }
    // Each body's parts side by side, in the order they were gathered (their places in `all` run
    // in that order); std::sort needs no room of its own, unlike a stable sort.
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
        // Plain < on pointers to unrelated objects promises no consistent order, which std::sort
        // needs; std::less does.
        if (a.first != b.first) return std::less<GameObject*>()(a.first, b.first);
        return std::less<const DrawItem*>()(a.second, b.second);
    });
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the discs nearer in depth, so they don't flicker against the ground they lie almost
    // level with.
    glPolygonOffset(-2, -2);
    UseWorldProgram(blobProgram, setup);
    const Vec3 camPos = setup.cameraPosition;
    for (size_t first = 0, next = 0; first < parts.size(); first = next) {
        GameObject* body = parts[first].first;
        next = first;
        while (next < parts.size() && parts[next].first == body) ++next;
        Vec3 bodyPos = body->transform.position();
        Vec3 f = body->transform.forward();
        float yaw = std::atan2(f.x, f.z);
        // Undoes the heading alone, leaving pitch and roll in the measured box: a body facing +x
        // has a yaw of 90 degrees and is turned by -90.
        Quat toBody = Quat::AxisAngle({0, 1, 0}, -yaw / engine::kDegToRad);
        // `local` follows the body's heading, so a car standing diagonally keeps a narrow
        // footprint; `world` only supplies the lowest point.
        Aabb local, world;
        std::vector<Vec3>& corners = blobs.corners;
        for (size_t k = first; k < next; ++k) {
            const DrawItem* p = parts[k].second;
            corners.clear();
            world.Add(p->bounds.min);
            world.Add(p->bounds.max);
            CornersBounds(p->model, p->localMin, p->localMax, &corners);
            for (const Vec3& c : corners) local.Add(toBody * (c - bodyPos));
        }
        if (!local.valid()) continue;
        Vec3 localCentre = (local.min + local.max) * 0.5f;
        Vec3 centre = bodyPos + toBody.Inverse() * Vec3{localCentre.x, 0, localCentre.z};
        float bottom = world.min.y, groundY = -std::numeric_limits<float>::max();
        // A city block's mesh holds its buildings over the street: its lowest point is the
        // street, where nothing lower-topped lies under the body.
        float floorY = -std::numeric_limits<float>::max();
        for (const DrawItem* g : ground) {
            const Aabb& b = g->bounds;
            if (centre.x < b.min.x || centre.x > b.max.x || centre.z < b.min.z || centre.z > b.max.z)
                continue;
            // The slack still finds a surface the body has sunk into a little. With bottom at 1, a
            // top at 1.2 counts as ground, while a box from 0 to 20 offers only its base at 0.
            if (b.max.y <= bottom + 0.25f)
                groundY = std::max(groundY, b.max.y);
            else if (b.min.y <= bottom + 0.25f && b.min.y >= bottom - 2)
                floorY = std::max(floorY, b.min.y);
        }
        if (groundY == -std::numeric_limits<float>::max()) groundY = floorY;
        if (groundY == -std::numeric_limits<float>::max()) continue;
        float height = bottom - groundY;
        // Fades with height: 0.6 on the ground, 0.3 at 3 m, nothing from 6 m. The clamp also
        // covers a body slightly below the surface.
        float alpha = 0.6f * engine::Clamp01(1.0f - height / 6.0f);
        if (alpha <= 0.01f || Distance(centre, camPos) > setup.quality.drawDistance) continue;
        DrawItem blob;
        blob.mesh = &meshes.Primitive(Primitive::Disc);
        Vec3 size{(local.max.x - local.min.x) * 1.3f, 1, (local.max.z - local.min.z) * 1.25f};
        blob.model = ModelMatrix({centre.x, groundY + 0.02f, centre.z}, toBody.Inverse(), size);
        blob.normal = Mat4{};
        blob.color = {0, 0, 0, alpha};
        blob.flipped = false;
        DrawWorldItem(blobProgram, blob, stats);
        ++stats.shadows;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace

void DrawTransparentPass(const Programs& programs, const MeshCache& meshes, const DrawLists& lists,
                         const FrameSetup& setup, BlobLists& blobs, SceneStats& stats) {
    const WorldProgram& world = setup.shadowMap ? programs.shadowed : programs.lit;
    UseWorldProgram(world, setup);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth is not written, so one translucent surface can't hide another drawn after it.
    glDepthMask(GL_FALSE);
    if (setup.quality.blobShadows) {
        DrawBlobShadows(programs.blob, meshes, lists, setup, blobs, stats);
        UseWorldProgram(world, setup);
    }
    for (const DrawItem* item : lists.transparent) DrawWorldItem(world, *item, stats);
    // The mask also governs depth clears, so it is put back on.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace render
