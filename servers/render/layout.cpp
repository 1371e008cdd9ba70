/*
 * Turns the scene's widget tree into a flat list of window rectangles in drawing order, and
 * answers pointer questions from that list. LayoutWidgets fits the reference canvas to the window,
 * finds the root canvases and sends a Walker down each. HitTest and LastCoveringItem read the list
 * from its end, because later items are drawn over earlier ones. LayoutAdOverlay places banners,
 * consent form, close control and notice outside the tree, using the same fit. Both layouts read
 * one global set of safe-area insets, so SetSafeArea has to come before the layout that should
 * respect it.
 */
#include "layout.h"

#include <typeinfo>

#include <algorithm>
#include <cmath>

namespace render {

using engine::Canvas;
using engine::GameObject;
using engine::Widget;

namespace {
SafeArea gSafeArea;
}  // namespace

void SetSafeArea(const SafeArea& area) {
    // The finite test comes first because std::clamp would hand a NaN straight back, and it would
    // then spread into every rectangle. An inset of 500 becomes 200, a negative one 0.
    auto clean = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 200.0f) : 0.0f; };
    gSafeArea = {clean(area.top), clean(area.right), clean(area.bottom), clean(area.left)};
}

const SafeArea& CurrentSafeArea() {
    return gSafeArea;
}

bool IsPhoneWindow(float windowWidth, float windowHeight) {
    return windowWidth > 0 && windowHeight > 0 && std::min(windowWidth, windowHeight) <= kPhoneShortSide;
}

CanvasFit FitReferenceCanvas(float windowWidth, float windowHeight) {
    CanvasFit fit;
    const SafeArea& safe = gSafeArea;
    float w = windowWidth - safe.left - safe.right, h = windowHeight - safe.top - safe.bottom;
    // Insets that use up the window give scale 0 and an empty rectangle; LayoutWidgets takes that
    // scale as a sign to lay out nothing.
    if (w <= 0 || h <= 0) {
        fit.scale = 0;
        return fit;
    }
    // Judged on the whole window, not on what the insets leave, so a notch cannot turn a larger
    // window into a phone.
    fit.phone = IsPhoneWindow(windowWidth, windowHeight);
    // The tighter side decides, and the spare room is split evenly. A 1600x720 window without
    // insets has ratios 1.25 and 1, so the scale is 1 and the canvas starts at x = 160.
    fit.scale = std::min(w / kReferenceWidth, h / kReferenceHeight);
    fit.rect.w = kReferenceWidth * fit.scale;
    fit.rect.h = kReferenceHeight * fit.scale;
    fit.rect.x = safe.left + (w - fit.rect.w) * 0.5f;
    fit.rect.y = safe.top + (h - fit.rect.h) * 0.5f;
    return fit;
}

bool IsThumbControl(const engine::Widget& w) {
    bool control = dynamic_cast<const engine::Button*>(&w) || dynamic_cast<const engine::InputField*>(&w) ||
                   dynamic_cast<const engine::DragHandler*>(&w) ||
                   dynamic_cast<const engine::PointerHoldHandler*>(&w);
    // A drag area over the whole screen (the look area, the showroom's turntable) is no target.
    return control && !(w.size.x >= kReferenceWidth - 1 && w.size.y >= kReferenceHeight - 1);
}

Rect PlaceWidget(const Rect& parent, const engine::Vec3& anchor, const engine::Vec3& offset,
                 const engine::Vec3& size, float scale) {
    // A negative size counts as zero. With scale 1, a 260x64 widget anchored at (0.5, 1) with
    // offset (-150, -60) in a 680x320 parent has its centre at (190, 260) and its corner at (60,
    // 228), relative to the parent.
    float w = std::max(0.0f, size.x) * scale, h = std::max(0.0f, size.y) * scale;
    float cx = parent.x + anchor.x * parent.w + offset.x * scale;
    float cy = parent.y + anchor.y * parent.h + offset.y * scale;
    return {cx - w * 0.5f, cy - h * 0.5f, w, h};
}

namespace {

bool HasWidgetAncestor(const GameObject& o) {
    for (GameObject* p = o.parent(); p; p = p->parent())
        if (p->GetComponent<Widget>()) return true;
    return false;
}

// Collects the topmost canvases only. The search stops at each one it finds, since Walker reaches
// nested canvases as part of their parent's tree; listing them here as well would lay them out
// twice. An inactive object hides everything below it.
void FindRootCanvases(const GameObject& o, std::vector<Canvas*>& out) {
    if (!o.activeInHierarchy()) return;
    if (auto* c = o.GetComponent<Canvas>(); c && !HasWidgetAncestor(o)) {
        out.push_back(c);
        return;
    }
    for (auto& ch : o.children()) FindRootCanvases(*ch, out);
}

// One pixel of slack on each edge keeps float rounding from making a full-canvas panel miss.
bool Covers(const Rect& r, const Rect& canvas) {
    return r.x <= canvas.x + 1 && r.y <= canvas.y + 1 && r.x + r.w >= canvas.x + canvas.w - 1 &&
           r.y + r.h >= canvas.y + canvas.h - 1;
}

// Carries what stays the same during one layout: the scale, the canvas and window rectangles, the
// phone flag and the list being filled. What changes from level to level travels through Visit's
// arguments, so siblings cannot affect each other.
struct Walker {
    float scale;
    Rect canvas, window;
    std::vector<UiItem>& out;
    bool phone = false;

    // `parentRef`: the parent widget's size as the scene gives it; `parentGrew`: the phone layout
    // changed the parent's rectangle, so a label that fills it follows.
    void Visit(const GameObject& o, const Rect& parentRect, bool dimmed, const engine::Vec3& parentRef,
               bool parentGrew) {
        if (!o.activeInHierarchy()) return;
        Rect rect = parentRect;
        bool placed = false, grew = false;
        engine::Vec3 ref = parentRef;
        // The first pass settles the object's rectangle and dimming before the second emits items,
        // so the order of components does not matter for dimming. It does not ask whether a widget
        // is enabled: a disabled one draws nothing but still places its children.
        for (auto& c : o.components()) {
            auto* w = dynamic_cast<Widget*>(c.get());
            if (!w) continue;
            // A nested canvas fills its parent; other widgets keep the first widget's rectangle.
            if (!placed && !dynamic_cast<Canvas*>(w)) {
                ref = w->size;
                engine::Vec3 anchor = w->anchor, offset = w->offset, size = w->size;
                if (phone) {
                    const Widget::PhonePlace& p = w->phone;
                    if (p.anchorSet) anchor = p.anchor;
                    if (p.offsetSet) offset = p.offset;
                    if (p.sizeSet) size = p.size;
                    // A label as large as its parent in the scene, centred and without phone
                    // settings of its own, takes the parent's new rectangle. Sizes are compared in
                    // scene units, because the parent's on-screen size has already changed.
                    bool fillsParent = parentGrew && !p.anchorSet && !p.offsetSet && !p.sizeSet &&
                                       anchor.x == 0.5f && anchor.y == 0.5f && offset.x == 0 && offset.y == 0 &&
                                       size.x == parentRef.x && size.y == parentRef.y;
                    if (IsThumbControl(*w)) {
                        // Dividing by the scale turns screen points into canvas units. At scale
                        // 0.5 the least is 112 units, so a 200x40 button becomes 200x112 and is
                        // drawn 100x56.
                        float least = kPhoneControlPoints / scale;
                        size.x = std::max(size.x, least);
                        size.y = std::max(size.y, least);
                    }
                    grew = fillsParent || p.anchorSet || p.offsetSet || size.x != w->size.x || size.y != w->size.y;
                    rect = fillsParent ? parentRect : PlaceWidget(parentRect, anchor, offset, size, scale);
                } else {
                    rect = PlaceWidget(parentRect, anchor, offset, size, scale);
                }
            }
            // Set for a canvas too, so when a canvas is the object's first widget, the widgets
            // after it keep the parent's rectangle.
            placed = true;
            // Dimming only ever gets switched on here, and it passes to all descendants. A
            // selected button is not dimmed even when it cannot be pressed.
            if (auto* b = dynamic_cast<engine::Button*>(w); b && b->enabled() && !b->interactable && !b->selected)
                dimmed = true;
        }
        for (auto& c : o.components()) {
            auto* w = dynamic_cast<Widget*>(c.get());
            if (!w || !w->enabled() || dynamic_cast<Canvas*>(w)) continue;
            // Only the area grows to the window; `rect` stays on the canvas, so children are still
            // placed against the canvas and not the wider window.
            bool bleeds = dynamic_cast<engine::Panel*>(w) && Covers(rect, canvas);
            UiItem item{engine::Ref<Widget>(w), rect, bleeds ? window : rect, dimmed};
            item.phone = phone;
            if (auto* t = dynamic_cast<engine::Text*>(w)) {
                float size = phone && w->phone.fontSize > 0 ? w->phone.fontSize : t->fontSize;
                item.textPixels = size * scale;
            } else if (dynamic_cast<engine::InputField*>(w)) {
                // A low input field limits its own letters: they take at most 60% of its height.
                item.textPixels = std::min(28 * scale, rect.h * 0.6f);
            }
            // The test for more than zero keeps items without text at 0. A 24-unit text at scale
            // 0.5 would be 12 pixels and is raised to 16.
            if (phone && item.textPixels > 0) item.textPixels = std::max(item.textPixels, kPhoneTextPixels);
            out.push_back(item);
        }
        for (auto& ch : o.children()) Visit(*ch, rect, dimmed, ref, grew);
    }
};

// The object carries something that answers the pointer (a drag receiver, a press handler).
bool TakesPointer(const GameObject& o) {
    for (auto& c : o.components())
        if (c->enabled() && (dynamic_cast<const engine::DragHandler*>(c.get()) ||
                             dynamic_cast<const engine::PointerHoldHandler*>(c.get())))
            return true;
    return false;
}

// Decides whether a press stops at this widget or goes on to what is drawn beneath. HitTest and
// ReachablePoint both ask it, so they agree on what covers what.
bool CatchesPointer(const Widget& w) {
    // A plain panel that shows nothing only groups its children: presses go through it to what
    // lies beneath (the pause button under the driving controls' full-screen frame), unless it
    // is there to take the pointer itself (the showroom's drag area).
    if (typeid(w) == typeid(engine::Panel)) return w.color.a > 0 || TakesPointer(w.gameObject());
    if (TakesPointer(w.gameObject())) return true;
    return dynamic_cast<const engine::Panel*>(&w) || dynamic_cast<const engine::Button*>(&w) ||
           dynamic_cast<const engine::InputField*>(&w) || dynamic_cast<const engine::Slider*>(&w) ||
           dynamic_cast<const engine::Scrollbar*>(&w) ||
           dynamic_cast<const engine::DragHandler*>(&w) ||
           dynamic_cast<const engine::PointerHoldHandler*>(&w);
}

}  // namespace

std::vector<UiItem> LayoutWidgets(const engine::Engine& engine, float windowWidth,
                                  float windowHeight) {
    std::vector<UiItem> items;
    LayoutWidgets(engine, windowWidth, windowHeight, items);
    return items;
}

void LayoutWidgets(const engine::Engine& engine, float windowWidth, float windowHeight,
                   std::vector<UiItem>& items) {
    items.clear();
    CanvasFit fit = FitReferenceCanvas(windowWidth, windowHeight);
    if (fit.scale <= 0) return;
    // Kept between calls (each thread its own), so a frame's layout makes no new list.
    static thread_local std::vector<Canvas*> canvases;
    // The list outlives the call, so pointers from the previous layout must go before new ones are
    // collected.
    canvases.clear();
    for (auto& r : engine.roots()) FindRootCanvases(*r, canvases);
    // In sort order, those of one order as found; by insertion, which needs no room of its own
    // (the canvases are a handful).
    for (size_t i = 1; i < canvases.size(); ++i)
        for (size_t k = i; k > 0 && canvases[k]->sortOrder < canvases[k - 1]->sortOrder; --k)
            std::swap(canvases[k], canvases[k - 1]);
    Walker walker{fit.scale, fit.rect, {0, 0, windowWidth, windowHeight}, items, fit.phone};
    for (Canvas* c : canvases)
        if (c->enabled()) walker.Visit(c->gameObject(), fit.rect, false, {kReferenceWidth, kReferenceHeight, 0}, false);
}

int LastCoveringItem(const std::vector<UiItem>& items, float windowWidth, float windowHeight) {
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        const UiItem& item = items[static_cast<size_t>(i)];
        engine::Widget* w = item.widget.get();
        // Anything see-through or dimmed may let the picture below show, so it cannot count as a
        // cover.
        if (!w || item.dimmed || w->color.a < 1 || !dynamic_cast<engine::Panel*>(w)) continue;
        // The area is tested, not `rect`: in a window wider than the canvas, a full-canvas panel
        // reaches the window's edges only through its area.
        const Rect& a = item.area;
        if (a.x <= 0 && a.y <= 0 && a.x + a.w >= windowWidth && a.y + a.h >= windowHeight) return i;
    }
    return -1;
}

PointerTarget HitTest(const std::vector<UiItem>& items, float x, float y) {
    PointerTarget t;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Widget* w = it->widget.get();
        // Widget state is asked again here because it can change after the layout was made; the
        // list itself is not refreshed.
        if (!w || !w->isActiveAndEnabled() || !CatchesPointer(*w) || !it->area.Contains(x, y))
            continue;
        t.hit = true;
        t.area = it->area;
        // Climbs from the widget hit to its root canvas and keeps the nearest receiver of each
        // kind, so a press on a picture inside a button finds the button. An input field counts
        // only on the very object hit.
        for (GameObject* o = &w->gameObject(); o; o = o->parent()) {
            for (auto& c : o->components()) {
                if (!c->enabled()) continue;
                if (!t.button)
                    if (auto* b = dynamic_cast<engine::Button*>(c.get())) t.button = b;
                if (!t.drag && dynamic_cast<engine::DragHandler*>(c.get())) t.drag = c.get();
                if (!t.hold && dynamic_cast<engine::PointerHoldHandler*>(c.get())) t.hold = c.get();
                if (!t.input && o == &w->gameObject())
                    if (auto* f = dynamic_cast<engine::InputField*>(c.get())) t.input = f;
            }
            if (o->GetComponent<Canvas>() && !HasWidgetAncestor(*o)) break;
        }
        // The topmost catcher ends the search even if it has no button or receiver, which is how a
        // plain visible panel shields the controls beneath it.
        return t;
    }
    return t;
}

bool ReachablePoint(const std::vector<UiItem>& items, const Widget& widget, float& x, float& y) {
    const UiItem* mine = nullptr;
    for (const UiItem& item : items)
        if (item.widget.get() == &widget) mine = &item;
    if (!mine) return false;
    const Rect& a = mine->area;
    // Grid points over the widget that the pointer reaches it at; the one nearest its centre.
    constexpr int kSteps = 24;
    float cx = a.x + a.w * 0.5f, cy = a.y + a.h * 0.5f, best = 1e30f;
    bool found = false;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            // Samples lie at the middle of each grid cell, never on an edge. A widget 240 wide is
            // tried at 5, 15 and so on up to 235 from its left, so the best point is near the
            // centre but not exactly on it.
            float px = a.x + a.w * (i + 0.5f) / kSteps, py = a.y + a.h * (j + 0.5f) / kSteps;
            // Reached when the topmost widget catching the pointer at this point is this one.
            Widget* top = nullptr;
            for (auto it = items.rbegin(); it != items.rend(); ++it) {
                Widget* w = it->widget.get();
                if (w && w->isActiveAndEnabled() && CatchesPointer(*w) && it->area.Contains(px, py)) {
                    top = w;
                    break;
                }
            }
            // The same tests as in HitTest, so a press at an accepted point lands on this widget.
            // If no point is accepted, `x` and `y` keep the caller's values.
            if (top != &widget) continue;
            float d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            if (d < best) {
                best = d;
                x = px;
                y = py;
                found = true;
            }
        }
    return found;
}

OverlayLayout LayoutAdOverlay(const AdOverlay& overlay, float windowWidth, float windowHeight) {
    OverlayLayout out;
    LayoutAdOverlay(overlay, windowWidth, windowHeight, out);
    return out;
}

void LayoutAdOverlay(const AdOverlay& overlay, float windowWidth, float windowHeight, OverlayLayout& out) {
    out.banners.clear();
    CanvasFit fit = FitReferenceCanvas(windowWidth, windowHeight);
    float s = fit.scale;
    for (const AdBanner& b : overlay.banners) {
        // A width of zero or less asks for the full window. Both sizes are cut to the window, so
        // no banner hangs over an edge.
        float w = b.width > 0 ? std::min(b.width * s, windowWidth) : windowWidth;
        float h = std::min(std::max(0.0f, b.height) * s, windowHeight);
        float left = 0, centreX = (windowWidth - w) * 0.5f, right = windowWidth - w;
        float top = 0, middleY = (windowHeight - h) * 0.5f, bottom = windowHeight - h;
        Rect r{centreX, bottom, w, h};
        switch (b.position) {
            case AdPosition::Top:
                r = {centreX, top, w, h};
                break;
            case AdPosition::Bottom:
                r = {centreX, bottom, w, h};
                break;
            case AdPosition::TopLeft:
                r = {left, top, w, h};
                break;
            case AdPosition::TopRight:
                r = {right, top, w, h};
                break;
            case AdPosition::BottomLeft:
                r = {left, bottom, w, h};
                break;
            case AdPosition::BottomRight:
                r = {right, bottom, w, h};
                break;
            case AdPosition::Center:
                r = {centreX, middleY, w, h};
                break;
        }
        out.banners.push_back(r);
    }
    // On a phone the form, the close control and the notice are drawn larger than the canvas's
    // scale, so their answers take a thumb and their words can be read.
    float os = fit.phone ? std::max(s, kPhoneOverlayScale) : s;
    out.scale = os;
    const SafeArea& safe = CurrentSafeArea();
    float close = fit.phone ? std::max(56 * s, kPhoneControlPoints) : 56 * s;
    out.closeControl = {windowWidth - safe.right - close - 16 * s, safe.top + 16 * s, close, close};
    out.consentBox = PlaceWidget(fit.rect, {0.5f, 0.5f, 0}, {0, 0, 0}, {680, 320, 0}, os);
    // The two answers have centres 300 units apart and are 260 wide, which leaves 40 units between
    // them at whatever scale the box has.
    out.consentYes = PlaceWidget(out.consentBox, {0.5f, 1, 0}, {-150, -60, 0}, {260, 64, 0}, os);
    out.consentNo = PlaceWidget(out.consentBox, {0.5f, 1, 0}, {150, -60, 0}, {260, 64, 0}, os);
    // The notice keeps off the banners along the bottom edge: a corner banner narrows it, any
    // other one lifts it above. It keeps above the home indicator.
    float strip = std::min(kNoticeHeight * os, windowHeight);
    float left = 0, right = windowWidth, top = windowHeight - safe.bottom - strip;
    for (const Rect& b : out.banners) {
        // Only visible banners that touch the bottom edge matter; half a pixel allows for
        // rounding.
        if (b.w <= 0 || b.h <= 0 || b.y + b.h < windowHeight - 0.5f) continue;
        // A banner touching both sides is not a corner banner, so it lifts the notice. At
        // 1280x720, a 320x50 banner at the bottom left makes the notice start at x = 320, while a
        // centred one raises its top from 692 to 642.
        bool atLeft = b.x <= 0.5f, atRight = b.x + b.w >= windowWidth - 0.5f;
        if (atLeft && !atRight)
            left = std::max(left, b.x + b.w);
        else if (atRight && !atLeft)
            right = std::min(right, b.x);
        else
            top = std::min(top, b.y - strip);
    }
    // Two 400-wide corner banners leave 480 of 1280, less than half, so the notice goes back to
    // full width and moves above them. Taking the minimum keeps a lift already made for another
    // banner.
    if (right - left < windowWidth * 0.5f) {
        // corner banners too wide to leave room beside them: above the taller one instead
        for (const Rect& b : out.banners)
            if (b.w > 0 && b.h > 0 && b.y + b.h >= windowHeight - 0.5f) top = std::min(top, b.y - strip);
        left = 0, right = windowWidth;
    }
    out.notice = {left, std::max(0.0f, top), right - left, strip};
}

}  // namespace render
