/*
 * Checks how the advertisement manager creates, reuses, refuses and hides banners, and when low
 * memory turns advertisements off. The fixture tests drive the manager directly: a show puts a
 * view into its slot at once, the load completes only as time is run, and the result is read from
 * the slot's flags and from the ad service. Banners share one rotation counter, so the order of
 * shows decides which identifier each one gets. The last two tests instead write a scenario as
 * text, run it through the whole game and judge it by its exit code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/services/ads_access.h"
#include "services_fixture.h"

namespace {

using sdk::TestAdUnits;
using servicestest::AdsFixture;

constexpr double kFrameSeconds = servicestest::kFrame;

using Banners = AdsFixture;

// The first manager is the one for the run: it survives scene loads, and a later one removes
// its own object. Its memory threshold is 2048 MB whatever the scene set.
TEST_F(AdsFixture, TheFirstManagerStaysAndALaterOneRemovesItself) {
    EXPECT_TRUE(managerObject->persistent());
    EXPECT_EQ(manager->minRamSize, 2048);
    engine::GameObject* second = engine->CreateObject("AdsManager2");
    // Held inactive until its field is set, so the second manager already carries its scene value
    // when activation wakes it.
    second->SetActive(false);
    second->AddComponent<AdsManager>()->minRamSize = 8192;
    second->SetActive(true);
    // The lookup comes after a frame has run, by which time the second object is gone.
    Wait(kFrameSeconds);
    EXPECT_EQ(engine->Find("/AdsManager2"), nullptr);
    EXPECT_EQ(AdsManager::instance.get(), manager);
    // Starting the advertisements ends in the main menu scene, so the checks after it compare the
    // same manager and object across a real scene change.
    StartAds();
    EXPECT_EQ(engine->activeScene(), "mainmenu");
    EXPECT_EQ(AdsManager::instance.get(), manager);
    EXPECT_EQ(engine->Find("/AdsManager"), managerObject);
}

// Empty configuration is filled from the service's published test units, and nothing else.
TEST_F(Banners, MissingIdentifiersAreFilledWithTestUnits) {
    manager->admobBannerIds = {"", "", "pub-1/b"};
    manager->admobInterstitialIds = {"pub-1/i0", "", "pub-1/i2", ""};
    manager->admobRewardedInterstitialID = "";
    manager->admobRewardedVideoID = "pub-1/video";
    manager->appOpenAdID = "";
    manager->checkForAdIds();
    // For banners only the first entry is filled: the second stays empty although it is just as
    // blank. Interstitials differ, as each of their empty entries is filled.
    EXPECT_EQ(manager->admobBannerIds,
              (std::vector<std::string>{TestAdUnits::kBanner, "", "pub-1/b"}));
    EXPECT_EQ(manager->admobInterstitialIds,
              (std::vector<std::string>{"pub-1/i0", TestAdUnits::kInterstitial, "pub-1/i2",
                                        TestAdUnits::kInterstitial}));
    EXPECT_EQ(manager->admobRewardedInterstitialID, TestAdUnits::kRewardedInterstitial);
    EXPECT_EQ(manager->admobRewardedVideoID, "pub-1/video");
    EXPECT_EQ(manager->appOpenAdID, TestAdUnits::kAppOpen);

    // With no first entry there is nothing to fill, and the list is not grown. Showing a banner
    // copes with an empty list by itself, as the rotation test checks.
    manager->admobBannerIds.clear();
    manager->checkForAdIds();
    EXPECT_TRUE(manager->admobBannerIds.empty());
}

// One rotation step per banner created, whatever its position; empty entries and lists use the
// banner test unit.
TEST_F(Banners, IdentifiersRotateOverTheListAcrossPositions) {
    struct Case {
        std::vector<std::string> ids;
        std::vector<std::string> expected;  // top-left, top-right, bottom-left rectangle, top
        // The counter wraps at the length of the list. Three identifiers and four shows use
        // entries 0, 1, 2, 0 and leave 1; two identifiers use 0, 1, 0, 1 and leave 0. An empty
        // entry still takes its turn, while an empty list leaves the counter at 0.
        int incAfter;
    } cases[] = {
        {{"pub-1/a", "pub-1/b", "pub-1/c"}, {"pub-1/a", "pub-1/b", "pub-1/c", "pub-1/a"}, 1},
        {{},
         {TestAdUnits::kBanner, TestAdUnits::kBanner, TestAdUnits::kBanner, TestAdUnits::kBanner},
         0},
        {{"pub-1/a", ""}, {"pub-1/a", TestAdUnits::kBanner, "pub-1/a", TestAdUnits::kBanner}, 0},
    };
    for (const Case& c : cases) {
        // Each case needs a new manager whose counter starts at 0. The framework has already
        // called SetUp once and calls TearDown after the test, so tearing down first keeps the two
        // calls paired.
        TearDown();
        SetUp();
        manager->admobBannerIds = c.ids;
        manager->Show(BannerSlot::TopLeft);
        manager->Show(BannerSlot::TopRight);
        manager->Show(BannerSlot::RectangleBottomLeft);
        manager->Show(BannerSlot::Top);
        // No time has to pass before this, because a view gets its identifier when it is created
        // and not when it has loaded.
        std::vector<std::string> got = {
            manager->banner(BannerSlot::TopLeft).view->adUnitId(),
            manager->banner(BannerSlot::TopRight).view->adUnitId(),
            manager->banner(BannerSlot::RectangleBottomLeft).view->adUnitId(),
            manager->banner(BannerSlot::Top).view->adUnitId()};
        EXPECT_EQ(got, c.expected) << c.ids.size() << " ids";
        EXPECT_EQ(manager->bannerInc, c.incAfter) << c.ids.size() << " ids";
    }
}

// Each show operation makes its own view at its own place and size family.
TEST_F(Banners, ShowOperationsPlaceTheirViews) {
    struct Case {
        void (*show)(AdsManager&);
        // Returns a reference to the slot's own holder. The lambdas below spell out their return
        // type because a deduced one would be a copy and would not match this pointer type.
        const AdsManager::Banner& (*view)(const AdsManager&);
        const char* position;
        const char* size;
    } cases[] = {
        {[](AdsManager& m) { m.Show(BannerSlot::BottomRight); },
         [](const AdsManager& m) -> const AdsManager::Banner& {
             return m.banner(BannerSlot::BottomRight).view;
         },
         "bottom-right", "standard"},
        {[](AdsManager& m) { m.Show(BannerSlot::RectangleCenter); },
         [](const AdsManager& m) -> const AdsManager::Banner& {
             return m.banner(BannerSlot::RectangleCenter).view;
         },
         "center", "rectangle"},
        {[](AdsManager& m) { m.Show(BannerSlot::FullAdaptiveBottom); },
         [](const AdsManager& m) -> const AdsManager::Banner& {
             return m.banner(BannerSlot::FullAdaptiveBottom).view;
         },
         "bottom", "adaptive"},
        {[](AdsManager& m) { m.Show(BannerSlot::CustomWidthAdaptiveTopLeft); },
         [](const AdsManager& m) -> const AdsManager::Banner& {
             return m.banner(BannerSlot::CustomWidthAdaptiveTopLeft).view;
         },
         "top-left", "adaptive-500"},
        {[](AdsManager& m) { m.Show(BannerSlot::SmartTop); },
         [](const AdsManager& m) -> const AdsManager::Banner& {
             return m.banner(BannerSlot::SmartTop).view;
         },
         "top", "smart"},
    };
    StartAds();
    for (const Case& c : cases) {
        c.show(*manager);
        const AdsManager::Banner& view = c.view(*manager);
        // Stops the test on an empty holder, since the next lines dereference it.
        ASSERT_TRUE(view) << c.position << " " << c.size;
        EXPECT_STREQ(sdk::AdPositionName(view->position()), c.position);
        EXPECT_EQ(view->size().Name(), c.size);
    }
    // Position and size are known as soon as a view is made, but the service reports it as shown
    // only after loading. All the views are waited for together, so this also shows that they can
    // be up side by side.
    Wait(1.1);
    for (const Case& c : cases) {
        sdk::AdPosition p;
        // Turns the name in the table back into the enum value that the service is asked with.
        sdk::ParseAdPosition(c.position, p);
        EXPECT_EQ(ads->BannerStatus(p, c.size), sdk::BannerVisibility::Shown)
            << c.position << " " << c.size;
    }
}

// A loaded banner is shown again as it is; one still loading is thrown away and asked for anew.
TEST_F(Banners, ReShowKeepsALoadedViewAndReplacesALoadingOne) {
    StartAds();
    manager->Show(BannerSlot::TopLeft);
    // This copy of the shared pointer keeps the first view alive after the slot drops it.
    // IsDestroyed can then still be asked, and the new view cannot turn up at the same address and
    // spoil the comparison.
    auto loading = manager->banner(BannerSlot::TopLeft).view.object;
    manager->Show(BannerSlot::TopLeft);
    EXPECT_NE(manager->banner(BannerSlot::TopLeft).view.object, loading);
    EXPECT_TRUE(loading->IsDestroyed());
    Wait(1.1);
    ASSERT_TRUE(manager->banner(BannerSlot::TopLeft).loaded);
    auto loaded = manager->banner(BannerSlot::TopLeft).view.object;
    manager->Hide(sdk::AdPosition::TopLeft);
    EXPECT_EQ(ads->BannerStatus(sdk::AdPosition::TopLeft, "standard"),
              sdk::BannerVisibility::Hidden);
    // Hiding leaves the slot's own flag set while the service reports the banner as hidden, so the
    // flag does not tell whether the banner is on screen.
    EXPECT_TRUE(manager->banner(BannerSlot::TopLeft).showing);
    int before = manager->bannerInc;
    manager->Show(BannerSlot::TopLeft);
    EXPECT_EQ(manager->banner(BannerSlot::TopLeft).view.object, loaded);
    // Reusing the loaded view takes no step in the rotation; only creating a view does.
    EXPECT_EQ(manager->bannerInc, before);
    // One banner in the service means that the view replaced at the start is gone from its list as
    // well.
    EXPECT_EQ(ads->Banners().size(), 1u);
    EXPECT_EQ(ads->BannerStatus(sdk::AdPosition::TopLeft, "standard"),
              sdk::BannerVisibility::Shown);
}

// A load-failed report about a view no field holds any more leaves the newer view's flags alone.
TEST_F(Banners, AStaleLoadFailedReportChangesNothing) {
    StartAds();
    manager->Show(BannerSlot::TopLeft);
    std::shared_ptr<sdk::BannerView> stale = manager->banner(BannerSlot::TopLeft).view.object;
    // The handler is copied while its view is still the current one, so it can be called after the
    // replacement, just as a late report would arrive.
    auto staleFailed = stale->OnAdLoadFailed;
    manager->Show(BannerSlot::TopLeft);
    Wait(1.1);
    // Both flags must be set before the stale report comes in, otherwise finding them unchanged
    // would prove nothing.
    ASSERT_TRUE(manager->banner(BannerSlot::TopLeft).loaded);
    staleFailed(sdk::AdError{sdk::AdErrorCode::NoFill, "late"});
    EXPECT_TRUE(manager->banner(BannerSlot::TopLeft).loaded);
    EXPECT_TRUE(manager->banner(BannerSlot::TopLeft).showing);
    // The same report about the view the field holds does clear them.
    manager->banner(BannerSlot::TopLeft)
        .view->OnAdLoadFailed(sdk::AdError{sdk::AdErrorCode::NoFill, "now"});
    EXPECT_FALSE(manager->banner(BannerSlot::TopLeft).loaded);
    EXPECT_FALSE(manager->banner(BannerSlot::TopLeft).showing);
}

// A failed load clears both flags, and the next show asks again.
TEST_F(Banners, AFailedBannerIsRetriedByItsNextShow) {
    StartAds();
    // Makes loads fail from here on. It is set after the start and before the show, so the
    // banner's own request is the one that finds no advertisement.
    ads->SetFill(false);
    manager->Show(BannerSlot::BottomLeft);
    Wait(1.1);
    EXPECT_FALSE(manager->banner(BannerSlot::BottomLeft).loaded);
    EXPECT_EQ(ads->BannerStatus(sdk::AdPosition::BottomLeft, "standard"),
              sdk::BannerVisibility::Hidden);
    ads->SetFill(true);
    // The slot still has its failed view, but without the loaded flag the show does not reuse it
    // and sends a new request.
    manager->Show(BannerSlot::BottomLeft);
    Wait(1.1);
    EXPECT_TRUE(manager->banner(BannerSlot::BottomLeft).loaded);
    EXPECT_EQ(ads->BannerStatus(sdk::AdPosition::BottomLeft, "standard"),
              sdk::BannerVisibility::Shown);
}

// The corner switches refuse the top banners wherever they are asked for.
TEST_F(Banners, CornerSwitchesRefuseTheTopBanners) {
    StartAds();
    manager->switches.stopmainmenuleftbanner = true;
    manager->Show(BannerSlot::TopLeft);
    manager->Show(BannerSlot::TopRight);
    // A refused show returns before a view is made, so the holder stays empty. The right corner is
    // not affected by the left switch.
    EXPECT_FALSE(manager->banner(BannerSlot::TopLeft).view);
    EXPECT_TRUE(manager->banner(BannerSlot::TopRight).view);
    manager->switches.stopmainmenuleftbanner = false;
    manager->switches.stopmainmenurightbanner = true;
    // Before the double colon only namespaces and types are looked up, so this is the namespace
    // and not the fixture's member of the same name. These free functions must obey the same
    // switches as the manager's own Show.
    ads::ShowBannerTopLeft();
    ads::ShowBannerTopRight();
    EXPECT_TRUE(manager->banner(BannerSlot::TopLeft).view);
    // The right slot keeps the view from the earlier call. No time has passed, so that view is
    // still loading, and an accepted second show would have thrown it away and moved the rotation
    // on.
    EXPECT_EQ(manager->banner(BannerSlot::TopRight).view->adUnitId(), "pub-1/banner-a");
}

// Test mode asks for the published test unit of each format and leaves the rotation alone.
TEST_F(Banners, TestModeIgnoresConfiguredIdentifiersForEveryFormat) {
    // Both switches are set before the start, because the start-up already requests advertisements
    // and those requests must use the test units too.
    manager->ShowTestAds = true;
    manager->showAppOpenAd = true;
    StartAds();
    manager->Show(BannerSlot::TopLeft);
    manager->LoadVideoAD();
    manager->loadAdmobRewardedInterstitial();
    Wait(3.6);
    EXPECT_EQ(manager->banner(BannerSlot::TopLeft).view.adUnitId, TestAdUnits::kBanner);
    // Banners made in test mode skip the list altogether, so the counter has not moved.
    EXPECT_EQ(manager->bannerInc, 0);
    for (auto* slot :
         {&manager->interstitial(0), &manager->interstitial(2), &manager->interstitial(4)})
        EXPECT_EQ(slot->adUnitId, TestAdUnits::kInterstitial);
    EXPECT_EQ(manager->videoAD.adUnitId, TestAdUnits::kRewarded);
    EXPECT_EQ(manager->rewardedInterstitialAD.adUnitId, TestAdUnits::kRewardedInterstitial);
    // Test mode uses the alternate app-open unit here, not the kAppOpen one that checkForAdIds
    // puts in place of an empty identifier.
    EXPECT_EQ(manager->thisAppOpenAd.adUnitId, TestAdUnits::kAppOpenAlternate);
}

// Below 2048 MB with the switch set nothing is loaded, shown or reported ready, and the start-up
// goes straight to the main menu; at 2048, or with the switch off, advertisements run.
TEST(LowMemoryGate, OpensStrictlyBelowTheThreshold) {
    // The rows sit on both sides of the limit: 2047 is gated and 2048 is not. The 1024 row is far
    // below it but has the switch off, so low memory alone does not close the gate.
    struct Case {
        int ram;
        bool stopOnLowEnd;
        bool gated;
    } cases[] = {{2047, true, true}, {2048, true, false}, {1024, false, false}, {512, true, true}};
    for (const Case& c : cases) {
        // The device and switch lines come ahead of the first wait, so they are in force before
        // the game has run for any time.
        std::string text = "device ram " + std::to_string(c.ram) + "\n";
        if (!c.stopOnLowEnd) text += "set AdsManager.StopShowingAdsOnLowEndDevices false\n";
        std::string gated = c.gated ? "true" : "false";
        std::string shown = c.gated ? "none" : "shown";
        // After one second the gated run is already in the main menu while the other is still in
        // the start scene; by four seconds both are there. Only the ungated run then has a banner,
        // a filled interstitial slot and an interstitial on screen when one is asked for.
        text +=
            "wait 1\n"
            "expect scene " +
            std::string(c.gated ? "mainmenu" : "start") +
            "\n"
            "wait 3\n"
            "expect scene mainmenu\n"
            "expect banner top-left standard " +
            shown +
            "\n"
            "expect value AdsManager.interstitialAd0.filled " +
            (c.gated ? "false" : "true") +
            "\n"
            "call AdsManager.showAdmobInterstitial\n"
            "frames 1\n"
            "expect fullscreen " +
            (c.gated ? "none" : "interstitial") +
            "\n"
            "expect value AdsManager.deviceRam " +
            std::to_string(c.ram) + "\n";
        auto outcome = servicestest::RunScenarioText(text);
        EXPECT_EQ(outcome.result.ExitCode(), 0) << c.ram << " MB:\n" << outcome.output;
    }
}

}  // namespace

namespace {

// Every show and hide operation a scene's button names reaches its own slot: a view of the right
// size family at the right place, its registered fields filled, and a hide takes down every view
// at its position (and only those).
TEST(BannerNames, EachNamedOperationReachesItsSlot) {
    struct Row {
        const char* show;
        // Stem of the registered names: bannerViewTop gives bannerViewTop.filled,
        // bannerViewTopLoaded and bannerViewTopShowing in the script below.
        const char* field;
        const char* position;
        const char* size;
    } rows[] = {
        {"showAdMobBannerTop", "bannerViewTop", "top", "standard"},
        {"showAdMobBannerBottom", "bannerViewBottom", "bottom", "standard"},
        {"showAdMobBannerTopLeft", "bannerViewTopLeft", "top-left", "standard"},
        {"showAdMobBannerTopRight", "bannerViewTopRight", "top-right", "standard"},
        {"showAdMobBannerBottomLeft", "bannerViewBottomLeft", "bottom-left", "standard"},
        {"showAdMobBannerBottomRight", "bannerViewBottomRight", "bottom-right", "standard"},
        {"showAdMobBannerCenter", "bannerViewCenter", "center", "standard"},
        {"showAdMobRectangleBannerTop", "bannerViewRectangleTop", "top", "rectangle"},
        {"showAdMobRectangleBannerBottom", "bannerViewRectangleBottom", "bottom", "rectangle"},
        {"showAdMobRectangleBannerTopLeft", "bannerViewRectangleTopLeft", "top-left", "rectangle"},
        {"showAdMobRectangleBannerTopRight", "bannerViewRectangleTopRight", "top-right",
         "rectangle"},
        {"showAdMobRectangleBannerBottomLeft", "bannerViewRectangleBottomLeft", "bottom-left",
         "rectangle"},
        {"showAdMobRectangleBannerBottomRight", "bannerViewRectangleBottomRight", "bottom-right",
         "rectangle"},
        {"showAdMobRectangleBannerCenter", "bannerViewRectangleCenter", "center", "rectangle"},
        {"showAdmobAdpativeBannerTop", "bannerViewFullAdaptiveTop", "top", "adaptive"},
        {"showAdmobAdpativeBannerBottom", "bannerViewFullAdaptiveBottom", "bottom", "adaptive"},
        {"showAdmobAdpativeBannerCenter", "bannerViewFullAdaptiveCentre", "center", "adaptive"},
        {"showAdmobAdpativeBannerTopCustomWidth", "bannerViewCustomWidthAdaptiveTop", "top",
         "adaptive-500"},
        {"showAdmobAdpativeBannerTopLeftCustomWidth", "bannerViewCustomWidthAdaptiveTopLeft",
         "top-left", "adaptive-500"},
        {"showAdmobAdpativeBannerTopRightCustomWidth", "bannerViewCustomWidthAdaptiveTopRight",
         "top-right", "adaptive-500"},
        {"showAdmobAdpativeBannerBottomLeftCustomWidth", "bannerViewCustomWidthAdaptiveBottomLeft",
         "bottom-left", "adaptive-500"},
        {"showAdmobAdpativeBannerBottomRightCustomWidth",
         "bannerViewCustomWidthAdaptiveBottomRight", "bottom-right", "adaptive-500"},
        {"showAdmobAdpativeBannerBottomCustomWidth", "bannerViewCustomWidthAdaptiveBottom",
         "bottom", "adaptive-500"},
        {"showAdmobSmartBannerTop", "bannerViewSmartTop", "top", "smart"},
        {"showAdmobSmartBannerBottom", "bannerViewSmartBottom", "bottom", "smart"},
    };
    // The order matters, because the script hides the positions one after another and expects the
    // later ones to be still up.
    struct Hide {
        const char* op;
        const char* position;
    } hides[] = {{"hideAdmobTopBanner", "top"},
                 {"hideAdmobBottomBanner", "bottom"},
                 {"hideAdmobTopLeftBanner", "top-left"},
                 {"hideAdmobTopRightBanner", "top-right"},
                 {"hideAdmobBottomLeftBanner", "bottom-left"},
                 {"hideAdmobBottomRightBanner", "bottom-right"},
                 {"hideAdmobCenterBanner", "center"}};

    std::string text = "wait 4\nexpect scene mainmenu\n";
    // All the shows run before a single wait. Views may share a position as long as their size
    // differs: the top alone holds standard, rectangle, adaptive, adaptive-500 and smart.
    for (const Row& r : rows) text += std::string("call AdsManager.") + r.show + "\n";
    text += "wait 3\n";
    for (const Row& r : rows) {
        text += std::string("expect banner ") + r.position + " " + r.size + " shown\n";
        text += std::string("expect value AdsManager.") + r.field + ".filled true\n";
        text += std::string("expect value AdsManager.") + r.field + "Loaded true\n";
        text += std::string("expect value AdsManager.") + r.field + "Showing true\n";
    }
    // Hiding one position at a time: its views go down, the positions still to come stay up.
    for (size_t h = 0; h < std::size(hides); ++h) {
        text += std::string("call AdsManager.") + hides[h].op + "\nframes 1\n";
        for (const Row& r : rows) {
            bool down = false;
            // A row counts as down if its position was hidden in this round or an earlier one. In
            // the second round top and bottom are expected hidden and top-left still shown. One
            // side is made a std::string so that the text is compared and not the pointers.
            for (size_t g = 0; g <= h; ++g)
                down = down || std::string(r.position) == hides[g].position;
            text += std::string("expect banner ") + r.position + " " + r.size + " " +
                    (down ? "hidden" : "shown") + "\n";
        }
    }
    // The adsbutton face runs the same operations on the live manager.
    text += "call adsbutton.showAdMobBannerCenter\nframes 1\nexpect banner center standard shown\n";
    // By the end of the loop every position has been hidden, center last, so the final line passes
    // only if the adsbutton call brings the center banner back. One frame is enough for that, as
    // the view is already loaded.
    auto outcome = servicestest::RunScenarioText(text);
    EXPECT_EQ(outcome.result.ExitCode(), 0) << outcome.output;
}

}  // namespace
