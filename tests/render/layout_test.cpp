#include "servers/render/layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/components.h"
#include "core/engine.h"

namespace {

using engine::Vec3;
using render::Rect;

void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.w, w, 1e-3f);
    EXPECT_NEAR(r.h, h, 1e-3f);
}

// The anchor is a fraction of the parent's rectangle, with y 1 at the bottom. The offset leads
// from there to the widget's centre, in reference canvas units.
template <class W>
W* AddWidget(engine::Engine& e, const char* name, engine::GameObject* parent, Vec3 anchor,
             Vec3 offset, Vec3 size) {
    auto* w = e.CreateObject(name, parent)->AddComponent<W>();
    w->anchor = anchor;
    w->offset = offset;
    w->size = size;
    return w;
}

// The reference canvas scales as large as fits and stays centred, whatever the window's shape.
TEST(UiLayout, ReferenceCanvasKeepsItsProportionsCentred) {
    // The scale is the smaller of width / 1280 and height / 720, and the space left over is split
    // evenly. For 640 x 720 that is min(0.5, 1) = 0.5, so the canvas is 360 high and starts at
    // (720 - 360) / 2 = 180.
    struct Case {
        const char* name;
        float width, height;  // the window
        float scale;
        Rect rect;  // where the canvas lands in it
    } cases[] = {
        {"same", 1280, 720, 1, {0, 0, 1280, 720}},
        {"big", 1920, 1080, 1.5f, {0, 0, 1920, 1080}},
        {"wide", 2560, 720, 1, {640, 0, 1280, 720}},
        {"tall", 640, 720, 0.5f, {0, 180, 640, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = render::FitReferenceCanvas(c.width, c.height);
        EXPECT_FLOAT_EQ(fit.scale, c.scale);
        ExpectRect(fit.rect, c.rect.x, c.rect.y, c.rect.w, c.rect.h);
    }
}

// Nesting, drawing order, hidden subtrees and dimmed labels, as the main menu uses them.
TEST(UiLayout, PlacesNestedWidgetsInDrawingOrder) {
    engine::Engine e;
    auto* front = e.CreateObject("Front")->AddComponent<engine::Canvas>();
    // The front canvas is created first but has the higher sort order, so creation order alone
    // would give the wrong result.
    front->sortOrder = 5;
    auto* back = e.CreateObject("Back")->AddComponent<engine::Canvas>();
    back->sortOrder = -1;
    auto* panel = AddWidget<engine::Panel>(e, "Panel", &front->gameObject(), {0.5f, 0.5f, 0},
                                           {0, 0, 0}, {1280, 720, 0});
    // Bottom-left corner button, as the main menu's privacy button.
    auto* privacy = AddWidget<engine::Button>(e, "Privacy", &panel->gameObject(), {0, 1, 0},
                                              {110, -40, 0}, {180, 48, 0});
    privacy->interactable = false;
    auto* label = AddWidget<engine::Text>(e, "Label", &privacy->gameObject(), {0.5f, 0.5f, 0},
                                          {0, 0, 0}, {180, 48, 0});
    auto* hidden = AddWidget<engine::Panel>(e, "Hidden", &panel->gameObject(), {0.5f, 0.5f, 0}, {},
                                            {100, 100, 0});
    AddWidget<engine::Text>(e, "Inside", &hidden->gameObject(), {0.5f, 0.5f, 0}, {}, {100, 100, 0});
    hidden->gameObject().SetActive(false);
    auto* behind = AddWidget<engine::Panel>(e, "Behind", &back->gameObject(), {1, 0, 0},
                                            {-130, 50, 0}, {220, 60, 0});

    auto items = render::LayoutWidgets(e, 1920, 1080);
    // Six widgets exist, but the inactive panel drops out together with the text inside it.
    ASSERT_EQ(items.size(), 4u);
    // The lower sort order is drawn first, and within a canvas a parent comes before its children.
    EXPECT_EQ(items[0].widget.get(), behind);
    EXPECT_EQ(items[1].widget.get(), panel);
    EXPECT_EQ(items[2].widget.get(), privacy);
    EXPECT_EQ(items[3].widget.get(), label);
    ExpectRect(items[0].rect, 1920 - 195 - 165, 75 - 45, 330, 90);
    // The scale is 1.5 here. The centre is at (110, 720 - 40) on the canvas and the size is 180 x
    // 48, so the corner is (20, 656), which becomes (30, 984) in the window.
    ExpectRect(items[2].rect, 30, 984, 270, 72);
    ExpectRect(items[3].rect, 30, 984, 270, 72);
    EXPECT_FALSE(items[1].dimmed);
    EXPECT_TRUE(items[2].dimmed);
    // The label has no switch of its own here; it is dimmed because the button above it is not
    // interactable.
    EXPECT_TRUE(items[3].dimmed);

    // On a wider window the layout keeps its shape, moved to the centred canvas.
    auto wide = render::LayoutWidgets(e, 2560, 720);
    ASSERT_EQ(wide.size(), 4u);
    ExpectRect(wide[2].rect, 640 + 20, 720 - 40 - 24, 180, 48);
    // The full-canvas panel paints (and blocks) the whole window; its children stay on the canvas.
    ExpectRect(wide[1].rect, 640, 0, 1280, 720);
    // The rect is where a widget is laid out; the area is what it paints and blocks. They differ
    // only for the panel that covers the whole canvas.
    ExpectRect(wide[1].area, 0, 0, 2560, 720);
    ExpectRect(wide[2].area, 640 + 20, 720 - 40 - 24, 180, 48);
    // x 100 is left of the canvas, which starts at 640, so only the widened area can catch this
    // press.
    EXPECT_TRUE(render::HitTest(wide, 100, 100).hit);
}

// A label passes presses to its button; a panel drawn above a button keeps them.
TEST(UiLayout, PointerReachesTheTopmostWidgetAndItsButton) {
    engine::Engine e;
    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto* play = AddWidget<engine::Button>(e, "Play", &canvas->gameObject(), {0.5f, 0.5f, 0},
                                           {0, -40, 0}, {300, 80, 0});
    AddWidget<engine::Text>(e, "Label", &play->gameObject(), {0.5f, 0.5f, 0}, {}, {300, 80, 0});
    auto* quit = AddWidget<engine::Button>(e, "Quit", &canvas->gameObject(), {0.5f, 0.5f, 0},
                                           {0, 150, 0}, {240, 64, 0});
    auto* cover = AddWidget<engine::Panel>(e, "Cover", &canvas->gameObject(), {0.5f, 0.5f, 0},
                                           {0, 150, 0}, {400, 100, 0});

    auto items = render::LayoutWidgets(e, 1280, 720);
    // Play is centred at (640, 360 - 40), so this point hits the label on top of it, and the
    // result must still name the button.
    auto onPlay = render::HitTest(items, 640, 320);
    EXPECT_TRUE(onPlay.hit);
    EXPECT_EQ(onPlay.button.get(), play);
    auto onQuit = render::HitTest(items, 640, 510);
    EXPECT_TRUE(onQuit.hit);
    // Cover was added after Quit and shares its centre, so it takes the press: something is hit,
    // but no button.
    EXPECT_EQ(onQuit.button.get(), nullptr);
    EXPECT_FALSE(render::HitTest(items, 20, 20).hit);

    // a frame nothing shows only groups its children: presses go through to the button beneath
    cover->color = {0, 0, 0, 0};
    items = render::LayoutWidgets(e, 1280, 720);
    EXPECT_EQ(render::HitTest(items, 640, 510).button.get(), quit);
    // Made visible again, so that the next check depends on the panel being inactive and not on
    // its colour.
    cover->color = {0, 0, 0, 0.5f};

    cover->gameObject().SetActive(false);
    items = render::LayoutWidgets(e, 1280, 720);
    EXPECT_EQ(render::HitTest(items, 640, 510).button.get(), quit);
    // Hidden after the layout was made: the press no longer reaches it.
    quit->gameObject().SetActive(false);
    // The list still holds the button, so HitTest has to look at the widget's present state as
    // well.
    EXPECT_FALSE(render::HitTest(items, 640, 510).hit);
}

// Takes drags, as the showroom's drag area does: a component beside the panel.
class DragProbe : public engine::Component, public engine::DragHandler {
public:
    void OnDrag(const engine::PointerData&) override {}
};

// A transparent full-screen panel that carries a drag receiver takes the pointer where no button
// lies over it (the showroom's drag area); one that carries nothing still lets presses through.
// The point a pointer can reach it at keeps off the buttons drawn over it.
TEST(UiLayout, ATransparentDragAreaTakesThePointerButNotOverItsButtons) {
    engine::Engine e;
    auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
    auto* area = AddWidget<engine::Panel>(e, "DragArea", &canvas->gameObject(), {0.5f, 0.5f, 0}, {},
                                          {1280, 720, 0});
    area->color = {0, 0, 0, 0};
    auto* drag = area->gameObject().AddComponent<DragProbe>();
    auto* left = AddWidget<engine::Button>(e, "Left", &canvas->gameObject(), {0, 0.5f, 0}, {80, 0, 0},
                                           {120, 120, 0});
    // A big button over the middle: the pointer must come down beside it.
    AddWidget<engine::Button>(e, "Middle", &canvas->gameObject(), {0.5f, 0.5f, 0}, {}, {400, 300, 0});

    auto items = render::LayoutWidgets(e, 1280, 720);
    auto onArea = render::HitTest(items, 300, 100);
    EXPECT_TRUE(onArea.hit);
    EXPECT_EQ(onArea.drag.get(), drag);
    ExpectRect(onArea.area, 0, 0, 1280, 720);
    EXPECT_EQ(render::HitTest(items, 80, 360).button.get(), left);
    EXPECT_EQ(render::HitTest(items, 80, 360).drag.get(), nullptr);
    float x = 0, y = 0;
    ASSERT_TRUE(render::ReachablePoint(items, *area, x, y));
    EXPECT_EQ(render::HitTest(items, x, y).drag.get(), drag) << x << ", " << y;

    // Without its receiver the transparent panel is a frame again: nothing there takes the pointer.
    drag->SetEnabled(false);
    items = render::LayoutWidgets(e, 1280, 720);
    EXPECT_FALSE(render::HitTest(items, 300, 100).hit);
    EXPECT_FALSE(render::ReachablePoint(items, *area, x, y));
}

// The save notice runs along the bottom edge, beside the corner banners there and above any other.
TEST(UiLayout, TheSaveNoticeKeepsOffTheBannersAlongTheBottom) {
    using render::AdPosition;
    struct Banner {
        AdPosition position;
        float width, height;
    };
    // Notice and banners scale with the canvas but are placed against the window's edges. At 960 x
    // 540 the scale is 0.75: the notice is 28 * 0.75 = 21 high and a 50 high banner takes 37.5, so
    // the notice starts at 540 - 37.5 - 21 = 481.5. In the last case the corners take 450 each and
    // leave only 60 between them, so the notice moves above the taller one, to 540 - 75 - 21 =
    // 444.
    struct Case {
        const char* name;
        float width, height;  // the window
        std::vector<Banner> banners;
        Rect notice;
    } cases[] = {
        {"none", 1280, 720, {}, {0, 692, 1280, 28}},
        {"top banners only", 1920, 1080,
         {{AdPosition::TopLeft, 320, 50}, {AdPosition::TopRight, 320, 50}},
         {0, 1038, 1920, 42}},
        {"the ad break's rectangle", 1280, 720, {{AdPosition::BottomLeft, 300, 250}},
         {300, 692, 980, 28}},
        {"both bottom corners", 2560, 720,
         {{AdPosition::BottomLeft, 300, 250}, {AdPosition::BottomRight, 320, 50}},
         {300, 692, 1940, 28}},
        {"a full-width banner", 960, 540, {{AdPosition::Bottom, 0, 50}}, {0, 481.5f, 960, 21}},
        {"corners too wide to sit between", 960, 540,
         {{AdPosition::BottomLeft, 600, 100}, {AdPosition::BottomRight, 600, 50}},
         {0, 444, 960, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render::AdOverlay overlay;
        for (const Banner& b : c.banners) {
            render::AdBanner banner;
            banner.position = b.position;
            banner.width = b.width;
            banner.height = b.height;
            overlay.banners.push_back(banner);
        }
        auto layout = render::LayoutAdOverlay(overlay, c.width, c.height);
        ExpectRect(layout.notice, c.notice.x, c.notice.y, c.notice.w, c.notice.h);
        // The comparisons are strict, so a notice that starts exactly where a banner ends, as at x
        // 300, does not count as overlapping.
        for (const Rect& b : layout.banners) {
            bool overlap = layout.notice.x < b.x + b.w && b.x < layout.notice.x + layout.notice.w &&
                           layout.notice.y < b.y + b.h && b.y < layout.notice.y + layout.notice.h;
            EXPECT_FALSE(overlap);
        }
    }
}

}  // namespace

namespace {

// Only an opaque panel over the whole window hides what is under it (the world included).
TEST(UiLayout, AnOpaqueFullWindowPanelHidesWhatIsUnderIt) {
    struct Case {
        const char* name;
        float alpha;
        Vec3 size;
        bool underButton;  // put in a button that is not interactable, so drawn dimmed
        bool hides;
    } cases[] = {
        {"opaque, the whole canvas", 1, {1280, 720, 0}, false, true},
        {"see-through", 0.92f, {1280, 720, 0}, false, false},
        {"a card", 1, {600, 400, 0}, false, false},
        {"dimmed", 1, {1280, 720, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine e;
        auto* canvas = e.CreateObject("Canvas")->AddComponent<engine::Canvas>();
        AddWidget<engine::Panel>(e, "Under", &canvas->gameObject(), {0.5f, 0.5f, 0}, {}, {200, 100, 0});
        engine::GameObject* parent = &canvas->gameObject();
        if (c.underButton) {
            auto* b = AddWidget<engine::Button>(e, "Button", parent, {0.5f, 0.5f, 0}, {}, {1280, 720, 0});
            b->color.a = 0;
            b->interactable = false;
            parent = &b->gameObject();
        }
        auto* cover = AddWidget<engine::Panel>(e, "Cover", parent, {0.5f, 0.5f, 0}, {}, c.size);
        cover->color = {0.1f, 0.1f, 0.2f, c.alpha};
        AddWidget<engine::Text>(e, "Title", &cover->gameObject(), {0.5f, 0.5f, 0}, {}, {400, 80, 0});
        // A window wider than the canvas: the panel bleeds to its edges.
        auto items = render::LayoutWidgets(e, 2560, 1080);
        int covering = render::LastCoveringItem(items, 2560, 1080);
        if (!c.hides) {
            EXPECT_EQ(covering, -1);
            continue;
        }
        ASSERT_GE(covering, 0);
        EXPECT_EQ(items[static_cast<size_t>(covering)].widget.get(), cover);
        EXPECT_EQ(items.back().widget->gameObject().name, "Title") << "what is over the panel is drawn";
    }
}

}  // namespace
