#include "layout.h"

#include <typeinfo>

#include <algorithm>

namespace render {

using engine::Canvas;
using engine::GameObject;
using engine::Widget;

CanvasFit FitReferenceCanvas(float windowWidth, float windowHeight) {
    CanvasFit fit;
    if (windowWidth <= 0 || windowHeight <= 0) {
        fit.scale = 0;
        return fit;
    }
    fit.scale = std::min(windowWidth / kReferenceWidth, windowHeight / kReferenceHeight);
    fit.rect.w = kReferenceWidth * fit.scale;
    fit.rect.h = kReferenceHeight * fit.scale;
    fit.rect.x = (windowWidth - fit.rect.w) * 0.5f;
    fit.rect.y = (windowHeight - fit.rect.h) * 0.5f;
    return fit;
}

Rect PlaceWidget(const Rect& parent, const engine::Vec3& anchor, const engine::Vec3& offset,
                 const engine::Vec3& size, float scale) {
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

void FindRootCanvases(const GameObject& o, std::vector<Canvas*>& out) {
    if (!o.activeInHierarchy()) return;
    if (auto* c = o.GetComponent<Canvas>(); c && !HasWidgetAncestor(o)) {
        out.push_back(c);
        return;
    }
    for (auto& ch : o.children()) FindRootCanvases(*ch, out);
}

bool Covers(const Rect& r, const Rect& canvas) {
    return r.x <= canvas.x + 1 && r.y <= canvas.y + 1 && r.x + r.w >= canvas.x + canvas.w - 1 &&
           r.y + r.h >= canvas.y + canvas.h - 1;
}

struct Walker {
    float scale;
    Rect canvas, window;
    std::vector<UiItem>& out;

    void Visit(const GameObject& o, const Rect& parentRect, bool dimmed) {
        if (!o.activeInHierarchy()) return;
        Rect rect = parentRect;
        bool placed = false;
        for (auto& c : o.components()) {
            auto* w = dynamic_cast<Widget*>(c.get());
            if (!w) continue;
            // A nested canvas fills its parent; other widgets keep the first widget's rectangle.
            if (!placed && !dynamic_cast<Canvas*>(w))
                rect = PlaceWidget(parentRect, w->anchor, w->offset, w->size, scale);
            placed = true;
            if (auto* b = dynamic_cast<engine::Button*>(w); b && b->enabled() && !b->interactable && !b->selected)
                dimmed = true;
        }
        for (auto& c : o.components()) {
            auto* w = dynamic_cast<Widget*>(c.get());
            if (!w || !w->enabled() || dynamic_cast<Canvas*>(w)) continue;
            bool bleeds = dynamic_cast<engine::Panel*>(w) && Covers(rect, canvas);
            out.push_back({engine::Ref<Widget>(w), rect, bleeds ? window : rect, dimmed});
        }
        for (auto& ch : o.children()) Visit(*ch, rect, dimmed);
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
    canvases.clear();
    for (auto& r : engine.roots()) FindRootCanvases(*r, canvases);
    // In sort order, those of one order as found; by insertion, which needs no room of its own
    // (the canvases are a handful).
    for (size_t i = 1; i < canvases.size(); ++i)
        for (size_t k = i; k > 0 && canvases[k]->sortOrder < canvases[k - 1]->sortOrder; --k)
            std::swap(canvases[k], canvases[k - 1]);
    Walker walker{fit.scale, fit.rect, {0, 0, windowWidth, windowHeight}, items};
    for (Canvas* c : canvases)
        if (c->enabled()) walker.Visit(c->gameObject(), fit.rect, false);
}

int LastCoveringItem(const std::vector<UiItem>& items, float windowWidth, float windowHeight) {
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        const UiItem& item = items[static_cast<size_t>(i)];
        engine::Widget* w = item.widget.get();
        if (!w || item.dimmed || w->color.a < 1 || !dynamic_cast<engine::Panel*>(w)) continue;
        const Rect& a = item.area;
        if (a.x <= 0 && a.y <= 0 && a.x + a.w >= windowWidth && a.y + a.h >= windowHeight) return i;
    }
    return -1;
}

PointerTarget HitTest(const std::vector<UiItem>& items, float x, float y) {
    PointerTarget t;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Widget* w = it->widget.get();
        if (!w || !w->isActiveAndEnabled() || !CatchesPointer(*w) || !it->area.Contains(x, y))
            continue;
        t.hit = true;
        t.area = it->area;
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
    float close = 56 * s;
    out.closeControl = {windowWidth - close - 16 * s, 16 * s, close, close};
    out.consentBox = PlaceWidget(fit.rect, {0.5f, 0.5f, 0}, {0, 0, 0}, {680, 320, 0}, s);
    out.consentYes = PlaceWidget(out.consentBox, {0.5f, 1, 0}, {-150, -60, 0}, {260, 64, 0}, s);
    out.consentNo = PlaceWidget(out.consentBox, {0.5f, 1, 0}, {150, -60, 0}, {260, 64, 0}, s);
    // The notice keeps off the banners along the bottom edge: a corner banner narrows it, any
    // other one lifts it above.
    float strip = std::min(kNoticeHeight * s, windowHeight);
    float left = 0, right = windowWidth, top = windowHeight - strip;
    for (const Rect& b : out.banners) {
        if (b.w <= 0 || b.h <= 0 || b.y + b.h < windowHeight - 0.5f) continue;
        bool atLeft = b.x <= 0.5f, atRight = b.x + b.w >= windowWidth - 0.5f;
        if (atLeft && !atRight)
            left = std::max(left, b.x + b.w);
        else if (atRight && !atLeft)
            right = std::min(right, b.x);
        else
            top = std::min(top, b.y - strip);
    }
    if (right - left < windowWidth * 0.5f) {
        // corner banners too wide to leave room beside them: above the taller one instead
        for (const Rect& b : out.banners)
            if (b.w > 0 && b.h > 0 && b.y + b.h >= windowHeight - 0.5f) top = std::min(top, b.y - strip);
        left = 0, right = windowWidth;
    }
    out.notice = {left, std::max(0.0f, top), right - left, strip};
}

}  // namespace render
