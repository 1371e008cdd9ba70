/*
 * Reads the window's back buffer into an upright, opaque RGBA image and, on request, writes that
 * as a PNG. It needs the state between Draw, which sets frameReady, and Present, which clears it
 * after the swap.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gl.h"
#include "window_impl.h"

namespace render {

Image Window::CaptureFrame() {
    Impl& m = *impl_;
    Image image;
    if (!m.window || !m.frameReady) {
        m.error = "no drawn frame to capture (capture after Draw, before Present)";
        return image;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m.window, &dw, &dh);
    if (dw <= 0 || dh <= 0) return image;
    std::vector<std::uint8_t> raw(static_cast<size_t>(dw) * dh * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Rows arrive without padding, as the copy below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    image.width = dw;
    image.height = dh;
    image.rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(dw) * 4;
    // GL reads bottom row first; images go top row first.
    for (int y = 0; y < dh; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(dh - 1 - y) * row, row,
                    image.rgba.data() + static_cast<size_t>(y) * row);
    // Blending may leave any alpha in the back buffer; forcing it to 255 keeps the saved picture
    // from turning see-through where the UI was drawn.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

bool Window::SaveScreenshot(const std::string& path) {
    Image image = CaptureFrame();
    if (image.rgba.empty()) return false;
    std::string error;
    if (!SavePng(image, path, error)) {
        impl_->error = error;
        return false;
    }
    return true;
}

}  // namespace render
