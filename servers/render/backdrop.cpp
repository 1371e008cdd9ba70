/*
 * Searches the UI list for its last full-screen panels and keeps a copy of the window's
 * framebuffer to show again in later frames. Capture takes the picture and stores the Key it was
 * made from, Holds compares a frame's Key with that one, and Show copies the picture back. The
 * texture is allocated again only when the size changes; any other change of Key just refreshes
 * its contents.
 */
#include "backdrop.h"

#include "core/components.h"

namespace render {

int LastBackdropItem(const std::vector<UiItem>& items, float windowWidth, float windowHeight, int from) {
    // Runs from the end, so the first hit is the last such panel, and `from` itself is not tested:
    // with 10 items and `from` 4 it looks at 9 down to 5.
    for (int i = static_cast<int>(items.size()) - 1; i > from; --i) {
        const UiItem& item = items[static_cast<size_t>(i)];
        engine::Widget* w = item.widget.get();
        if (!w || item.dimmed || w->color.a < kBackdropOpacity || w->color.a >= 1 ||
            !dynamic_cast<engine::Panel*>(w))
            continue;
        const Rect& a = item.area;
        // A panel larger than the window counts too: one from -10 to 1290 covers a width of 1280.
        if (a.x <= 0 && a.y <= 0 && a.x + a.w >= windowWidth && a.y + a.h >= windowHeight) return i;
    }
    return -1;
}

int LastVeilItem(const std::vector<UiItem>& items, float windowWidth, float windowHeight, int from) {
    // The same search over the opacities below the backdrop's: a panel at 0.5 is found here, one
    // at 0.8 by LastBackdropItem, one at 0 by neither.
    for (int i = static_cast<int>(items.size()) - 1; i > from; --i) {
        const UiItem& item = items[static_cast<size_t>(i)];
        engine::Widget* w = item.widget.get();
        if (!w || item.dimmed || !(w->color.a > 0) || w->color.a >= kBackdropOpacity ||
            !dynamic_cast<engine::Panel*>(w))
            continue;
        const Rect& a = item.area;
        if (a.x <= 0 && a.y <= 0 && a.x + a.w >= windowWidth && a.y + a.h >= windowHeight) return i;
    }
    return -1;
}

// Colours and areas are compared exactly, so each step of a fading or sliding panel makes the kept
// picture stale.
bool Backdrop::Key::operator==(const Key& o) const {
    for (int i = 0; i < 4; ++i)
        if (colour[i] != o.colour[i]) return false;
    return panel == o.panel && area.x == o.area.x && area.y == o.area.y && area.w == o.area.w &&
           area.h == o.area.h && width == o.width && height == o.height && quality == o.quality;
}

void Backdrop::Capture(const Key& key) {
    if (key.width <= 0 || key.height <= 0) return;
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &texture_);
    }
    if (width_ != key.width || height_ != key.height) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, key.width, key.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // A size of 0 matches no usable key, so the next Capture tries the allocation again; until
        // one works, Holds answers false.
        if (!complete) {
            width_ = height_ = 0;
            valid_ = false;
            return;
        }
        width_ = key.width, height_ = key.height;
    }
    // Both sides have the same size, so the blit copies pixel for pixel without scaling.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    key_ = key;
    valid_ = true;
}

// Relies on an earlier successful Capture for its framebuffer and size, and leaves the window's
// framebuffer bound.
void Backdrop::Show() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Zeroing the names and the size makes a later Capture start over with new objects.
void Backdrop::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
    width_ = height_ = 0;
    valid_ = false;
}

}  // namespace render
