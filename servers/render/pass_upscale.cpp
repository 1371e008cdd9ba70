/*
 * Stretches the offscreen world texture over the window with one sharpening draw.
 */
#include "passes.h"

namespace render {

void DrawUpscalePass(const Programs& programs, const WorldTarget& target, int width, int height) {
    // How much the stretch sharpens the edges back (0: a plain bilinear stretch).
    constexpr float kUpscaleSharpen = 0.6f;
    // Leaving the offscreen target also matters because its texture is sampled below, and a
    // texture can't be read while being drawn into.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(programs.upscale.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, target.colorTexture);
    glUniform1i(programs.upscale.uImage, 0);
    glUniform2f(programs.upscale.uTexel, 1.0f / static_cast<float>(target.width),
                1.0f / static_cast<float>(target.height));
    glUniform1f(programs.upscale.uSharpen, kUpscaleSharpen);
    // The draw uses no vertex buffers, but a core profile still wants a vertex array bound.
    glBindVertexArray(programs.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace render
