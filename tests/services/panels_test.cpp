#include <gtest/gtest.h>

#include <string>

#include "game/services/adspanel.h"
#include "game/services/bigbanner.h"
#include "game/services/gameplayadpanel.h"
#include "services_fixture.h"

namespace {

using servicestest::AdsFixture;

// The advertising manager with every interstitial slot loaded, and a hidden panel for a break.
class Panels : public AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        StartAds();
        Wait(3.6);
        ASSERT_TRUE(manager->interstitial(0));
    }

    template <class P>
    engine::GameObject* MakePanel() {
        engine::GameObject* panel = engine->CreateObject("AdPanel");
        panel->SetActive(false);
        panel->AddComponent<P>();
        return panel;
    }

    sdk::BannerVisibility Rectangle() const {
        return ads->BannerStatus(sdk::AdPosition::BottomLeft, "rectangle");
    }
};

// A break shows the bottom-left rectangle as the switches allow, hides itself after 6 seconds,
// and its hiding removes the rectangle and brings the interstitial as the switches allow.
TEST_F(Panels, BreaksFollowTheirSwitches) {
    struct Case {
        bool gameplay;
        bool stopBottomLeft, stopMainInter, stopGameplayInter, slotZeroEmpty;
        sdk::BannerVisibility rectangle;
        bool interstitial;
    } cases[] = {
        {false, false, false, false, false, sdk::BannerVisibility::Shown, true},
        {false, true, false, false, false, sdk::BannerVisibility::None, true},
        {false, false, true, false, false, sdk::BannerVisibility::Shown, false},
        {false, false, false, true, false, sdk::BannerVisibility::Shown, true},
        {false, false, false, false, true, sdk::BannerVisibility::Shown, false},
        {true, true, false, false, false, sdk::BannerVisibility::Shown, true},
        {true, false, false, true, false, sdk::BannerVisibility::Shown, false},
        {true, false, true, false, false, sdk::BannerVisibility::Shown, true},
        {true, false, false, false, true, sdk::BannerVisibility::None, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        TearDown();
        SetUp();
        manager->switches.stopbottomleftbanner = c.stopBottomLeft;
        manager->switches.stopmainmenuinterad = c.stopMainInter;
        manager->switches.stopgameplayinterad = c.stopGameplayInter;
        if (c.slotZeroEmpty) manager->interstitial(0).Clear();
        engine::GameObject* panel =
            c.gameplay ? MakePanel<gameplayadpanel>() : MakePanel<adspanel>();
        panel->SetActive(true);
        Wait(1.1);
        EXPECT_EQ(Rectangle(), c.rectangle) << "case " << n;
        Wait(4.8);
        EXPECT_TRUE(panel->activeSelf()) << "case " << n;
        Wait(0.15);
        EXPECT_FALSE(panel->activeSelf()) << "case " << n;
        EXPECT_NE(Rectangle(), sdk::BannerVisibility::Shown) << "case " << n;
        EXPECT_EQ(ads->FullScreenOnScreen() == sdk::FullScreenFormat::Interstitial, c.interstitial)
            << "case " << n;
    }
}

// Once loaded, the rectangle keeps its state between breaks: the next break re-shows it.
TEST_F(Panels, TheNextBreakReShowsTheSameRectangle) {
    manager->switches.stopmainmenuinterad = true;
    engine::GameObject* panel = MakePanel<adspanel>();
    panel->SetActive(true);
    Wait(6.1);
    auto rectangle = manager->banner(BannerSlot::RectangleBottomLeft).view.object;
    ASSERT_TRUE(rectangle);
    panel->SetActive(true);
    EXPECT_EQ(manager->banner(BannerSlot::RectangleBottomLeft).view.object, rectangle);
    EXPECT_EQ(Rectangle(), sdk::BannerVisibility::Shown);
}

// A break cut short by a controller and opened again lasts a full 6 seconds.
TEST_F(Panels, AReopenedBreakLastsSixSeconds) {
    engine::GameObject* panel = MakePanel<gameplayadpanel>();
    panel->SetActive(true);
    Wait(4);
    panel->SetActive(false);
    ads->CloseFullScreen();
    panel->SetActive(true);
    Wait(5.5);
    EXPECT_TRUE(panel->activeSelf());
    Wait(0.6);
    EXPECT_FALSE(panel->activeSelf());
}

// Hiding a bigbanner object hides the whole bottom-left group, a break's rectangle included.
TEST_F(Panels, BigBannerSharesTheBottomLeftGroup) {
    manager->switches.stopmainmenuinterad = true;
    engine::GameObject* big = engine->CreateObject("BigBanner");
    big->SetActive(false);
    big->AddComponent<bigbanner>();
    engine::GameObject* panel = MakePanel<adspanel>();
    panel->SetActive(true);
    big->SetActive(true);
    Wait(1.1);
    EXPECT_EQ(Rectangle(), sdk::BannerVisibility::Shown);
    big->SetActive(false);
    EXPECT_EQ(Rectangle(), sdk::BannerVisibility::Hidden);
    EXPECT_TRUE(panel->activeSelf());
}

// Under the low-memory gate a break still ends after 6 seconds, with nothing shown.
TEST_F(AdsFixture, ABreakUnderTheLowMemoryGateShowsNothingButStillEnds) {
    deviceMemoryMB = 1024;
    TearDown();
    SetUp();
    manager->StopShowingAdsOnLowEndDevices = true;
    StartAds();
    EXPECT_FALSE(ads->initialized());
    engine::GameObject* panel = engine->CreateObject("AdPanel");
    panel->SetActive(false);
    panel->AddComponent<adspanel>();
    panel->SetActive(true);
    Wait(5.9);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(ads->Banners().empty());
    Wait(0.2);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::None);
}

}  // namespace
