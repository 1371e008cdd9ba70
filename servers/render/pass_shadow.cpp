#include <algorithm>
#include <cmath>

#include "passes.h"

namespace render {

using engine::Vec3;

namespace {

// How far the sun's shadow map moves at a time, as a share of its range: each move redraws the
// still world's shadows, so long steps keep that to about once a second at driving speeds.
constexpr float kShadowStep = 0.08f;

}  // namespace

void DrawShadowPass(const Programs& programs, ShadowMaps& maps, const DrawLists& lists,
                    FrameSetup& setup, std::vector<const DrawItem*>& still,
                    std::vector<const DrawItem*>& moving, SceneStats& stats) {
    const float range = setup.quality.shadowRange;
    Vec3 flat{setup.cameraForward.x, 0, setup.cameraForward.z};
    flat = flat.Length() > 1e-3f ? flat.Normalized() : Vec3{0, 0, 1};
    Vec3 centre = setup.cameraPosition + flat * (range * 0.55f);
    Vec3 f = setup.lightDirection;
    Vec3 up = std::fabs(f.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Vec3 r = up.Cross(f).Normalized();
    Vec3 u = f.Cross(r);
    // The map moves in steps of whole texels, some metres at a time, so shadow edges do not
    // crawl as the view moves and the still world's part can be kept between steps.
    const int size = setup.quality.shadowMapSize;
    float texel = 2 * range / static_cast<float>(size);
    float step = texel * std::max(1.0f, std::round(range * kShadowStep / texel));
    float cr = std::round(r.Dot(centre) / step) * step, cu = std::round(u.Dot(centre) / step) * step;
    float cf = std::round(f.Dot(centre) / step) * step;
    centre = r * cr + u * cu + f * cf;
    const float depth = range + 80;
    Mat4 lightVp;
    const Vec3 rows[3] = {r * (1 / range), u * (1 / range), f * (1 / depth)};
    const float offsets[3] = {-cr / range, -cu / range, -cf / depth};
    for (int row = 0; row < 3; ++row) {
        lightVp.at(row, 0) = rows[row].x;
        lightVp.at(row, 1) = rows[row].y;
        lightVp.at(row, 2) = rows[row].z;
        lightVp.at(row, 3) = offsets[row];
    }
    Mat4 bias;
    for (int i = 0; i < 3; ++i) bias.at(i, i) = 0.5f, bias.at(i, 3) = 0.5f;
    setup.shadowMatrix = bias * lightVp;

    const float reach = range * 1.45f;
    still.clear();
    moving.clear();
    float stillSum = 0;
    for (const auto& item : lists.all) {
        if (!item.castShadows || item.color.a < 1) continue;
        Vec3 d = item.centre - centre;
        if (std::sqrt(d.x * d.x + d.z * d.z) - item.radius > reach) continue;
        if (item.body) {
            moving.push_back(&item);
        } else {
            still.push_back(&item);
            stillSum += item.centre.x * 0.37f + item.centre.y * 0.71f + item.centre.z * 0.53f +
                        static_cast<float>(item.mesh->count) * 1e-3f;
        }
    }
    const float key[6] = {cr, cu, cf, f.x + 3 * f.z, static_cast<float>(still.size()), stillSum};
    bool keep = maps.staticValid;
    for (int i = 0; i < 6; ++i) keep = keep && std::fabs(key[i] - maps.staticKey[i]) < 1e-3f;

    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Only the faces turned to the sun: for closed shapes the map is the same, at half the
    // triangles. The sun's view keeps the engine's handedness, as the camera's does.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(programs.depth.id);
    glUniformMatrix4fv(programs.depth.uLightViewProjection, 1, GL_FALSE, lightVp.m);
    auto cast = [&](const DrawItem& item) {
        const GpuMesh& mesh = item.simplerMesh ? *item.simplerMesh : *item.mesh;
        glFrontFace(item.flipped ? GL_CCW : GL_CW);
        glUniformMatrix4fv(programs.depth.uModel, 1, GL_FALSE, item.model.m);
        glBindVertexArray(mesh.vao);
        glDrawElements(GL_TRIANGLES, mesh.count, mesh.indexType, nullptr);
        ++stats.shadowCasters;
        ++stats.drawCalls;
    };
    if (!keep) {
        glBindFramebuffer(GL_FRAMEBUFFER, maps.staticFbo);
        glClear(GL_DEPTH_BUFFER_BIT);
        for (const DrawItem* item : still) cast(*item);
        std::copy(key, key + 6, maps.staticKey);
        maps.staticValid = true;
        ++stats.shadowRedraws;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, maps.staticFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, maps.fbo);
    glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, maps.fbo);
    for (const DrawItem* item : moving) cast(*item);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, setup.targetFbo);
    glViewport(0, 0, setup.targetWidth, setup.targetHeight);
    stats.shadowMapSize = setup.quality.shadowMapSize;
}

}  // namespace render
