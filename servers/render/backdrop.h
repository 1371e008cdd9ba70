#pragma once
// A full-screen panel that all but hides what lies under it (a menu over the showroom, the pause
// and win screens over the level): the world and the widgets under it, with the panel itself,
// are drawn once into a texture and copied to the window each frame after, instead of being
// drawn again every frame at the cost of each layer's pixels.

#include <vector>

#include "gl.h"
#include "layout.h"

namespace render {

// Panels at least this opaque hide the world behind them well enough to show it still.
inline constexpr float kBackdropOpacity = 0.8f;

// The last widget that is a full-screen panel of at least kBackdropOpacity (and under 1: fully
// opaque ones hide everything, see LastCoveringItem), after `from`; -1 when there is none.
int LastBackdropItem(const std::vector<UiItem>& items, float windowWidth, float windowHeight, int from);

// The last full-screen panel that is see-through (under kBackdropOpacity) after `from`: its
// colour is laid over the world and the widgets under it instead of drawn over every pixel
// again. -1 when there is none.
int LastVeilItem(const std::vector<UiItem>& items, float windowWidth, float windowHeight, int from);

class Backdrop {
public:
    // What the picture was made from; a change of any of them makes it again.
    struct Key {
        const void* panel = nullptr;
        Rect area;
        float colour[4] = {0, 0, 0, 0};
        int width = 0, height = 0, quality = 0;
        bool operator==(const Key& o) const;
    };
    // Whether the kept picture shows this backdrop.
    bool Holds(const Key& key) const { return valid_ && key == key_; }
    // Keeps what the window's framebuffer shows now.
    void Capture(const Key& key);
    // Copies the kept picture to the window's framebuffer.
    void Show() const;
    void Forget() { valid_ = false; }
    void Release();

private:
    GLuint fbo_ = 0, texture_ = 0;
    int width_ = 0, height_ = 0;
    bool valid_ = false;
    Key key_;
};

}  // namespace render
