/*
 * Boots real scenes, opens their panels by path and compares the rectangles that the layout
 * functions return, so that controls, labels, banners and the save notice stay off one another and
 * texts fit their boxes. ScreenLayout holds the game and the shared checks; PhoneLayout adds
 * safe-area insets and thumb sizes, and LanguageLayout adds fonts and translations. A test boots a
 * scene, sets which objects are active, then gives a helper the root paths to measure, and the
 * helper lays the scene out afresh for its window sizes. The steering scheme and the safe area
 * outlive a single test, so the fixtures put them back. The language checks switch the game's
 * strings and return to English when they finish.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/components.h"
#include "core/strings.h"
#include "game/gameplay/hud.h"
#include "game/gameplay/level_components.h"
#include "game/gamestate/medals.h"
#include "game/garage/shop.h"
#include "servers/render/layout.h"
#include "servers/render/ui.h"
#include "servers/sdk/ad_types.h"
#include "world/vehicle/settings.h"

namespace {

using render::Rect;

// The comparisons are strict, so rectangles that merely share an edge do not overlap: with a at x
// 0 and 10 wide, and b at x 10, the test 10 < 0 + 10 is false. Both axes have to cross, so two
// boxes side by side in one row pass.
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The casts drop fractions, so a failure message can show two rectangles that seem to touch
// although they overlap by part of a pixel: an x of 99.6 prints as 99.
std::string Describe(const Rect& r) {
    std::string s = "(";
    s.append(std::to_string(static_cast<int>(r.x))).append(", ").append(std::to_string(static_cast<int>(r.y)));
    s.append(", ").append(std::to_string(static_cast<int>(r.w))).append("x");
    return s.append(std::to_string(static_cast<int>(r.h))).append(")");
}

// The banner positions the scenes show: the top-left and top-right standard banners, and the
// bottom-left rectangle of the advertisement breaks, at the sizes the advertising service gives.
render::AdOverlay SceneBanners() {
    render::AdOverlay o;
    auto add = [&](render::AdPosition p, sdk::AdSize s) {
        render::AdBanner b;
        b.position = p;
        b.width = static_cast<float>(s.width);
        b.height = static_cast<float>(s.height);
        o.banners.push_back(b);
    };
    add(render::AdPosition::TopLeft, sdk::AdSize::Standard());
    add(render::AdPosition::TopRight, sdk::AdSize::Standard());
    // ExpectFitsThePhone drops this rectangle with pop_back, so it has to stay the last banner
    // added here.
    add(render::AdPosition::BottomLeft, sdk::AdSize::MediumRectangle());
    return o;
}

// Window sizes from 960x540 to 2560x1440, wide and narrow shapes among them.
std::vector<std::pair<int, int>> WindowSizes() {
    std::vector<std::pair<int, int>> sizes;
    // Widths and heights are crossed, 7 x 8 = 56 sizes, so the list also holds extreme shapes:
    // 960x1440 is taller than wide, and 2560x540 is more than four times as wide as high.
    for (int w : {960, 1024, 1280, 1366, 1600, 1920, 2560})
        for (int h : {540, 600, 720, 768, 900, 1080, 1200, 1440}) sizes.push_back({w, h});
    return sizes;
}

// A path matches when it is a root itself or goes on below it. The slash added to the root keeps
// /Canvas/Pause from taking in /Canvas/PausePanel, which merely begins with the same letters. A
// root that the scene does not have matches nothing and raises no error here.
bool Under(const engine::GameObject& o, const std::vector<std::string>& roots) {
    std::string path = o.Path();
    for (auto& r : roots)
        if (path == r || path.rfind(r + "/", 0) == 0) return true;
    return false;
}

// What the player presses, drags or types into.
bool Pressed(const engine::Widget& w) {
    // A pointer dynamic_cast gives null for any other type, so one hit in the chain is enough. A
    // new kind of pressable widget has to be added here, or ExpectLabelOffTheButtons passes over
    // it; the phone checks ask render::IsThumbControl instead.
    return dynamic_cast<const engine::Button*>(&w) || dynamic_cast<const engine::InputField*>(&w) ||
           dynamic_cast<const engine::Scrollbar*>(&w) || dynamic_cast<const engine::Slider*>(&w) ||
           dynamic_cast<const engine::PointerHoldHandler*>(&w);
}

// Base of the other two fixtures. The checks use EXPECT rather than ASSERT for the overlaps, so
// one run lists all the places that collide, with the window size, path and rectangle of each.
class ScreenLayout : public ::testing::Test {
protected:
    // The new game takes the place of the one before, so what a test showed in an earlier scene
    // does not carry over to the next. A boot that fails reports the game's own error and returns
    // before the frame is run.
    void Boot(const std::string& scene) {
        app::GameOptions o;
        o.memoryStore = true;
        game = std::make_unique<app::Game>(o);
        ASSERT_TRUE(game->Boot(scene)) << game->error();
        e().RunFrame();
    }
    // VehicleSettings is a single shared instance, and some tests leave the last steering scheme
    // in it. Without the reset the next test in the same process would start with that scheme.
    void TearDown() override { vehicle::VehicleSettings::Instance().Reset(); }
    engine::Engine& e() { return game->engine(); }
    // A path that finds nothing fails with the path as its message and returns before the pointer
    // is used. Objects that exist in just one of the scenes are therefore looked up with Find
    // first, and Show is called when they are there.
    void Show(const std::string& path, bool shown = true) {
        engine::GameObject* o = e().Find(path);
        ASSERT_TRUE(o) << path;
        o->SetActive(shown);
    }

    // Every drawn widget under `roots` (full-screen containers aside) stays off every banner.
    void ExpectClearOfBanners(const std::vector<std::string>& roots, const std::string& what) {
        render::AdOverlay banners = SceneBanners();
        int checked = 0;
        for (auto [w, h] : WindowSizes()) {
            float fw = static_cast<float>(w), fh = static_cast<float>(h);
            Rect canvas = render::FitReferenceCanvas(fw, fh).rect;
            // Banners and widgets are laid out for the same window size, which puts their
            // rectangles in the same pixel space and makes them comparable.
            render::OverlayLayout ads = render::LayoutAdOverlay(banners, fw, fh);
            for (const render::UiItem& item : render::LayoutWidgets(e(), fw, fh)) {
                engine::Widget* widget = item.widget.get();
                if (!widget || !Under(widget->gameObject(), roots)) continue;
                // An item is skipped as a full-screen container only when both sides reach the
                // canvas, less one pixel for rounding. On a canvas of 1280x720 an item of 1279x719
                // is skipped, while a bar of 1280x100 is still checked.
                if (item.rect.w >= canvas.w - 1 && item.rect.h >= canvas.h - 1) continue;
                ++checked;
                for (const Rect& b : ads.banners)
                    EXPECT_FALSE(Overlap(item.rect, b))
                        << what << " at " << w << "x" << h << ": " << widget->gameObject().Path() << " "
                        << Describe(item.rect) << " lies under the banner " << Describe(b);
            }
        }
        // A mistyped root would match no widget and every overlap check would pass without having
        // run, so the count over all sizes must be above zero.
        EXPECT_GT(checked, 0) << what << ": nothing was laid out";
    }

    // While driving, the driving screen's pieces and the controls stay off each other too (a
    // label over its own button aside).
    void ExpectNoOverlapWhileDriving(const std::vector<std::string>& roots, const std::string& what) {
        // One window size is used here, unlike the banner check. The items are gathered first
        // because the loop further down compares them with one another, not with a fixed
        // rectangle.
        Rect canvas = render::FitReferenceCanvas(1280, 720).rect;
        std::vector<render::UiItem> items;
        for (const render::UiItem& item : render::LayoutWidgets(e(), 1280, 720)) {
            engine::Widget* w = item.widget.get();
            if (!w || !Under(w->gameObject(), roots)) continue;
            if (item.rect.w >= canvas.w - 1 && item.rect.h >= canvas.h - 1) continue;
            items.push_back(item);
        }
        // Walks up from inner to the top and starts with inner itself, so two widgets on one and
        // the same object also count as nested.
        auto within = [](const engine::GameObject& inner, const engine::GameObject& outer) {
            for (const engine::GameObject* o = &inner; o; o = o->parent())
                if (o == &outer) return true;
            return false;
        };
        // Starting j at i + 1 visits each pair once and never compares an item with itself: 4
        // items give 6 pairs. Pairs in which one object lies inside the other, in either
        // direction, are left out because a button's label is meant to cover the button.
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t j = i + 1; j < items.size(); ++j) {
                const engine::GameObject& a = items[i].widget->gameObject();
                const engine::GameObject& b = items[j].widget->gameObject();
                if (within(a, b) || within(b, a)) continue;
                EXPECT_FALSE(Overlap(items[i].rect, items[j].rect))
                    << what << ": " << a.Path() << " " << Describe(items[i].rect) << " overlaps "
                    << b.Path() << " " << Describe(items[j].rect);
            }
    }

    // Nothing drawn under `roots` (full-screen containers aside) lies under the strip that says
    // progress cannot be saved.
    void ExpectClearOfNotice(const std::vector<std::string>& roots, const std::string& what) {
        render::AdOverlay none;
        int checked = 0;
        for (auto [w, h] : WindowSizes()) {
            float fw = static_cast<float>(w), fh = static_cast<float>(h);
            Rect canvas = render::FitReferenceCanvas(fw, fh).rect;
            // The strip is part of the overlay's layout even when the overlay holds no banner, so
            // an empty one is enough to get its place. The two size checks below matter because a
            // strip without width or height could pass the overlap checks without covering
            // anything.
            Rect strip = render::LayoutAdOverlay(none, fw, fh).notice;
            EXPECT_GT(strip.w, 0);
            EXPECT_GT(strip.h, 0);
            for (const render::UiItem& item : render::LayoutWidgets(e(), fw, fh)) {
                engine::Widget* widget = item.widget.get();
                if (!widget || !Under(widget->gameObject(), roots)) continue;
                if (item.rect.w >= canvas.w - 1 && item.rect.h >= canvas.h - 1) continue;
                ++checked;
                EXPECT_FALSE(Overlap(item.rect, strip))
                    << what << " at " << w << "x" << h << ": " << widget->gameObject().Path() << " "
                    << Describe(item.rect) << " lies under the save notice " << Describe(strip);
            }
        }
        EXPECT_GT(checked, 0) << what << ": nothing was laid out";
    }

    // The ad break's "Advertisement" label covers no button shown with it, at every window size.
    void ExpectLabelOffTheButtons(const std::string& labelPath, const std::string& what) {
        for (auto [w, h] : WindowSizes()) {
            // The layout is kept in a variable because it is read twice: once to find the label
            // and once to compare it with the controls. The second pass covers the whole screen
            // instead of a list of roots, and it makes no exception for full-screen items.
            auto items = render::LayoutWidgets(e(), static_cast<float>(w), static_cast<float>(h));
            Rect label;
            bool found = false;
            // The loop does not stop at the first match, so when the label's object carries
            // several widgets, the rectangle of the last one laid out is used.
            for (auto& item : items)
                if (item.widget && item.widget->gameObject().Path() == labelPath)
                    label = item.rect, found = true;
            ASSERT_TRUE(found) << what << ": no " << labelPath;
            for (auto& item : items) {
                engine::Widget* c = item.widget.get();
                if (!c || !Pressed(*c)) continue;
                EXPECT_FALSE(Overlap(label, item.rect))
                    << what << " " << w << "x" << h << ": the label covers " << c->gameObject().Path()
                    << " " << Describe(item.rect);
            }
        }
    }

    std::unique_ptr<app::Game> game;
};

// For each of the 2 scenes and 3 steering schemes the banner check covers 56 window sizes, 336
// layouts in all. The two path lists differ on purpose of the check: roots is held against the
// banners, while driving names the pieces that are on screen together and must also stay off each
// other, so gameplay leaves its on-foot controls and enter button out of it.
TEST_F(ScreenLayout, TheDrivingScreensKeepClearOfTheBannersAndEachOther) {
    struct Scene {
        const char* name;
        std::vector<std::string> roots, driving;
    } scenes[] = {
        {"gameplay",
         {"/Canvas/Hud", "/Canvas/DrivingControls", "/Canvas/OnFootControls", "/Canvas/EnterButton"},
         {"/Canvas/Hud", "/Canvas/DrivingControls"}},
        {"stuntgameplay",
         {"/Canvas/Hud", "/Canvas/Pause", "/Canvas/DrivingControls"},
         {"/Canvas/Hud", "/Canvas/Pause", "/Canvas/DrivingControls"}},
    };
    const vehicle::MobileController schemes[] = {vehicle::MobileController::TouchScreen,
                                                 vehicle::MobileController::Gyro,
                                                 vehicle::MobileController::SteeringWheel};
    for (const Scene& s : scenes) {
        Boot(s.name);
        // These readouts are activated by hand so that the layout is measured with all of them up
        // at once, whatever state the scene starts in.
        for (const char* hidden : {"/Canvas/Hud/Speed", "/Canvas/Hud/Target", "/Canvas/Hud/Arrow"})
            Show(hidden);
        Show("/Canvas/DrivingControls");
        if (e().Find("/Canvas/EnterButton")) Show("/Canvas/EnterButton");
        for (auto scheme : schemes) {
            // The scheme has to be set before Update runs, and Update before the measuring.
            // Calling Update on the DrivingControls components alone applies the scheme without
            // running a whole frame, so the other components get no chance to change what was
            // shown above.
            vehicle::VehicleSettings::Instance().mobileController = scheme;
            for (auto* c : e().FindAll<engine::Component>())
                if (c->TypeName() == std::string("DrivingControls")) c->Update();
            std::string what = std::string(s.name) + " scheme " + std::to_string(static_cast<int>(scheme));
            ExpectClearOfBanners(s.roots, what);
            ExpectNoOverlapWhileDriving(s.driving, what);
        }
    }
}

// The screens of the main menu, each as a player meets it: its panel open (the menu's own panel
// closed), its pop-ups and messages up, the coin counter over it. Any of them can be open when the
// menu's ad break comes up, with the bottom-left rectangle.
struct MenuScreen {
    // The panel is a name directly under /Canvas, and the pop-ups are names directly under that
    // panel; the tests put the full paths together from the two.
    const char* panel;
    std::vector<std::string> popups;
};
// The pop-up names carry meaning: EveryMenuScreenFitsThumbsOnAPhone skips those that begin with
// "No" as mere messages, so of the three under CarSelection it measures VideoOffer alone. A new
// pop-up with controls needs a name that does not begin that way. Panel names such as NoInternet
// are not affected by this.
const MenuScreen kMenuScreens[] = {
    {"MainMenuPanel", {}},
    {"CarSelection", {"VideoOffer", "NoCoins", "NoVideo"}},
    {"Customization", {}},
    {"PaintShop", {"BuyAsk", "BuyAd", "NoCoins", "NoVideo"}},
    {"WheelShop", {"BuyAsk", "BuyAd", "NoCoins", "NoVideo"}},
    {"SpoilerShop", {"NoCoins"}},
    {"TextShop", {}},
    {"ModeSelection", {}},
    {"CheckpointLevels", {}},
    {"StuntLevels", {}},
    {"ParkingLevels", {}},
    {"SettingsPanel", {}},
    {"QuitPanel", {}},
    {"NoInternet", {}},
    {"LoadingPanel", {}},
};

// The scene is booted once for all the screens, so each round has to close what it opened;
// otherwise a panel or pop-up left active would be laid out with the next screen. That matters
// most for the label check, which looks at every pressable widget on screen and not just at those
// under the panel.
TEST_F(ScreenLayout, TheMenuScreensKeepClearOfTheBannersTheLabelAndTheNotice) {
    Boot("mainmenu");
    for (const MenuScreen& s : kMenuScreens) {
        std::string panel = std::string("/Canvas/") + s.panel;
        // The menu's own panel is open in the first round only. For any other screen the
        // comparison gives false and the panel is closed before the one under test is opened.
        Show("/Canvas/MainMenuPanel", panel == "/Canvas/MainMenuPanel");
        Show(panel);
        for (const std::string& p : s.popups) Show(panel + "/" + p);
        ExpectClearOfBanners({panel, "/Canvas/CoinDisplay"}, s.panel);
        ExpectClearOfNotice({panel, "/Canvas/CoinDisplay"}, s.panel);
        // The ad panel comes up after the banner and notice checks, with the pop-ups still open,
        // so the label is held against their buttons as well.
        Show("/Canvas/AdsPanel");
        ExpectLabelOffTheButtons("/Canvas/AdsPanel/Notice", s.panel);
        Show("/Canvas/AdsPanel", false);
        for (const std::string& p : s.popups) Show(panel + "/" + p, false);
        Show(panel, false);
    }
}

// The driving and on-foot screens, and the panels over them, leave the save notice's strip free.
TEST_F(ScreenLayout, TheGameplayScreensLeaveTheNoticeFree) {
    const vehicle::MobileController schemes[] = {vehicle::MobileController::TouchScreen,
                                                 vehicle::MobileController::Gyro,
                                                 vehicle::MobileController::SteeringWheel};
    for (const char* scene : {"gameplay", "stuntgameplay"}) {
        Boot(scene);
        for (const char* hidden : {"/Canvas/Hud/Speed", "/Canvas/Hud/Target", "/Canvas/Hud/Arrow",
                                   "/Canvas/Hud/FlipBack"})
            Show(hidden);
        Show("/Canvas/DrivingControls");
        // The two scenes do not have to share these objects, so each is looked up first; calling
        // Show on a missing path would fail the test.
        for (const char* extra : {"/Canvas/EnterButton", "/Canvas/LockedText"})
            if (e().Find(extra)) Show(extra);
        for (auto scheme : schemes) {
            vehicle::VehicleSettings::Instance().mobileController = scheme;
            for (auto* c : e().FindAll<engine::Component>())
                if (c->TypeName() == std::string("DrivingControls")) c->Update();
            // The root is the whole canvas here, so any active widget under it is checked,
            // including those that the banner test does not name.
            ExpectClearOfNotice({"/Canvas"}, std::string(scene) + " scheme " +
                                                 std::to_string(static_cast<int>(scheme)));
        }
        // The driving controls are put away before the panels are opened, and each panel is then
        // measured alone, with itself as the only root.
        Show("/Canvas/DrivingControls", false);
        for (const char* panel : {"/Canvas/PausePanel", "/Canvas/WinPanel", "/Canvas/FailPanel"}) {
            Show(panel);
            ExpectClearOfNotice({panel}, std::string(scene) + " " + panel);
            Show(panel, false);
        }
    }
}

// The advertisement break's label never covers a control of the screen it comes up over (getting
// into a car may bring a break too).
TEST_F(ScreenLayout, TheAdvertisementLabelStaysOffTheButtons) {
    // The driving controls are tried in the same way as the three panels. In these scenes the
    // label sits under /Canvas/AdPanel, whereas the main menu has it under /Canvas/AdsPanel, so
    // the two paths cannot be swapped.
    for (const char* scene : {"gameplay", "stuntgameplay"}) {
        Boot(scene);
        for (const char* panel : {"/Canvas/PausePanel", "/Canvas/WinPanel", "/Canvas/FailPanel",
                                  "/Canvas/DrivingControls"}) {
            Show(panel);
            Show("/Canvas/AdPanel");
            ExpectLabelOffTheButtons("/Canvas/AdPanel/Notice", std::string(scene) + " " + panel);
            Show("/Canvas/AdPanel", false);
            Show(panel, false);
        }
    }
}

// Phones held sideways, 19.5:9 and 16:9, without and with a notch and a home indicator (the
// safe-area insets a browser reports): every control a thumb uses is thumb-sized and clear of the
// others, the banners and the save notice, and every text is readable and on screen.
struct PhoneShape {
    // Size of the screen in the same units that LayoutWidgets takes as window width and height.
    float w, h;
    render::SafeArea safe;
};
// 844 / 390 is about 2.16, close to 19.5 / 9, and both 693 / 390 and 667 / 375 come to about 1.78,
// which is 16 / 9. The entry with insets has the same size as the first, so a failure in it alone
// points to the safe area.
const PhoneShape kPhones[] = {
    {844, 390, {}},
    {693, 390, {}},
    {844, 390, {0, 47, 21, 47}},
    {667, 375, {0, 0, 0, 0}},
};

class PhoneLayout : public ScreenLayout {
protected:
    // The insets are kept by the renderer and not by the fixture, so they would reach later tests
    // in the same process. The base TearDown has to be called as well, since it resets the
    // steering scheme.
    void TearDown() override {
        render::SetSafeArea({});
        ScreenLayout::TearDown();
    }

    // Runs one set of rules for each phone. Visible texts must be readable and inside the safe
    // area; thumb controls must also be large enough and clear of the banners, the notice and each
    // other. Other widgets, such as pictures and panels, may reach past the safe area and are
    // passed over.
    void ExpectFitsThePhone(const std::vector<std::string>& roots, const std::string& what) {
        // The top corners' banners stay up while playing; the break's rectangle comes with the
        // break's own panel, which takes every tap while it is up.
        render::AdOverlay banners = SceneBanners();
        banners.banners.pop_back();
        for (const PhoneShape& phone : kPhones) {
            // The insets are set before anything is laid out, because the layout calls below take
            // only the width and height as arguments.
            render::SetSafeArea(phone.safe);
            std::string at = what + " at " + std::to_string(static_cast<int>(phone.w)) + "x" +
                             std::to_string(static_cast<int>(phone.h)) +
                             (phone.safe.right > 0 ? " with a notch" : "");
            // What remains of the screen once the insets are taken off: with 47 on the left, 47 on
            // the right and 21 below, a screen of 844x390 leaves 750x369.
            Rect safe{phone.safe.left, phone.safe.top, phone.w - phone.safe.left - phone.safe.right,
                      phone.h - phone.safe.top - phone.safe.bottom};
            render::OverlayLayout ads = render::LayoutAdOverlay(banners, phone.w, phone.h);
            render::AdOverlay none;
            Rect notice = render::LayoutAdOverlay(none, phone.w, phone.h).notice;
            std::vector<render::UiItem> controls;
            int texts = 0;
            for (const render::UiItem& item : render::LayoutWidgets(e(), phone.w, phone.h)) {
                engine::Widget* w = item.widget.get();
                if (!w || !Under(w->gameObject(), roots)) continue;
                const std::string path = w->gameObject().Path();
                auto* text = dynamic_cast<engine::Text*>(w);
                if (text && !text->text.empty()) {
                    ++texts;
                    EXPECT_GE(item.textPixels, render::kPhoneTextPixels) << at << ": " << path;
                }
                // From here on an item is a thumb control, a text with something in it, or both.
                // An empty text has nothing to read, so its box does not matter.
                if (!render::IsThumbControl(*w) && !(text && !text->text.empty())) continue;
                const Rect& r = item.rect;
                // a level list scrolls its buttons through its viewport
                const bool scrolls = path.find("/Viewport/") != std::string::npos;
                // Half a pixel is allowed on each side for rounding. Buttons in a scrolled list
                // are excused from this bound because some of them lie beyond the viewport until
                // the player scrolls, but the size, banner and notice checks below still apply to
                // them.
                EXPECT_TRUE(scrolls || (r.x >= safe.x - 0.5f && r.y >= safe.y - 0.5f && r.x + r.w <= safe.x + safe.w + 0.5f &&
                                        r.y + r.h <= safe.y + safe.h + 0.5f))
                    << at << ": " << path << " " << Describe(r) << " leaves the safe area " << Describe(safe);
                // A text that is no control is finished here. The remaining rules are about
                // touching, and a plain text does not go into the list of controls either.
                if (!render::IsThumbControl(*w)) continue;
                // The shorter side decides, so a control of 200x30 is judged by its 30. The small
                // allowance absorbs float rounding for controls that are exactly at the limit.
                EXPECT_GE(std::min(r.w, r.h), render::kPhoneControlPoints - 0.01f) << at << ": " << path << " " << Describe(r);
                for (const Rect& b : ads.banners)
                    EXPECT_FALSE(Overlap(r, b)) << at << ": " << path << " " << Describe(r) << " lies under a banner";
                EXPECT_FALSE(Overlap(r, notice)) << at << ": " << path << " " << Describe(r) << " lies under the notice";
                controls.push_back(item);
            }
            // Counted anew for each phone, so roots that match nothing are noticed for the very
            // shape where it happens.
            EXPECT_GT(controls.size() + static_cast<size_t>(texts), 0u) << at << ": nothing laid out";
            auto within = [](const engine::GameObject& inner, const engine::GameObject& outer) {
                for (const engine::GameObject* o = &inner; o; o = o->parent())
                    if (o == &outer) return true;
                return false;
            };
            // Only thumb controls are compared here, so a label over its button does not enter
            // into it. Nested controls are still left out, since one that sits inside another
            // covers it by design.
            for (size_t i = 0; i < controls.size(); ++i)
                for (size_t j = i + 1; j < controls.size(); ++j) {
                    const engine::GameObject& a = controls[i].widget->gameObject();
                    const engine::GameObject& b = controls[j].widget->gameObject();
                    if (within(a, b) || within(b, a)) continue;
                    EXPECT_FALSE(Overlap(controls[i].rect, controls[j].rect))
                        << at << ": " << a.Path() << " " << Describe(controls[i].rect) << " overlaps " << b.Path()
                        << " " << Describe(controls[j].rect);
                }
        }
        render::SetSafeArea({});
    }
};

// Screens are opened one at a time as in the banner test, but the pop-ups are taken singly, each
// as its own root. The screen behind stays active and is laid out too; its controls are filtered
// out by path and not compared with those of the pop-up.
TEST_F(PhoneLayout, EveryMenuScreenFitsThumbsOnAPhone) {
    Boot("mainmenu");
    for (const MenuScreen& s : kMenuScreens) {
        std::string panel = std::string("/Canvas/") + s.panel;
        Show("/Canvas/MainMenuPanel", panel == "/Canvas/MainMenuPanel");
        Show(panel);
        if (panel == "/Canvas/CarSelection") {
            // an owned car offers CUSTOMIZE where a car for sale has its price and video
            Show(panel + "/BuyControls", false);
            ExpectFitsThePhone({panel, "/Canvas/CoinDisplay"}, "CarSelection, an owned car");
            Show(panel + "/BuyControls");
            // After the owned car has been checked, the two groups change places, and the panel
            // stays in the for-sale state for the general check and the pop-up checks that follow.
            // The two groups are not measured together, because they stand in the same place for
            // different cars.
            Show(panel + "/Customize", false);
        }
        ExpectFitsThePhone({panel, "/Canvas/CoinDisplay"}, s.panel);
        // a pop-up over its screen takes the taps: its own controls are checked with each other
        for (const std::string& p : s.popups) {
            if (p.rfind("No", 0) == 0) continue;  // a message, nothing to press
            Show(panel + "/" + p);
            ExpectFitsThePhone({panel + "/" + p}, std::string(s.panel) + "/" + p);
            Show(panel + "/" + p, false);
        }
        Show(panel, false);
    }
}

TEST_F(PhoneLayout, EveryGameplayScreenFitsThumbsOnAPhone) {
    const vehicle::MobileController schemes[] = {vehicle::MobileController::TouchScreen,
                                                 vehicle::MobileController::Gyro,
                                                 vehicle::MobileController::SteeringWheel};
    for (const char* scene : {"gameplay", "stuntgameplay"}) {
        Boot(scene);
        for (const char* hidden : {"/Canvas/Hud/Speed", "/Canvas/Hud/Target", "/Canvas/Hud/Arrow"})
            Show(hidden);
        // Walking and driving show different controls, so the on-foot set is measured with the
        // driving controls hidden and is then put away before the driving set comes up. A scene
        // without on-foot controls goes straight to driving.
        if (e().Find("/Canvas/OnFootControls")) {
            Show("/Canvas/DrivingControls", false);
            Show("/Canvas/OnFootControls");
            Show("/Canvas/EnterButton");
            ExpectFitsThePhone({"/Canvas/Hud", "/Canvas/OnFootControls", "/Canvas/EnterButton"},
                               std::string(scene) + " on foot");
            Show("/Canvas/OnFootControls", false);
            Show("/Canvas/EnterButton", false);
        }
        Show("/Canvas/DrivingControls");
        for (auto scheme : schemes) {
            vehicle::VehicleSettings::Instance().mobileController = scheme;
            for (auto* c : e().FindAll<engine::Component>())
                if (c->TypeName() == std::string("DrivingControls")) c->Update();
            ExpectFitsThePhone({"/Canvas/Hud", "/Canvas/Pause", "/Canvas/DrivingControls"},
                               std::string(scene) + " driving, scheme " + std::to_string(static_cast<int>(scheme)));
        }
        Show("/Canvas/DrivingControls", false);
        for (const char* panel : {"/Canvas/PausePanel", "/Canvas/WinPanel", "/Canvas/FailPanel"}) {
            Show(panel);
            ExpectFitsThePhone({panel}, std::string(scene) + " " + panel);
            Show(panel, false);
        }
    }
}

// The consent form's answers and the advertisement's close control take a thumb too.
TEST(PhoneOverlay, TheFormAndTheCloseControlFitThumbs) {
    // The overlay's layout needs neither a game nor a scene, so this is a plain test without a
    // fixture. For the same reason the safe area is reset by hand at its end.
    render::AdOverlay o;
    o.consent.shown = true;
    for (const PhoneShape& phone : kPhones) {
        render::SetSafeArea(phone.safe);
        render::OverlayLayout l = render::LayoutAdOverlay(o, phone.w, phone.h);
        // The close control's rectangle is part of the layout although no full-screen
        // advertisement is set here, so one overlay serves for all three.
        for (const Rect& r : {l.consentYes, l.consentNo, l.closeControl}) {
            EXPECT_GE(std::min(r.w, r.h), render::kPhoneControlPoints - 0.01f) << Describe(r);
            EXPECT_TRUE(r.x >= phone.safe.left && r.x + r.w <= phone.w - phone.safe.right) << Describe(r);
        }
        EXPECT_FALSE(Overlap(l.consentYes, l.consentNo));
        EXPECT_GE(l.scale * 20, render::kPhoneTextPixels) << "the notice's words";
    }
    render::SetSafeArea({});
}

// ---- the texts in every language ----

// The fonts as the window loads them, with the letters of every language at once.
class LanguageLayout : public ScreenLayout {
protected:
    // Loading the fonts is shared by the whole suite instead of being repeated for each test. The
    // set merges the letters of all languages and drops repeats, so switching language later needs
    // no new fonts. Loading problems are not looked at here; the last test loads the folder again
    // and checks them.
    static void SetUpTestSuite() {
        ImGui::CreateContext();
        engine::Strings strings;
        std::vector<std::string> problems;
        strings.LoadFolder(app::DefaultLangDir(), problems);
        std::set<char32_t> all;
        for (const std::string& code : strings.codes())
            for (char32_t c : strings.Characters(code)) all.insert(c);
        painter_ = new render::UiPainter;
        painter_->LoadFonts("", {all.begin(), all.end()}, strings.glyphRuns());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the texture makes ImGui build the font atlas, which text can be measured with
        // afterwards. The pixels themselves are not used.
        ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    static void TearDownTestSuite() {
        // The painter goes before the ImGui context, since the fonts it loaded belong to that
        // context's atlas.
        delete painter_;
        painter_ = nullptr;
        ImGui::DestroyContext();
    }

    // Does the work of Boot with a filled store. The callback runs as part of booting, so the
    // values are in place before the frame below and before any text is measured; seven digits
    // make the coin texts long.
    void BootWith(const std::string& scene) {
        app::GameOptions o;
        o.memoryStore = true;
        game = std::make_unique<app::Game>(o);
        // A wallet with digits to group, and a level already played, as a long-time player has.
        ASSERT_TRUE(game->Boot(scene, [](engine::Engine& e) {
            e.store().SetInt("coine", 1234567);
            e.store().SetInt("money", 1234567);
        })) << game->error();
        e().RunFrame();
    }

    // Every object under /Canvas shown at once: each text has its own box, so what lies over
    // what does not matter here, and no screen is left out. The shops' notices, empty until the
    // code fills them, hold what it writes.
    void ShowEverything(engine::GameObject& o) {
        // A parent is activated before its children are visited, so by the end no object in the
        // tree is left switched off by itself or by one above it.
        if (!o.activeSelf()) o.SetActive(true);
        // Only empty texts are filled, so a notice that already has words in the scene keeps them.
        // Left empty, these boxes would be skipped by ExpectTextsFit and the notices would go
        // unmeasured.
        if (auto* t = o.GetComponent<engine::Text>(); t && t->text.empty()) {
            if (o.name == "NoCoins") t->text = garage::kNoCoinsNotice;
            if (o.name == "NoVideo") t->text = garage::kNoVideoNotice;
        }
        for (auto& child : o.children()) ShowEverything(*child);
    }

    // Each text shown, in each shipped language, fits its box at the window size, as drawn: no
    // line wider than the box (a button's label keeps a margin to its edges), no word cut, no
    // more lines than the box is tall, at its own size or at most a quarter smaller; English at
    // its own size.
    void ExpectTextsFit(const std::string& what, int width, int height) {
        engine::Strings& strings = game->strings();
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        const float scale = render::FitReferenceCanvas(fw, fh).scale;
        int checked = 0;
        for (const std::string& code : strings.codes()) {
            // The choice applies to all the lookups that follow, so it has to come before
            // Translate. English is chosen again after the loops because the same game may be
            // measured at another window size next.
            ASSERT_TRUE(strings.Choose(code));
            for (const render::UiItem& item : render::LayoutWidgets(e(), fw, fh)) {
                auto* text = dynamic_cast<engine::Text*>(item.widget.get());
                if (!text || text->text.empty()) continue;
                const std::string& shown = strings.Translate(text->text);
                const engine::GameObject* parent = text->gameObject().parent();
                // A text counts as a button's label when its direct parent carries a Button; a
                // button further up does not count. The margin is scaled like the font and taken
                // off both sides: a box 200 wide with a margin of 8 leaves 184 for a line.
                bool label = parent && parent->GetComponent<engine::Button>();
                float margin = label ? render::UiPainter::kLabelMargin * scale : 0;
                float nominal = text->fontSize * scale;
                float fitted = painter_->FitText(shown, nominal, item.rect, margin);
                ++checked;
                // Serves the failure message alone: it lays the text out at the smallest size
                // allowed, so the message can say how many lines and how much width it would still
                // take.
                render::TextBlock block = painter_->LayoutText(
                    shown, nominal * render::UiPainter::kSmallestFit, item.rect.w - 2 * margin);
                EXPECT_GT(fitted, 0) << what << " " << code << " at " << width << "x" << height
                                     << ": " << text->gameObject().Path() << " \"" << shown << "\" "
                                     << Describe(item.rect) << " overflows: " << block.lines.size()
                                     << " lines, " << block.width << " wide at the smallest size";
                if (code == "en") {
                    // The comparison is exact, with no tolerance, so English passes only when
                    // FitText hands back the very size it was given.
                    EXPECT_EQ(fitted, nominal)
                        << text->gameObject().Path() << " shrinks in English";
                }
            }
        }
        ASSERT_TRUE(strings.Choose("en"));
        EXPECT_GT(checked, 0) << what << ": no text was laid out";
    }

    // Created in SetUpTestSuite and shared by the tests of this suite; null before and after.
    static render::UiPainter* painter_;
};

render::UiPainter* LanguageLayout::painter_ = nullptr;

TEST_F(LanguageLayout, EveryScreenFitsItsTextsInEveryLanguage) {
    for (const char* scene : {"start", "mainmenu", "gameplay", "stuntgameplay"}) {
        BootWith(scene);
        // Guards against a language folder that did not load: with few or no codes the fitting
        // loops would have little to check and would still pass.
        ASSERT_GE(game->strings().codes().size(), 9u);
        engine::GameObject* canvas = e().Find("/Canvas");
        ASSERT_TRUE(canvas) << scene;
        ShowEverything(*canvas);
        ExpectTextsFit(scene, 960, 540);
        ExpectTextsFit(scene, 1280, 720);
    }
}

// The advertising overlay's texts (banners of each size, each full-screen format, the consent
// form) fit their boxes in every language too.
TEST_F(LanguageLayout, TheAdvertisingOverlayFitsItsTextsInEveryLanguage) {
    // The start scene is booted for the game's strings; the texts measured here come from the
    // overlay built below and not from the scene's objects.
    BootWith("start");
    render::AdOverlay overlay = SceneBanners();
    render::AdBanner wide;
    wide.position = render::AdPosition::Bottom;
    wide.width = 0;
    overlay.banners.push_back(wide);
    overlay.consent.shown = true;
    overlay.fullscreen.shown = true;
    engine::Strings& strings = game->strings();
    // What the save store, the data folder's check and the browser's page say when progress
    // cannot be saved, each with a reason of the system's.
    const char* notices[] = {
        "Progress cannot be saved right now (database or disk is full); the game keeps trying.",
        "Progress cannot be saved: the save file cannot be created (unable to open database file).",
        "Progress cannot be saved: the save file cannot be read (disk I/O error). It is kept as it "
        "is for the next start.",
        "Progress cannot be saved: the damaged save file cannot be moved aside.",
        "Progress cannot be saved: the data folder cannot be used (Permission denied).",
        "Progress cannot be saved in this browser (storage is full); you can keep playing.",
    };
    // The counter runs on across formats and sizes: 4 formats x 2 sizes make 8 rounds, which take
    // notices 0 to 5 and then 0 and 1 again. All six are thus used, but each at one window size
    // only, the even ones at 960x540 and the odd ones at 1280x720.
    int next = 0;
    for (const char* format : {"interstitial", "rewarded", "rewarded_interstitial", "app_open"}) {
        overlay.fullscreen.format = format;
        for (auto [w, h] : {std::pair{960, 540}, std::pair{1280, 720}}) {
            overlay.notice = notices[next++ % std::size(notices)];
            float fw = static_cast<float>(w), fh = static_cast<float>(h);
            float scale = render::FitReferenceCanvas(fw, fh).scale;
            auto texts = render::UiPainter::OverlayTexts(
                overlay, render::LayoutAdOverlay(overlay, fw, fh), fw, fh, scale);
            // With the three scene banners and the wide one the sum is 4 + 2 + 4 + 1 = 11. A text
            // added to the overlay or dropped from it stops the test here, so this sum has to be
            // changed along with OverlayTexts.
            ASSERT_EQ(texts.size(), overlay.banners.size() + 2 + 4 + 1);
            for (const std::string& code : strings.codes()) {
                ASSERT_TRUE(strings.Choose(code));
                for (const render::OverlayText& t : texts) {
                    // Asked separately from the fit, because a text without an entry could still
                    // fit its box and go unnoticed.
                    EXPECT_TRUE(strings.Covers(t.text)) << "no entry for \"" << t.text << "\"";
                    const std::string& shown = strings.Translate(t.text);
                    float fitted = painter_->FitText(shown, t.pixels, t.box, t.margin);
                    EXPECT_GT(fitted, 0) << code << " at " << w << "x" << h << ": \"" << shown
                                         << "\" " << Describe(t.box) << " overflows";
                    // The save notice's longest English already ran past its strip.
                    if (code == "en" && t.part != render::OverlayText::Part::Notice) {
                        EXPECT_EQ(fitted, t.pixels) << "\"" << shown << "\" shrinks in English";
                    }
                }
            }
        }
    }
    ASSERT_TRUE(strings.Choose("en"));
}

// Every text of the scenes, and those the code makes, has its English entry, every language
// gives all of them and no other, and the fonts hold every letter they use.
TEST_F(LanguageLayout, EveryTextHasItsEntryInEveryLanguageAndEveryLetterItsGlyph) {
    // Samples of texts put together by code, which the walk through the scenes below might not
    // meet. Numbers are built in through the real formatting functions, so a changed format shows
    // up as a text without an entry.
    std::vector<std::string> texts = {SpeedText(88),          DistanceText(1234),
                                      FormatCountdown(75),    garage::PriceLabel(2500),
                                      garage::kNoCoinsNotice, garage::kNoVideoNotice,
                                      "NEW BEST " + medals::FormatTime(41.3f),
                                      "BEST " + medals::FormatTime(75.0f)};
    // The next medal's target on the win panel, for every mode and medal held.
    medals::Targets targets;
    // Any targets will do as long as each mode finds the values it prints. The loops below give 3
    // modes x 3 medals held = 9 texts; gold is not among the medals held, as nothing follows it.
    targets.gold = 41.3f;
    targets.silver = 35.0f;
    targets.angle = 6;
    targets.offset = 0.5f;
    for (medals::Mode mode : {medals::Mode::Checkpoint, medals::Mode::Parking, medals::Mode::Stunt})
        for (medals::Medal held : {medals::Medal::None, medals::Medal::Bronze, medals::Medal::Silver})
            texts.push_back(medals::NextTarget(mode, targets, held));
    for (medals::Medal m : {medals::Medal::Gold, medals::Medal::Silver, medals::Medal::Bronze})
        texts.push_back(std::string(medals::Name(m)) + "  +1000 coins");
    for (const char* scene : {"start", "mainmenu", "gameplay", "stuntgameplay"}) {
        BootWith(scene);
        ShowEverything(*e().Find("/Canvas"));
        for (auto* t : e().FindAll<engine::Text>(true)) {
            // The text is copied into the list when it is kept, because the next BootWith replaces
            // the game that owns it.
            const std::string& v = t->text;
            bool letters = false;
            // Digits count here as well as letters, and bytes from 0x80 up stand for the non-ASCII
            // letters of UTF-8. A text such as "-" is therefore left out, while "x2" must have an
            // entry. The bytes are read as unsigned because isalnum is undefined for negative
            // values.
            for (unsigned char c : v) letters = letters || std::isalnum(c) || c >= 0x80;
            // The language row names each language in its own words, whatever is chosen.
            if (letters && t->gameObject().Path() != "/Canvas/SettingsPanel/LanguageGroup/Value")
                texts.push_back(v);
        }
    }
    const engine::Strings& strings = game->strings();
    for (const std::string& text : texts)
        EXPECT_TRUE(strings.Covers(text))
            << "no entry for \"" << text
            << "\": add it to lang/en.json and every other language file (README, Languages)";

    std::vector<std::string> problems;
    // A second set is read straight from the folder, so the loading problems can be inspected and
    // the files compared without the game in between.
    engine::Strings files;
    files.LoadFolder(app::DefaultLangDir(), problems);
    // The message is put together only when the check fails, and then the list has a first element
    // to show.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The nine languages the game ships, English first; a translator's new one joins them.
    const std::vector<std::string> shipped = {"en", "de",    "es", "fr", "hi",
                                              "id", "pt-BR", "ru", "tr"};
    // These are fatal checks because the lines after them call front() and follow the pointer to
    // English, which an empty folder could not provide.
    ASSERT_FALSE(files.codes().empty());
    EXPECT_EQ(files.codes().front(), "en");
    for (const std::string& code : shipped)
        EXPECT_TRUE(files.Find(code)) << code << " is not shipped";
    const engine::Language* english = files.Find("en");
    ASSERT_TRUE(english);
    // Keys are compared in both directions, which makes each language's set of keys equal to the
    // English one: the first loop finds missing entries, the second finds leftovers and empty
    // translations.
    for (const std::string& code : files.codes()) {
        const engine::Language* lang = files.Find(code);
        for (const auto& [key, value] : english->texts)
            EXPECT_TRUE(lang->texts.count(key)) << code << " lacks \"" << key << "\"";
        for (const auto& [key, value] : lang->texts) {
            EXPECT_TRUE(english->texts.count(key))
                << code << " has \"" << key << "\", which English lacks";
            EXPECT_FALSE(value.empty()) << code << " \"" << key << "\"";
        }
        // The painter was loaded with the letters of all languages, so a missing glyph here means
        // that the fonts do not have that letter, and it is reported by its code point in
        // hexadecimal.
        for (char32_t c : files.Characters(code))
            EXPECT_TRUE(painter_->HasGlyph(c))
                << code << ": no glyph for U+" << std::hex << static_cast<unsigned>(c);
    }
}

}  // namespace
