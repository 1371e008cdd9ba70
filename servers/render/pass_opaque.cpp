#include <cmath>

#include "passes.h"

namespace render {

using engine::Vec3;

namespace {

// The sky, where nothing else was drawn: after the opaque world, so the depth test spares every
// pixel it covers.
void DrawSky(const Programs& programs, const FrameSetup& setup, SceneStats& stats) {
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
    glBindVertexArray(programs.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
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
    DrawSky(programs, setup, stats);
}

}  // namespace render
