#include "passes.h"

namespace render {

namespace {

void Normal3(const Mat4& n, float out[9]) {
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) out[col * 3 + row] = n.at(row, col);
}

}  // namespace

void UseWorldProgram(const WorldProgram& p, const FrameSetup& setup) {
    const engine::Color& sky = setup.sky;
    const engine::Vec3 &lightDir = setup.lightDirection, &lightColor = setup.lightColor,
                       &horizon = setup.horizon, &camPos = setup.cameraPosition;
    // Without a light the world is lit by the sky alone, brighter so it still reads.
    const float ambientLevel = setup.light ? 0.5f : 0.85f;
    glUseProgram(p.id);
    glUniformMatrix4fv(p.uViewProjection, 1, GL_FALSE, setup.viewProjection.m);
    glUniformMatrix4fv(p.uShadowMatrix, 1, GL_FALSE, setup.shadowMatrix.m);
    glUniform1i(p.uShadowMap, 0);
    glUniform3f(p.uLightDirection, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(p.uLightColor, lightColor.x, lightColor.y, lightColor.z);
    glUniform3f(p.uSkyAmbient, ambientLevel * (0.6f + 0.4f * sky.r), ambientLevel * (0.6f + 0.4f * sky.g),
                ambientLevel * (0.6f + 0.4f * sky.b));
    glUniform3f(p.uGroundAmbient, ambientLevel * 0.55f, ambientLevel * 0.5f, ambientLevel * 0.45f);
    glUniform3f(p.uCameraPosition, camPos.x, camPos.y, camPos.z);
    // Fog in the horizon's colour closes in over the last part of the draw distance.
    glUniform3f(p.uFogColor, horizon.x, horizon.y, horizon.z);
    glUniform2f(p.uFogRange, setup.quality.drawDistance * 0.45f, setup.quality.drawDistance * 0.97f);
    glUniform4f(p.uVeil, setup.veil.r, setup.veil.g, setup.veil.b, setup.veil.a);
}

void DrawWorldItem(const WorldProgram& p, const DrawItem& item, SceneStats& stats) {
    // Eye space flips the engine's z, so outward triangles reach the screen clockwise.
    glFrontFace(item.flipped ? GL_CCW : GL_CW);
    float normal[9];
    Normal3(item.normal, normal);
    glUniformMatrix4fv(p.uModel, 1, GL_FALSE, item.model.m);
    glUniformMatrix3fv(p.uNormalMatrix, 1, GL_FALSE, normal);
    glUniform4f(p.uColor, item.color.r, item.color.g, item.color.b, item.color.a);
    glUniform1f(p.uGlow, item.glow);
    glBindVertexArray(item.mesh->vao);
    glDrawElements(GL_TRIANGLES, item.mesh->count, item.mesh->indexType, nullptr);
    ++stats.drawCalls;
    stats.triangles += item.mesh->count / 3;
}

}  // namespace render
