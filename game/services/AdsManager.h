#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/object.h"
#include "game/services/placement_switches.h"
#include "game/services/sdk_handle.h"
#include "servers/sdk/ads.h"

// Every banner placement: a position in one of five size families. The registry names each
// slot's view and flags as scenes and checks know them (`bannerViewTopLeft`, `…Loaded`,
// `…Showing`).
enum class BannerSlot : uint8_t {
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Center,
    RectangleTop,
    RectangleBottom,
    RectangleTopLeft,
    RectangleTopRight,
    RectangleBottomLeft,
    RectangleBottomRight,
    RectangleCenter,
    FullAdaptiveCentre,
    FullAdaptiveTop,
    FullAdaptiveBottom,
    CustomWidthAdaptiveCentre,
    CustomWidthAdaptiveTop,
    CustomWidthAdaptiveTopLeft,
    CustomWidthAdaptiveTopRight,
    CustomWidthAdaptiveBottom,
    CustomWidthAdaptiveBottomLeft,
    CustomWidthAdaptiveBottomRight,
    SmartTop,
    SmartBottom,
    Count
};

// The one owner of every advertisement: banners at seven positions in five size families, five
// interstitial slots, a rewarded interstitial, a rewarded video and an app-open advertisement.
// Created once in the start scene, it survives every scene load; controllers reach it through
// `instance`, and its rewards come back to them as calls on their own shared instances.
class AdsManager : public engine::Component {
public:
    using Banner = SdkHandle<sdk::BannerView>;
    using Interstitial = SdkHandle<sdk::InterstitialAd>;
    static constexpr size_t kBannerSlots = static_cast<size_t>(BannerSlot::Count);
    static constexpr int kInterstitialSlots = 5;

    static engine::Ref<AdsManager> instance;

    struct BannerState {
        Banner view;
        // The view's last load succeeded.
        bool loaded = false;
        // Set with loaded, and again by a re-show; hiding leaves it, so the app-open restore
        // shows it.
        bool showing = false;
    };
    std::array<BannerState, kBannerSlots> banners;
    BannerState& banner(BannerSlot slot) { return banners[static_cast<size_t>(slot)]; }
    const BannerState& banner(BannerSlot slot) const { return banners[static_cast<size_t>(slot)]; }

    // What the remote configuration handed over.
    PlacementSwitches switches;

    // The interstitial pool; slot 0 filled is the game's sign that an interstitial is ready.
    std::array<Interstitial, kInterstitialSlots> interstitials;
    Interstitial& interstitial(int k) { return interstitials[static_cast<size_t>(k)]; }
    const Interstitial& interstitial(int k) const { return interstitials[static_cast<size_t>(k)]; }
    SdkHandle<sdk::RewardedInterstitialAd> rewardedInterstitialAD;
    // Filled from a successful load until the next LoadVideoAD, on screen included.
    SdkHandle<sdk::RewardedAd> videoAD;
    SdkHandle<sdk::AppOpenAd> thisAppOpenAd;

    // The screen orientation as the engine numbers it; nothing reads or writes it.
    int screenOrientation = 0;
    bool showAppOpenAd = false;
    bool StopShowingAdsOnLowEndDevices = false;
    // Used in rotation, one step per banner created, across all positions.
    std::vector<std::string> admobBannerIds;
    // Entry k serves interstitial slot k.
    std::vector<std::string> admobInterstitialIds;
    std::string admobRewardedInterstitialID;
    std::string admobRewardedVideoID;
    std::string appOpenAdID;
    bool ShowTestAds = false;
    // Megabytes; 2048 whatever the scene says, set when the object is created.
    int minRamSize = 2048;
    // An interstitial, rewarded interstitial or rewarded video is on screen.
    bool isAdAlreadyShowing = false;
    // Megabytes of system memory, read when the object is created.
    float deviceRam = 0;
    // The application went to the background since the last full-screen ad closed.
    bool wentToBackground = false;
    int bannerInc = 0;
    bool isShowingAppOpenAd = false;

    void Awake() override;
    // The engine's background and foreground notification.
    void OnApplicationPause(bool paused) override;

    // ---- start-up and banners ----
    void InitializeAdmob();
    void checkForAdIds();
    void OnInitializationComplete();
    sdk::AdRequest CreateAdRequest() const;
    // Shows the slot's view, loading it first when no load has succeeded; withdrawn placements
    // and the low-memory gate refuse.
    void Show(BannerSlot slot);
    // Hides every view at the position, whatever its size family.
    void Hide(sdk::AdPosition position);
    void HideAllBanners();
    // The factory with a "collapsible" extra for top and bottom banners; nothing calls it.
    std::shared_ptr<sdk::BannerView> ShowAdmobBannerCollapsible(
        std::shared_ptr<sdk::BannerView> view, const sdk::AdSize& size, sdk::AdPosition position);
    void HideBannersForAppOpenAd();
    void ShowBannersForAppOpenAd();

    // ---- interstitial pool ----
    void showAdmobInterstitial();
    // An interstitial is never put in front of a player on the move: it waits until the car is
    // down to walking pace, or a menu or pause is up (ads::PlayerInMotion), then shows.
    void ShowInterstitialWhenStill();
    bool interstitialWaiting() const { return interstitialWaiting_; }
    void Update() override;
    void tryToLoadAllInterstitials();
    // Drops what the slot holds and loads it again from its configured unit.
    void LoadInterstitial(int k);
    void LoadInterstitial(int k, const std::string& adUnitId);
    // Shows the slot's advertisement when it has one ready, and reloads the pool.
    bool ShowInterstitial(int k);

    // ---- rewarded interstitial and rewarded video ----
    void loadAdmobRewardedInterstitial();
    void RegisterRewardedInterEventHandlers(const std::shared_ptr<sdk::RewardedInterstitialAd>& ad);
    bool checkIfAdmobRewardedInterstitialIsLoaded();
    void ShowAdmobRewardedInterstitial();
    void LoadVideoAD();
    void RegisterRewardedVideoEventHandlers(const std::shared_ptr<sdk::RewardedAd>& ad);
    bool CheckIfAdmobRewardedVideoIsReady();
    bool CheckIfAdmobRewardVideoRewardInterIsLoaded();
    void ShowAdmobRewardVideoRewardInter();
    // What a rewarded video pays once it is watched: coins, or the live scene's level skip or
    // unlock.
    enum class Reward { Coins, SkipLevel, Car, Paint, Wheel };
    // Shows the rewarded video when one is ready (and loads one when not).
    void ShowRewardedVideo(Reward reward);

    // ---- app-open ----
    void LoadAppOpenAd();
    void RegisterAppOpenEventHandlers(const std::shared_ptr<sdk::AppOpenAd>& ad);
    void DelayInAppOpen();
    void ShowAdmobAppOpenAd();
    // An app-open advertisement exists and can be shown; nothing reads it.
    bool IsAdAvailable() const;

    // Open while StopShowingAdsOnLowEndDevices is set and the device has under minRamSize.
    bool LowMemoryGate() const;

private:
    sdk::AdService* Service();
    void ListenToAdEvents(const std::shared_ptr<sdk::BannerView>& view);
    void OnBannerLoad(const std::shared_ptr<sdk::BannerView>& view, bool loaded);
    // Impression: a full-screen ad is up. Closed: it is down again and `reload` fetches the next.
    void WatchFullScreen(sdk::FullScreenAd& ad, std::function<void(AdsManager&)> reload);
    void PayReward(Reward reward);
    std::shared_ptr<sdk::BannerView> MakeBanner(std::shared_ptr<sdk::BannerView> view,
                                                const sdk::AdSize& size, sdk::AdPosition position,
                                                const sdk::AdRequest& request);

    bool toldNoService_ = false;
    bool interstitialWaiting_ = false;
    // A slot the network answered "no fill" (its frequency cap, an empty network) asks again
    // after a while, as a real app does, instead of staying empty until the next show.
    static constexpr double kNoFillRetrySeconds = 30;
    double retryAt_[kInterstitialSlots] = {-1, -1, -1, -1, -1};
};
