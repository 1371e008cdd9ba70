#include <algorithm>
#include <cmath>

#include "passes.h"

namespace render {

using engine::Vec3;

// Clips the screen's square to the half of it above the line where the view ray's height is
// -kSkyBelowHorizon (its height is linear across the screen).
int SkyShape(const Vec3& forward, const Vec3& right, const Vec3& up, float out[10]) {
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto height = [&](const float* p) { return forward.y + right.y * p[0] + up.y * p[1] + kSkyBelowHorizon; };
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % 4];
        float ha = height(a), hb = height(b);
        if (ha >= 0) {
            out[n * 2] = a[0], out[n * 2 + 1] = a[1];
            ++n;
        }
        if ((ha >= 0) != (hb >= 0)) {
            float t = ha / (ha - hb);
            out[n * 2] = a[0] + (b[0] - a[0]) * t, out[n * 2 + 1] = a[1] + (b[1] - a[1]) * t;
            ++n;
        }
    }
    return n;
}

namespace {

// The sky, where nothing else was drawn: after the opaque world, so the depth test spares every
// pixel it covers.
void DrawSky(const Programs& programs, const FrameSetup& setup, const OcclusionBuffer& occlusion,
             SceneStats& stats) {
    const SkyProgram& sky = programs.sky;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(sky.id);
    const engine::Quat& camRot = setup.cameraRotation;
    float tanY = std::tan(engine::Clamp(setup.camera->fieldOfView, 1, 179) * engine::kDegToRad * 0.5f);
    float tanX = tanY * static_cast<float>(setup.targetWidth) / static_cast<float>(setup.targetHeight);
    Vec3 forward = camRot * Vec3{0, 0, 1}, right = camRot * Vec3{1, 0, 0} * tanX,
         up = camRot * Vec3{0, 1, 0} * tanY;
    glUniform3f(sky.uForward, forward.x, forward.y, forward.z);
    glUniform3f(sky.uRight, right.x, right.y, right.z);
    glUniform3f(sky.uUp, up.x, up.y, up.z);
    glUniform3f(sky.uHorizon, setup.horizon.x, setup.horizon.y, setup.horizon.z);
    glUniform3f(sky.uZenith, setup.zenith.x, setup.zenith.y, setup.zenith.z);
    glUniform3f(sky.uSun, -setup.lightDirection.x, -setup.lightDirection.y, -setup.lightDirection.z);
    const engine::Light* light = setup.light;
    Vec3 sunColour = light ? Vec3{light->color.r, light->color.g, light->color.b} : Vec3{};
    glUniform3f(sky.uSunColor, sunColour.x, sunColour.y, sunColour.z);
    glUniform4f(sky.uVeil, setup.veil.r, setup.veil.g, setup.veil.b, setup.veil.a);
    float rects[OcclusionBuffer::kSkyRects * 4];
    int count = 0;
    if (up.y > 1e-4f) {
        // Upright: the sky's lower edge is the line where the view ray falls kSkyBelowHorizon,
        // and above it the solids in view keep their part of the screen.
        count = occlusion.SkyRects(-(forward.y + kSkyBelowHorizon) / up.y, -right.y / up.y, rects);
    } else {
        // Looking straight up or over: the square round the part that looks up.
        float shape[10];
        const int corners = SkyShape(forward, right, up, shape);
        if (corners >= 3) {
            rects[0] = rects[1] = 1, rects[2] = rects[3] = -1;
            for (int i = 0; i < corners; ++i) {
                rects[0] = std::min(rects[0], shape[i * 2]), rects[2] = std::max(rects[2], shape[i * 2]);
                rects[1] = std::min(rects[1], shape[i * 2 + 1]), rects[3] = std::max(rects[3], shape[i * 2 + 1]);
            }
            count = 1;
        }
    }
    if (count > 0) {
        glUniform4fv(sky.uRects, count, rects);
        glBindVertexArray(programs.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, count * 6);
        ++stats.drawCalls;
    }
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

}  // namespace

void DrawOpaquePass(const Programs& programs, const ShadowMaps& maps, const DrawLists& lists,
                    const FrameSetup& setup, SceneStats& stats) {
    const WorldProgram& world = setup.shadowMap ? programs.shadowed : programs.lit;
    UseWorldProgram(world, setup);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, setup.shadowMap ? maps.texture : 0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    for (const DrawItem* item : lists.opaque) DrawWorldItem(world, *item, stats);
    DrawSky(programs, setup, lists.occlusion, stats);
}

}  // namespace render
