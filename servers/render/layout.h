#pragma once

#include <vector>

#include "ad_overlay.h"
#include "core/components.h"
#include "core/engine.h"

namespace render {

// Window pixels, x right and y down, as SDL reports the pointer and ImGui draws.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(float px, float py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

// Scene files lay the UI out on this canvas; the window shows it scaled, keeping its proportions.
constexpr float kReferenceWidth = 1280;
constexpr float kReferenceHeight = 720;

struct CanvasFit {
    float scale = 1;
    Rect rect;
    // A phone-sized window: the phone's placements, thumb-sized controls, readable text.
    bool phone = false;
};
// The reference canvas scaled as large as fits the window inside its safe area, centred there.
CanvasFit FitReferenceCanvas(float windowWidth, float windowHeight);

// A window whose short side is at most this many points is a phone held sideways (tablets and
// desktop windows are larger): it gets the phone layout.
constexpr float kPhoneShortSide = 500;
// On a phone every control a thumb uses is at least this many points (CSS pixels) each way,
// about 9 mm, and text is at least 12 points (16 CSS pixels).
constexpr float kPhoneControlPoints = 56;
constexpr float kPhoneTextPixels = 16;
bool IsPhoneWindow(float windowWidth, float windowHeight);

// The edges of the window that rounded corners, a notch or the home indicator may cover, in
// points (a browser's CSS safe-area insets). Controls and texts keep inside; full-screen panels
// still paint to the edges. Zero on a desktop.
struct SafeArea {
    float top = 0, right = 0, bottom = 0, left = 0;
};
void SetSafeArea(const SafeArea& area);
const SafeArea& CurrentSafeArea();

// A widget's rectangle: its centre sits at `anchor` of the parent plus `offset`, both scaled.
Rect PlaceWidget(const Rect& parent, const engine::Vec3& anchor, const engine::Vec3& offset,
                 const engine::Vec3& size, float scale);

struct UiItem {
    engine::Ref<engine::Widget> widget;
    Rect rect;
    // Painted and pointer area: a full-canvas panel bleeds to the window edges, so no bars show.
    Rect area;
    // Drawn under a button that is not interactable, so its labels dim with it.
    bool dimmed = false;
    // Text and input fields: the size their letters are drawn at, in pixels.
    float textPixels = 0;
    // Laid out for a phone: a text with words of its own for phones says those.
    bool phone = false;
};

// What a thumb presses, drags or holds on screen (buttons, fields, pedals, the wheel, the stick):
// on a phone at least kPhoneControlPoints each way. Full-screen drag areas are not counted.
bool IsThumbControl(const engine::Widget& w);

// Drawing order: root canvases by sortOrder, then parents before children; hidden ones left out.
std::vector<UiItem> LayoutWidgets(const engine::Engine& engine, float windowWidth,
                                  float windowHeight);
// The same into `items` (cleared first), whose room is kept from frame to frame.
void LayoutWidgets(const engine::Engine& engine, float windowWidth, float windowHeight,
                   std::vector<UiItem>& items);

// The last item that hides the whole window (an opaque panel over all of it), or -1: nothing
// under it, the world included, needs drawing.
int LastCoveringItem(const std::vector<UiItem>& items, float windowWidth, float windowHeight);

// Topmost pointer-catching widget (text lets it through); its button and drag receiver, upward.
// A plain panel that shows nothing lets the pointer through unless its object takes pointer
// input itself (a drag area, a map to tap).
struct PointerTarget {
    bool hit = false;
    engine::Ref<engine::Button> button;
    engine::Ref<engine::Component> drag;
    engine::Ref<engine::InputField> input;
    engine::Ref<engine::Component> hold;
    Rect area;  // the widget hit
};
PointerTarget HitTest(const std::vector<UiItem>& items, float x, float y);
// Where the pointer lands on `widget` as a player would reach it: the centre of the part of it
// no other pointer-catching widget covers (searched on a grid). False when all of it is covered.
bool ReachablePoint(const std::vector<UiItem>& items, const engine::Widget& widget, float& x, float& y);

// Height of the save notice's strip on the reference canvas: the screens leave this much of the
// canvas's bottom free of controls and texts.
constexpr float kNoticeHeight = 28;

// Banners keep to the window's edges rather than the reference canvas, as real banner views do.
// The scale a phone draws the consent form, the close control and the notice at, at the least.
constexpr float kPhoneOverlayScale = 0.88f;

struct OverlayLayout {
    float scale = 1;            // what the form and the notice are drawn at
    std::vector<Rect> banners;  // one per AdOverlay::banners entry, same order
    Rect closeControl;          // the full-screen advertisement's close control
    Rect consentBox, consentYes, consentNo;
    // The strip along the bottom edge that says progress cannot be saved, beside or above the
    // banners there; the screens keep their controls and texts above the bottom edge's strip.
    Rect notice;
};
OverlayLayout LayoutAdOverlay(const AdOverlay& overlay, float windowWidth, float windowHeight);
// The same into `out`, whose room is kept from frame to frame.
void LayoutAdOverlay(const AdOverlay& overlay, float windowWidth, float windowHeight, OverlayLayout& out);

}  // namespace render
