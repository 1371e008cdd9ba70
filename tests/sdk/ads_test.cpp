/*
 * Drives AdService against an engine that is stepped frame by frame, with fixed network latencies,
 * so that the frame of an answer can be predicted. The usual path is to initialise, request an ad,
 * run the latency's worth of frames, show what came back and close it. State such as what is on
 * screen changes inside the call, while callbacks arrive on a later frame; the tests check the two
 * separately. Callbacks append to a shared list of events, which also fixes their order. The last
 * part covers the seeded fill and the interstitial frequency cap.
 */
#include "servers/sdk/ads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "sdk_fixture.h"

namespace {

using sdk::AdError;
using sdk::AdErrorCode;
using sdk::AdPosition;
using sdk::AdService;
using sdk::AdSize;
using sdk::BannerVisibility;
using sdk::FullScreenFormat;
using sdktest::FramesFor;
using sdktest::RunFrames;

// Seconds the network takes to initialise and to answer a load. They add up for a request made
// before initialisation: 0.5 + 1.0 = 1.5 seconds until its answer.
constexpr double kInit = 0.5;
constexpr double kLatency = 1.0;

// Only the two latencies are pinned here. A test that needs another value changes its own copy and
// leaves the rest at the defaults.
sdk::AdNetworkSettings Network() {
    sdk::AdNetworkSettings s;
    s.initLatencySeconds = kInit;
    s.loadLatencySeconds = kLatency;
    return s;
}

class AdsTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would
    // carry on with a service that is not ready.
    void InitializeNow() {
        bool done = false;
        ads.Initialize([&] { done = true; });
        RunFrames(engine, FramesFor(kInit));
        ASSERT_TRUE(done);
    }

    // Loads an ad of the format and waits for its answer; null when it did not fill.
    template <class Ad, class Loader>
    std::shared_ptr<Ad> Load(Loader loader, const std::string& unit,
                             std::optional<AdError>* errorOut = nullptr) {
        // The callback writes to these locals by reference, so the answer has to arrive during the
        // frames run below. An unanswered request fails the expectation, which keeps a null result
        // meaning "answered without an ad".
        std::shared_ptr<Ad> ad;
        bool answered = false;
        (ads.*loader)(unit, sdk::AdRequest{}, [&](std::shared_ptr<Ad> a, std::optional<AdError> e) {
            answered = true;
            ad = a;
            if (errorOut) *errorOut = e;
        });
        // Each call moves the engine on by one load latency, about a second. Tests that measure
        // time, such as the one for the frequency cap, have to count it.
        RunFrames(engine, FramesFor(kLatency));
        EXPECT_TRUE(answered);
        return ad;
    }
    std::shared_ptr<sdk::InterstitialAd> Interstitial() {
        return Load<sdk::InterstitialAd>(&AdService::LoadInterstitial,
                                         sdk::TestAdUnits::kInterstitial);
    }
    std::shared_ptr<sdk::RewardedAd> Rewarded() {
        return Load<sdk::RewardedAd>(&AdService::LoadRewarded, sdk::TestAdUnits::kRewarded);
    }

    // The log capture and the service are both built from the engine, so it must be declared
    // first. Members are destroyed in reverse order, which also lets the engine outlive them.
    engine::Engine engine{engine::EngineConfig{}};
    sdktest::LogCapture log{engine};
    AdService ads{engine, Network()};
    std::vector<std::string> events;
};

// ---- banners ----

TEST_F(AdsTest, BannerLoadsThenShowsHidesAndGoes) {
    InitializeNow();
    auto view =
        ads.CreateBanner(sdk::TestAdUnits::kBanner, AdSize::Standard(), AdPosition::TopLeft);
    view->OnAdLoaded = [&] { events.push_back("loaded@" + std::to_string(engine.frameCount())); };
    view->OnAdLoadFailed = [&](const AdError&) { events.push_back("failed"); };
    // Hidden means that a view exists at this place but shows nothing, which is already so before
    // the first load. None means that there is no such view.
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopLeft, "standard"), BannerVisibility::Hidden);
    view->LoadAd({});
    long requested = engine.frameCount();
    // Stops one frame short of the latency to prove that the answer is not early; the single frame
    // after it must then deliver it.
    RunFrames(engine, FramesFor(kLatency) - 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopLeft, "standard"), BannerVisibility::Hidden);
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded@" +
                                                std::to_string(requested + FramesFor(kLatency))}));
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopLeft, "standard"), BannerVisibility::Shown);
    // The status is looked up by position and size family together, so a match on only one of them
    // finds nothing.
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopRight, "standard"), BannerVisibility::None);
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopLeft, "rectangle"), BannerVisibility::None);

    view->Hide();
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopLeft, "standard"), BannerVisibility::Hidden);
    view->Show();
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopLeft, "standard"), BannerVisibility::Shown);
    view->Destroy();
    EXPECT_EQ(ads.BannerStatus(AdPosition::TopLeft, "standard"), BannerVisibility::None);
}

TEST_F(AdsTest, BannerWithFillOffReportsNoFillAndStaysOffScreen) {
    InitializeNow();
    ads.SetFill(false);
    auto view = ads.CreateBanner(sdk::TestAdUnits::kBanner, AdSize::MediumRectangle(),
                                 AdPosition::BottomLeft);
    std::optional<AdError> error;
    view->OnAdLoaded = [&] { events.push_back("loaded"); };
    view->OnAdLoadFailed = [&](const AdError& e) { error = e; };
    view->LoadAd({});
    RunFrames(engine, FramesFor(kLatency));
    // A load without fill goes to the failure callback alone. The view survives it, still hidden,
    // and the same view can ask again once fill is back on.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, AdErrorCode::NoFill);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(view->IsLoaded());
    EXPECT_EQ(ads.BannerStatus(AdPosition::BottomLeft, "rectangle"), BannerVisibility::Hidden);

    ads.SetFill(true);
    view->LoadAd({});
    RunFrames(engine, FramesFor(kLatency));
    EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));
}

TEST_F(AdsTest, StaleBannerAnswersAreDropped) {
    InitializeNow();
    // Destroyed while loading: nothing arrives.
    auto destroyed =
        ads.CreateBanner(sdk::TestAdUnits::kBanner, AdSize::Standard(), AdPosition::Top);
    destroyed->OnAdLoaded = [&] { events.push_back("destroyed loaded"); };
    destroyed->LoadAd({});
    // Loaded twice: only the second request answers.
    auto reloaded =
        ads.CreateBanner(sdk::TestAdUnits::kBanner, AdSize::Standard(), AdPosition::Bottom);
    int loads = 0;
    reloaded->OnAdLoaded = [&] { ++loads; };
    reloaded->LoadAd({});
    // Dropped by its owner while loading: nothing arrives, nothing breaks.
    auto dropped =
        ads.CreateBanner(sdk::TestAdUnits::kBanner, AdSize::Standard(), AdPosition::Center);
    dropped->OnAdLoaded = [&] { events.push_back("dropped loaded"); };
    dropped->LoadAd({});

    // All three requests are now halfway. Destroying, asking again and dropping the last reference
    // each have to cancel an answer that is already on its way.
    RunFrames(engine, FramesFor(kLatency) / 2);
    destroyed->Destroy();
    reloaded->LoadAd({});
    dropped.reset();
    // The extra frame makes up for the halving: with a latency of 61 frames, 30 + 31 reaches the
    // 61 at which the first answers were due. The second request, made at frame 30, is not due
    // before frame 91.
    RunFrames(engine, FramesFor(kLatency) / 2 + 1);
    EXPECT_EQ(loads, 0) << "the first request's answer reached a view that had asked again";
    RunFrames(engine, FramesFor(kLatency));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
    // Releasing the last reference removes the banner just as Destroy does.
    EXPECT_EQ(ads.BannerStatus(AdPosition::Center, "standard"), BannerVisibility::None);
}

TEST_F(AdsTest, RequestsBeforeInitialisationWaitForIt) {
    auto view = ads.CreateBanner(sdk::TestAdUnits::kBanner, AdSize::Standard(), AdPosition::Top);
    view->OnAdLoaded = [&] { events.push_back("loaded"); };
    view->LoadAd({});
    bool interstitialAnswered = false;
    ads.LoadInterstitial(sdk::TestAdUnits::kInterstitial, {},
                         [&](std::shared_ptr<sdk::InterstitialAd>, std::optional<AdError>) {
                             interstitialAnswered = true;
                         });
    // Three seconds is well past the load latency, so silence here shows that requests are held
    // back until initialisation and not merely slow.
    RunFrames(engine, FramesFor(3));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(interstitialAnswered);

    ads.Initialize(nullptr);
    // The load latency starts to count when initialisation ends, not when the request was made:
    // nothing may arrive one frame before the full 1.5 seconds. The two frames after that leave
    // one to spare.
    RunFrames(engine, FramesFor(kInit + kLatency) - 1);
    EXPECT_TRUE(events.empty());
    RunFrames(engine, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));
    EXPECT_TRUE(interstitialAnswered);
}

TEST_F(AdsTest, MalformedAdUnitIdsFailAsInvalidRequests) {
    InitializeNow();
    // An id needs exactly one slash with text on both sides and no space. Each entry breaks one of
    // these rules, and the refusal still comes through the callback within the normal latency.
    for (const char* unit : {"", "no-slash", "/1000", "pub/", "a/b/c", "pub id/1"}) {
        SCOPED_TRACE(std::string("\"") + unit + "\"");
        std::optional<AdError> error;
        auto ad = Load<sdk::InterstitialAd>(&AdService::LoadInterstitial, unit, &error);
        EXPECT_FALSE(ad);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, AdErrorCode::InvalidRequest);
    }
}

TEST_F(AdsTest, SizeFamiliesAndPositionsReadAsScenariosNameThem) {
    InitializeNow();
    struct Case {
        AdSize size;
        const char* name;
    };
    // The adaptive family carries its width in the name only when one was asked for: 500 gives
    // "adaptive-500", full width plain "adaptive".
    const Case sizes[] = {
        {AdSize::Standard(), "standard"},
        {AdSize::MediumRectangle(), "rectangle"},
        {AdSize::AnchoredAdaptive(AdSize::kFullWidth), "adaptive"},
        {AdSize::AnchoredAdaptive(500), "adaptive-500"},
        {AdSize::Smart(), "smart"},
    };
    for (const Case& c : sizes) {
        auto view = ads.CreateBanner(sdk::TestAdUnits::kBanner, c.size, AdPosition::Bottom);
        EXPECT_EQ(view->size().Name(), c.name);
        // The view must hold real dimensions, also for the sizes that were requested without a
        // number.
        EXPECT_GT(view->size().width, 0) << c.name;
        EXPECT_GE(view->size().height, 32) << c.name;
        EXPECT_EQ(ads.BannerStatus(AdPosition::Bottom, c.name), BannerVisibility::Hidden) << c.name;
        view->Destroy();
    }
    EXPECT_EQ(ads.CurrentOrientationAnchoredAdaptiveSize(500).width, 500);
    EXPECT_EQ(ads.CurrentOrientationAnchoredAdaptiveSize(AdSize::kFullWidth).width, 1280);

    for (const char* name :
         {"top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right", "center"}) {
        AdPosition p;
        // Parsing a name and printing the result must give the same name back, so that the two
        // functions cannot drift apart.
        ASSERT_TRUE(sdk::ParseAdPosition(name, p)) << name;
        EXPECT_STREQ(sdk::AdPositionName(p), name);
    }
    AdPosition p;
    EXPECT_FALSE(sdk::ParseAdPosition("centre", p));
}

// ---- full-screen formats ----

TEST_F(AdsTest, InterstitialShowsUntilClosedWithEventsOnLaterFrames) {
    InitializeNow();
    auto ad = Interstitial();
    ASSERT_TRUE(ad);
    EXPECT_TRUE(ad->CanShowAd());
    ad->OnAdImpressionRecorded = [&] {
        events.push_back("impression@" + std::to_string(engine.frameCount()));
    };
    ad->OnAdFullScreenContentClosed = [&] {
        events.push_back("closed@" + std::to_string(engine.frameCount()));
    };
    ad->OnAdFullScreenContentFailed = [&](const AdError& e) {
        events.push_back(sdk::AdErrorCodeName(e.code));
    };

    // Show takes the screen at once, but the impression comes one frame later, and only with it
    // does the engine count as covered. With Show on frame n, the event reads n + 1.
    long shownAt = engine.frameCount();
    ad->Show();
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::Interstitial);
    EXPECT_TRUE(events.empty()) << "an event ran inside Show";
    EXPECT_FALSE(ad->CanShowAd());
    // From its impression to its close the ad covers the game, which holds still meanwhile.
    EXPECT_FALSE(engine.covered());
    RunFrames(engine, 120);
    EXPECT_EQ(events, (std::vector<std::string>{"impression@" + std::to_string(shownAt + 1)}));
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::Interstitial);
    EXPECT_TRUE(engine.covered());

    long closedAt = engine.frameCount();
    // Closing has the same delay in reverse: the screen is free inside the call and a second close
    // returns false, yet the engine stays covered until the closed event on the next frame.
    EXPECT_TRUE(ads.CloseFullScreen());
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::None);
    EXPECT_FALSE(ads.CloseFullScreen());
    EXPECT_TRUE(engine.covered());
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(events.back(), "closed@" + std::to_string(closedAt + 1));
    EXPECT_FALSE(engine.covered());

    events.clear();
    // An ad can be shown once. A second Show takes nothing on screen and reports the failure
    // through the callback a frame later.
    ad->Show();
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"AlreadyUsed"}));
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::None);
}

TEST_F(AdsTest, OnlyOneFullScreenAdAtATime) {
    InitializeNow();
    auto interstitial = Interstitial();
    auto appOpen = Load<sdk::AppOpenAd>(&AdService::LoadAppOpen, sdk::TestAdUnits::kAppOpen);
    ASSERT_TRUE(interstitial && appOpen);
    std::optional<AdError> failure;
    bool appOpenImpression = false;
    appOpen->OnAdFullScreenContentFailed = [&](const AdError& e) { failure = e; };
    appOpen->OnAdImpressionRecorded = [&] { appOpenImpression = true; };

    interstitial->Show();
    // Both calls fall in the same frame, so the refusal rests on what is on screen, not on an
    // impression having been recorded.
    appOpen->Show();
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::Interstitial);
    engine.RunFrame(sdktest::kFrame);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, AdErrorCode::AnotherAdShowing);
    EXPECT_FALSE(appOpenImpression);

    // Refused, not spent: it shows once the screen is free.
    EXPECT_TRUE(appOpen->CanShowAd());
    ads.CloseFullScreen();
    // No frame runs between the close and this Show: the screen is free as soon as CloseFullScreen
    // returns.
    appOpen->Show();
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::AppOpen);
    engine.RunFrame(sdktest::kFrame);
    EXPECT_TRUE(appOpenImpression);
}

TEST_F(AdsTest, RewardIsPaidOnlyWhenEarnedAndBeforeTheClose) {
    InitializeNow();
    // SetSettings takes a whole struct, so the current one is copied and changed; a fresh struct
    // would lose the latencies the helpers count on.
    sdk::AdNetworkSettings s = ads.settings();
    s.rewardType = "coins";
    s.rewardAmount = 5;
    ads.SetSettings(s);

    auto skipped = Rewarded();
    ASSERT_TRUE(skipped);
    skipped->OnAdFullScreenContentClosed = [&] { events.push_back("closed"); };
    skipped->Show([&](const sdk::Reward&) { events.push_back("reward"); });
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::Rewarded);
    // Time on screen alone earns nothing here: after 300 frames and a close without EarnReward,
    // only the close is reported.
    RunFrames(engine, 300);
    ads.CloseFullScreen();
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));

    events.clear();
    auto watched = Rewarded();
    ASSERT_TRUE(watched);
    watched->OnAdFullScreenContentClosed = [&] { events.push_back("closed"); };
    EXPECT_FALSE(ads.EarnReward()) << "nothing is on screen";
    watched->Show(
        [&](const sdk::Reward& r) { events.push_back(r.type + " " + std::to_string(r.amount)); });
    // True means that the reward was accepted, not that it has been delivered. The callback runs
    // on the next frame, ahead of the closed event even though both are then due together.
    EXPECT_TRUE(ads.EarnReward());
    EXPECT_FALSE(ads.EarnReward()) << "paid twice";
    EXPECT_TRUE(events.empty());
    ads.CloseFullScreen();
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"coins 5", "closed"}));

    auto interstitial = Interstitial();
    ASSERT_TRUE(interstitial);
    interstitial->Show();
    EXPECT_FALSE(ads.EarnReward()) << "an interstitial pays no reward";
}

TEST_F(AdsTest, TimedFullScreenClosesItselfAndPaysWhenWatchedToTheEnd) {
    struct Case {
        bool watchedToEnd;
        std::vector<std::string> expected;
    };
    const Case cases[] = {{true, {"reward", "closed"}}, {false, {"closed"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watchedToEnd ? "watched to the end" : "skipped");
        // Each case gets its own engine and service, which hide the fixture's members of the same
        // kind, so that no time or screen state carries over.
        engine::Engine engine(engine::EngineConfig{});
        sdk::AdNetworkSettings s = Network();
        s.fullScreenSeconds = 5;
        s.rewardedWatchedToEnd = c.watchedToEnd;
        AdService service(engine, s);
        service.Initialize(nullptr);
        std::shared_ptr<sdk::RewardedAd> ad;
        service.LoadRewarded(
            sdk::TestAdUnits::kRewarded, {},
            [&](std::shared_ptr<sdk::RewardedAd> a, std::optional<AdError>) { ad = a; });
        RunFrames(engine, FramesFor(kInit + kLatency));
        ASSERT_TRUE(ad);
        std::vector<std::string> seen;
        ad->OnAdFullScreenContentClosed = [&] { seen.push_back("closed"); };
        ad->Show([&](const sdk::Reward&) { seen.push_back("reward"); });
        // One frame before the five seconds are up the ad must still be there. Two more frames
        // cover both the automatic close and the callbacks that follow it, with the reward first.
        RunFrames(engine, FramesFor(5) - 1);
        EXPECT_EQ(service.FullScreenOnScreen(), FullScreenFormat::Rewarded);
        // The ad's own clock runs while the game it covers holds.
        EXPECT_TRUE(engine.covered());
        RunFrames(engine, 2);
        EXPECT_EQ(service.FullScreenOnScreen(), FullScreenFormat::None);
        EXPECT_FALSE(engine.covered());
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(AdsTest, AdDestroyedOnScreenStaysUntilClosedAndStillReportsTheClose) {
    InitializeNow();
    auto ad = Interstitial();
    ASSERT_TRUE(ad);
    ad->OnAdFullScreenContentClosed = [&] { events.push_back("closed"); };
    ad->Show();
    // Destroy does not take a visible ad off the screen. Only the close ends it, and the callback
    // must outlast the Destroy. An ad destroyed before use, as further down, can no longer be
    // shown.
    ad->Destroy();
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::Interstitial);
    ads.CloseFullScreen();
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));

    auto unused = Interstitial();
    ASSERT_TRUE(unused);
    unused->Destroy();
    EXPECT_FALSE(unused->CanShowAd());
    unused->Show();
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::None);
}

TEST_F(AdsTest, LoadedAdExpires) {
    InitializeNow();
    sdk::AdNetworkSettings s = ads.settings();
    s.expirySeconds = 10;
    ads.SetSettings(s);
    auto ad = Interstitial();
    ASSERT_TRUE(ad);
    std::optional<AdError> failure;
    ad->OnAdFullScreenContentFailed = [&](const AdError& e) { failure = e; };
    // The checks sit 0.1 seconds on either side of the ten-second expiry, at about 9.9 and 10.1,
    // so rounding to whole frames cannot tip them.
    RunFrames(engine, FramesFor(9.9));
    EXPECT_TRUE(ad->CanShowAd());
    RunFrames(engine, FramesFor(0.2));
    EXPECT_FALSE(ad->CanShowAd());
    ad->Show();
    engine.RunFrame(sdktest::kFrame);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, AdErrorCode::Expired);
    EXPECT_EQ(ads.FullScreenOnScreen(), FullScreenFormat::None);
}

// ---- the network's fill ----

std::vector<bool> FillSequence(unsigned seed, double fillRate, int loads) {
    // A new engine and service for each call leave the seed, the rate and the order of requests as
    // the only inputs, so equal arguments must give equal results.
    engine::Engine engine(engine::EngineConfig{});
    sdk::AdNetworkSettings s = Network();
    s.fillRate = fillRate;
    s.seed = seed;
    AdService service(engine, s);
    service.Initialize(nullptr);
    // Sized before the requests because each callback writes to its own index. That index is
    // captured by value, since the loop has long moved on when the answers arrive.
    std::vector<bool> filled(loads, false);
    for (int i = 0; i < loads; ++i)
        service.LoadInterstitial(
            sdk::TestAdUnits::kInterstitial, {},
            [&filled, i](std::shared_ptr<sdk::InterstitialAd> ad, std::optional<AdError>) {
                filled[i] = ad != nullptr;
            });
    RunFrames(engine, FramesFor(kInit + kLatency) + 1);
    return filled;
}

TEST(AdNetworkFill, SeedDecidesWhichLoadsFill) {
    auto a = FillSequence(7, 0.5, 400);
    EXPECT_EQ(a, FillSequence(7, 0.5, 400));
    EXPECT_NE(a, FillSequence(8, 0.5, 400));
    long filled = std::count(a.begin(), a.end(), true);
    // At a rate of 0.5, 400 loads fill 200 times on average with a standard deviation of 10. The
    // limits lie six deviations away, so they catch a wrong rate and not an unlucky seed.
    EXPECT_GT(filled, 140);
    EXPECT_LT(filled, 260);
    auto all = FillSequence(7, 1.0, 50);
    EXPECT_EQ(std::count(all.begin(), all.end(), true), 50);
    auto none = FillSequence(7, 0.0, 50);
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
}

}  // namespace

// The publisher's frequency cap: no interstitial in the session's first minute, then one per gap
// counted from the last one served and the last one shown; a capped request is answered "no
// fill" at once in the usual latency. Rewarded videos are never capped.
TEST_F(AdsTest, InterstitialFrequencyCapAnswersNoFill) {
    // The first argument is the gap between interstitials, the second the wait at the start of the
    // session, both in seconds.
    ads.SetInterstitialCap(90, 60);
    InitializeNow();
    std::optional<AdError> error;
    auto interstitial = [&] {
        error.reset();
        return Load<sdk::InterstitialAd>(&AdService::LoadInterstitial, sdk::TestAdUnits::kInterstitial, &error);
    };
    // Waits for a point on the engine's unscaled clock instead of a duration, because every load
    // in between uses up about a second itself.
    auto waitUntil = [&](double seconds) {
        while (engine.unscaledTime() < seconds) engine.RunFrame(sdktest::kFrame);
    };
    EXPECT_FALSE(interstitial());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, AdErrorCode::NoFill);
    EXPECT_TRUE(Rewarded()) << "the player asked for a rewarded video: never capped";

    waitUntil(61);
    auto first = interstitial();
    ASSERT_TRUE(first) << "past the first minute";
    // Asked for about a second after the first was served and before that one is shown: being
    // served is enough to start the gap.
    EXPECT_FALSE(interstitial()) << "a second one served within the gap";
    first->Show();
    engine.RunFrame(sdktest::kFrame);
    ads.CloseFullScreen();
    double shownAt = engine.unscaledTime();
    waitUntil(shownAt + 88);  // answered a second later, still within the gap
    EXPECT_FALSE(interstitial()) << "within the gap of the one shown";
    EXPECT_TRUE(Rewarded());
    // The refused interstitial and the rewarded load took a second each, so the clock is near
    // shownAt + 90. Waiting for 91 puts the request itself past the gap, and its success shows
    // that a refused request does not restart the count.
    waitUntil(shownAt + 91);
    EXPECT_TRUE(interstitial()) << "the gap has passed";
    // Two interstitials have been served by now but only one was shown, and only that one counts.
    EXPECT_EQ(ads.InterstitialsShown(), 1);

    // Remote configuration may lift the cap; a value that is no number of seconds keeps it.
    ads.SetInterstitialCap(std::nan(""), -1);
    EXPECT_EQ(ads.settings().interstitialMinGapSeconds, 90);
    EXPECT_EQ(ads.settings().interstitialFirstAfterSeconds, 60);
    // Zero is a valid value and switches off both limits. The request below comes right after
    // another interstitial was served, which the 90-second gap would have refused.
    ads.SetInterstitialCap(0, 0);
    EXPECT_TRUE(interstitial());
}
