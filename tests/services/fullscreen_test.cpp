#include <gtest/gtest.h>

#include <string>

#include "game/gamestate/prefs.h"
#include "game/services/ads_access.h"
#include "services_fixture.h"

namespace {

using servicestest::AdsFixture;

using FullScreen = AdsFixture;

// With two identifiers only slots 0 and 1 ever fill; slot 0 is shown first, and a show reloads
// all five on the half-second schedule, each reload emptying its slot first.
TEST_F(FullScreen, TwoIdentifiersFillTwoSlotsAndSlotZeroGoesFirst) {
    manager->admobInterstitialIds = {"pub-1/inter-0", "pub-1/inter-1"};
    StartAds();
    Wait(3.6);
    EXPECT_TRUE(manager->interstitial(0));
    EXPECT_TRUE(manager->interstitial(1));
    EXPECT_FALSE(manager->interstitial(2) || manager->interstitial(3) || manager->interstitial(4));
    EXPECT_TRUE(ads::InterstitialReady());

    auto first = manager->interstitial(0).object;
    manager->showAdmobInterstitial();
    EXPECT_EQ(ads->FullScreenAdOnScreen(), first);
    // The game holds under the ad, the manager's reload schedule with it.
    Wait(0.55);
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::Interstitial);
    EXPECT_TRUE(manager->isAdAlreadyShowing);
    EXPECT_EQ(manager->interstitial(0).object, first);
    ads->CloseFullScreen();
    Wait(0.55);
    EXPECT_FALSE(manager->isAdAlreadyShowing);
    EXPECT_FALSE(manager->interstitial(0));
    EXPECT_TRUE(first->IsDestroyed());
    Wait(3.1);
    EXPECT_TRUE(manager->interstitial(0));
    EXPECT_TRUE(manager->interstitial(1));
    EXPECT_FALSE(manager->interstitial(2) || manager->interstitial(3) || manager->interstitial(4));
}

// Slot 0 empty and slot 3 loaded: the show takes slot 3, but callers that test slot 0 see no
// interstitial ready and skip their breaks.
TEST_F(FullScreen, AShowTakesTheFirstLoadedSlotWhileSlotZeroDecidesReadiness) {
    manager->admobInterstitialIds = {"broken id", "broken id", "broken id", "pub-1/inter-3"};
    StartAds();
    Wait(3.6);
    EXPECT_FALSE(manager->interstitial(0) || manager->interstitial(1) || manager->interstitial(2));
    ASSERT_TRUE(manager->interstitial(3));
    EXPECT_FALSE(manager->interstitial(4));
    EXPECT_FALSE(ads::InterstitialReady());
    auto third = manager->interstitial(3).object;
    manager->showAdmobInterstitial();
    EXPECT_EQ(ads->FullScreenAdOnScreen(), third);
}

// Nothing loaded: a show attempt shows nothing and schedules the same five reloads.
TEST_F(FullScreen, AShowWithNothingLoadedSchedulesTheReloads) {
    StartAds();
    ads->SetFill(false);
    Wait(3.6);
    ads->SetFill(true);
    EXPECT_FALSE(manager->interstitial(0));
    manager->showAdmobInterstitial();
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::None);
    EXPECT_TRUE(engine->IsInvoking(*manager, "loadAdMobInterstital0"));
    EXPECT_TRUE(engine->IsInvoking(*manager, "loadAdMobInterstital4"));
    Wait(3.6);
    EXPECT_TRUE(manager->interstitial(0));
    EXPECT_TRUE(manager->interstitial(4));
}

// A video closed before its reward pays nothing and reloads; an earned one pays its receiver.
// Here no receiver is live (no main menu, shop or stunt scene), which is no crash: coins still
// reach the wallet, the unlocks and the level skip are reported.
TEST_F(FullScreen, RewardsReachTheirReceiverOrAreReportedWhenItIsGone) {
    struct Case {
        void (*show)(AdsManager&);
        const char* warning;
        int coins;
    } cases[] = {
        {[](AdsManager& m) { m.ShowRewardedVideo(AdsManager::Reward::Coins); },
         "500 coins go to the wallet directly", 500},
        {[](AdsManager& m) { m.ShowRewardedVideo(AdsManager::Reward::SkipLevel); },
         "no live stuntgamemanager", 0},
        {[](AdsManager& m) { m.ShowRewardedVideo(AdsManager::Reward::Car); },
         "no live carselection", 0},
        {[](AdsManager& m) { m.ShowRewardedVideo(AdsManager::Reward::Paint); },
         "no live paintselection", 0},
        {[](AdsManager& m) { m.ShowRewardedVideo(AdsManager::Reward::Wheel); },
         "no live wheelselection", 0},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        StartAds();
        manager->LoadVideoAD();
        Wait(1.1);
        ASSERT_TRUE(ads::RewardedVideoReady());
        c.show(*manager);
        Wait(0.05);
        EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::Rewarded);
        ads->CloseFullScreen();
        Wait(0.05);
        EXPECT_FALSE(Logged("AdsManager: no live")) << c.warning;
        EXPECT_FALSE(manager->videoAD) << "a closed video reloads";
        Wait(1.1);
        ASSERT_TRUE(manager->videoAD);

        c.show(*manager);
        Wait(0.05);
        ads->EarnReward();
        ads->CloseFullScreen();
        Wait(0.05);
        EXPECT_TRUE(Logged(c.warning)) << c.warning;
        EXPECT_EQ(prefs::Get(*engine, keys::coine), c.coins) << c.warning;
    }
}

// With no video ready an entry point shows nothing, pays nothing and starts a load.
TEST_F(FullScreen, AnEntryPointWithNoVideoStartsALoad) {
    StartAds();
    EXPECT_FALSE(manager->videoAD);
    manager->ShowRewardedVideo(AdsManager::Reward::Car);
    Wait(0.05);
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::None);
    Wait(1.1);
    EXPECT_TRUE(manager->videoAD);
    EXPECT_FALSE(Logged("AdsManager: no live"));
}

// The combined entry point: the video when ready, else the rewarded interstitial (and a video
// load), else a video load now and a rewarded-interstitial load a second later.
TEST_F(FullScreen, VideoOrRewardedInterstitialFallsBackInOrder) {
    StartAds();
    EXPECT_FALSE(manager->CheckIfAdmobRewardVideoRewardInterIsLoaded());
    manager->ShowAdmobRewardVideoRewardInter();
    EXPECT_TRUE(engine->IsInvoking(*manager, "loadAdmobRewardedInterstitial"));
    Wait(2.2);
    ASSERT_TRUE(manager->videoAD);
    ASSERT_TRUE(manager->rewardedInterstitialAD);
    manager->ShowAdmobRewardVideoRewardInter();
    Wait(0.05);
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::Rewarded);
    ads->CloseFullScreen();
    Wait(0.05);
    EXPECT_FALSE(manager->videoAD);
    EXPECT_TRUE(manager->CheckIfAdmobRewardVideoRewardInterIsLoaded());
    manager->ShowAdmobRewardVideoRewardInter();
    Wait(0.05);
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::RewardedInterstitial);
    ads->EarnReward();
    ads->CloseFullScreen();
    Wait(0.05);
    EXPECT_EQ(prefs::Get(*engine, keys::coine), 0) << "the rewarded interstitial pays nothing";
    EXPECT_FALSE(Logged("AdsManager: no live"));
}

// An app-open load error goes to the error log; the next return from the background retries.
TEST_F(FullScreen, AppOpenLoadErrorsAreLoggedAndRetriedOnReturn) {
    manager->showAppOpenAd = true;
    ads->SetFill(false);
    StartAds();
    Wait(1.1);
    EXPECT_TRUE(Logged("error: AdsManager: app open ad failed to load: NoFill"));
    ads->SetFill(true);
    engine->SetPaused(true);
    engine->SetPaused(false);
    Wait(0.2);
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::None);
    Wait(1.1);
    ASSERT_TRUE(manager->thisAppOpenAd);
    engine->SetPaused(true);
    engine->SetPaused(false);
    Wait(0.2);
    EXPECT_EQ(ads->FullScreenOnScreen(), sdk::FullScreenFormat::AppOpen);
}

}  // namespace
