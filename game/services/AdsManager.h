#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/object.h"
#include "servers/sdk/ads.h"
#include "game/services/sdk_handle.h"

// The one owner of every advertisement: banners at seven positions in five size families, five
// interstitial slots, a rewarded interstitial, a rewarded video and an app-open advertisement.
// Created once in the start scene, it survives every scene load; controllers reach it through
// `instance`, and its rewards come back to them as calls on their own shared instances.
class AdsManager : public engine::Component {
public:
    using Banner = SdkHandle<sdk::BannerView>;

    static engine::Ref<AdsManager> instance;

    Banner bannerViewTop;
    Banner bannerViewBottom;
    Banner bannerViewTopLeft;
    Banner bannerViewTopRight;
    Banner bannerViewBottomLeft;
    Banner bannerViewBottomRight;
    Banner bannerViewCenter;
    Banner bannerViewRectangleTop;
    Banner bannerViewRectangleBottom;
    Banner bannerViewRectangleTopLeft;
    Banner bannerViewRectangleTopRight;
    Banner bannerViewRectangleBottomLeft;
    Banner bannerViewRectangleBottomRight;
    Banner bannerViewRectangleCenter;
    Banner bannerViewFullAdaptiveCentre;
    Banner bannerViewFullAdaptiveTop;
    Banner bannerViewFullAdaptiveBottom;
    Banner bannerViewCustomWidthAdaptiveCentre;
    Banner bannerViewCustomWidthAdaptiveTop;
    Banner bannerViewCustomWidthAdaptiveTopLeft;
    Banner bannerViewCustomWidthAdaptiveTopRight;
    Banner bannerViewCustomWidthAdaptiveBottom;
    Banner bannerViewCustomWidthAdaptiveBottomLeft;
    Banner bannerViewCustomWidthAdaptiveBottomRight;
    Banner bannerViewSmartTop;
    Banner bannerViewSmartBottom;

    // The view's last load succeeded.
    bool bannerViewTopLoaded = false;
    bool bannerViewBottomLoaded = false;
    bool bannerViewTopLeftLoaded = false;
    bool bannerViewTopRightLoaded = false;
    bool bannerViewBottomLeftLoaded = false;
    bool bannerViewBottomRightLoaded = false;
    bool bannerViewCenterLoaded = false;
    bool bannerViewRectangleTopLoaded = false;
    bool bannerViewRectangleBottomLoaded = false;
    bool bannerViewRectangleTopLeftLoaded = false;
    bool bannerViewRectangleTopRightLoaded = false;
    bool bannerViewRectangleBottomLeftLoaded = false;
    bool bannerViewRectangleBottomRightLoaded = false;
    bool bannerViewRectangleCenterLoaded = false;
    bool bannerViewFullAdaptiveCentreLoaded = false;
    bool bannerViewFullAdaptiveTopLoaded = false;
    bool bannerViewFullAdaptiveBottomLoaded = false;
    bool bannerViewCustomWidthAdaptiveCentreLoaded = false;
    bool bannerViewCustomWidthAdaptiveTopLoaded = false;
    bool bannerViewCustomWidthAdaptiveTopLeftLoaded = false;
    bool bannerViewCustomWidthAdaptiveTopRightLoaded = false;
    bool bannerViewCustomWidthAdaptiveBottomLoaded = false;
    bool bannerViewCustomWidthAdaptiveBottomLeftLoaded = false;
    bool bannerViewCustomWidthAdaptiveBottomRightLoaded = false;
    bool bannerViewSmartTopLoaded = false;
    bool bannerViewSmartBottomLoaded = false;

    // Set with Loaded, and again by a re-show; hiding leaves it, so the app-open restore shows it.
    bool bannerViewTopShowing = false;
    bool bannerViewBottomShowing = false;
    bool bannerViewTopLeftShowing = false;
    bool bannerViewTopRightShowing = false;
    bool bannerViewBottomLeftShowing = false;
    bool bannerViewBottomRightShowing = false;
    bool bannerViewCenterShowing = false;
    bool bannerViewRectangleTopShowing = false;
    bool bannerViewRectangleBottomShowing = false;
    bool bannerViewRectangleTopLeftShowing = false;
    bool bannerViewRectangleTopRightShowing = false;
    bool bannerViewRectangleBottomLeftShowing = false;
    bool bannerViewRectangleBottomRightShowing = false;
    bool bannerViewRectangleCenterShowing = false;
    bool bannerViewFullAdaptiveCentreShowing = false;
    bool bannerViewFullAdaptiveTopShowing = false;
    bool bannerViewFullAdaptiveBottomShowing = false;
    bool bannerViewCustomWidthAdaptiveCentreShowing = false;
    bool bannerViewCustomWidthAdaptiveTopShowing = false;
    bool bannerViewCustomWidthAdaptiveTopLeftShowing = false;
    bool bannerViewCustomWidthAdaptiveTopRightShowing = false;
    bool bannerViewCustomWidthAdaptiveBottomShowing = false;
    bool bannerViewCustomWidthAdaptiveBottomLeftShowing = false;
    bool bannerViewCustomWidthAdaptiveBottomRightShowing = false;
    bool bannerViewSmartTopShowing = false;
    bool bannerViewSmartBottomShowing = false;

    // The remote switches (RemoteConfig copies them here); true withdraws a placement.
    bool stopappopenad = false;
    bool stopmainmenurightbanner = false;
    bool stopmainmenuleftbanner = false;
    bool stopgameplayrightbanner = false;
    bool stopgameplayleftbanner = false;
    bool stopmainmenuinterad = false;
    bool stopgameplayinterad = false;
    bool stopmainmenusmartbanner = false;
    bool stopgameplaysmartbanner = false;
    bool stopbottomleftbanner = false;

    // Slot 0 filled is the game's sign that an interstitial is ready.
    SdkHandle<sdk::InterstitialAd> interstitialAd0;
    SdkHandle<sdk::InterstitialAd> interstitialAd1;
    SdkHandle<sdk::InterstitialAd> interstitialAd2;
    SdkHandle<sdk::InterstitialAd> interstitialAd3;
    SdkHandle<sdk::InterstitialAd> interstitialAd4;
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

    // One banner position's three fields, in declaration order (registration walks this).
    struct BannerField {
        const char* name;
        Banner AdsManager::*view;
        bool AdsManager::*loaded;
        bool AdsManager::*showing;
    };
    static const std::vector<BannerField>& BannerFields();

    void Awake() override;
    // The engine's background and foreground notification.
    void OnApplicationPause(bool paused) override;

    // ---- start-up and banners ----
    void InitializeAdmob();
    void checkForAdIds();
    void OnInitializationComp();
    sdk::AdRequest CreateAdRequest() const;
    std::shared_ptr<sdk::BannerView> showAdmobBanner(std::shared_ptr<sdk::BannerView> view,
                                                     const sdk::AdSize& size,
                                                     sdk::AdPosition position);
    // The factory with a "collapsible" extra for top and bottom banners; nothing calls it.
    std::shared_ptr<sdk::BannerView> ShowAdmobBannerCollapsible(
        std::shared_ptr<sdk::BannerView> view, const sdk::AdSize& size, sdk::AdPosition position);
    void ListenToAdEvents(const std::shared_ptr<sdk::BannerView>& view);
    void changeBannerBools(const std::shared_ptr<sdk::BannerView>& view, bool state);
    void hideAdMobBanner(const std::shared_ptr<sdk::BannerView>& view);
    void HideBannersForAppOpenAd();
    void ShowBannersForAppOpenAd();

    void showAdMobBannerTop();
    void showAdMobBannerBottom();
    void showAdMobBannerTopLeft();
    void showAdMobBannerTopRight();
    void showAdMobBannerBottomLeft();
    void showAdMobBannerBottomRight();
    void showAdMobBannerCenter();
    void showAdMobRectangleBannerTop();
    void showAdMobRectangleBannerBottom();
    void showAdMobRectangleBannerTopLeft();
    void showAdMobRectangleBannerTopRight();
    void showAdMobRectangleBannerBottomLeft();
    void showAdMobRectangleBannerBottomRight();
    void showAdMobRectangleBannerCenter();
    void showAdmobAdpativeBannerTop();
    void showAdmobAdpativeBannerBottom();
    void showAdmobAdpativeBannerCenter();
    void showAdmobAdpativeBannerTopCustomWidth();
    void showAdmobAdpativeBannerTopLeftCustomWidth();
    void showAdmobAdpativeBannerTopRightCustomWidth();
    void showAdmobAdpativeBannerBottomLeftCustomWidth();
    void showAdmobAdpativeBannerBottomRightCustomWidth();
    void showAdmobAdpativeBannerBottomCustomWidth();
    void showAdmobSmartBannerTop();
    void showAdmobSmartBannerBottom();

    void hideAdmobTopBanner();
    void hideAdmobBottomBanner();
    void hideAdmobTopLeftBanner();
    void hideAdmobTopRightBanner();
    void hideAdmobBottomLeftBanner();
    void hideAdmobBottomRightBanner();
    void hideAdmobCenterBanner();
    void hideAllAdmobBanners();

    // ---- interstitial pool ----
    void showAdmobInterstitial();
    // An interstitial is never put in front of a player on the move: it waits until the car is
    // down to walking pace, or a menu or pause is up (ads::PlayerInMotion), then shows.
    void ShowInterstitialWhenStill();
    bool interstitialWaiting() const { return interstitialWaiting_; }
    void Update() override;
    void tryToLoadAllInterstitials();
    void loadAdMobInterstital0();
    void loadAdMobInterstital1();
    void loadAdMobInterstital2();
    void loadAdMobInterstital3();
    void loadAdMobInterstital4();
    void loadInterstitialAdCustom0(const std::string& adUnitId);
    void loadInterstitialAdCustom1(const std::string& adUnitId);
    void loadInterstitialAdCustom2(const std::string& adUnitId);
    void loadInterstitialAdCustom3(const std::string& adUnitId);
    void loadInterstitialAdCustom4(const std::string& adUnitId);
    void RegisterInterEvents0(const std::shared_ptr<sdk::InterstitialAd>& ad);
    void RegisterInterEvents1(const std::shared_ptr<sdk::InterstitialAd>& ad);
    void RegisterInterEvents2(const std::shared_ptr<sdk::InterstitialAd>& ad);
    void RegisterInterEvents3(const std::shared_ptr<sdk::InterstitialAd>& ad);
    void RegisterInterEvents4(const std::shared_ptr<sdk::InterstitialAd>& ad);
    bool showAdmobInter0();
    bool showAdmobInter1();
    bool showAdmobInter2();
    bool showAdmobInter3();
    bool showAdmobInter4();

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
    void ShowAdmobRewardedVideoAd();
    void ShowAdmobRewardedVideoAdskiplevel();
    void ShowAdmobRewardedVideoAdsunlockcar();
    void ShowAdmobRewardedVideoAdsunlockpaint();
    void ShowAdmobRewardedVideoAdsunlockwheel();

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
    enum class Reward { Coins, SkipLevel, Car, Paint, Wheel };

    sdk::AdService* Service();
    void ShowBanner(size_t field, bool refused);
    void HideBanners(std::initializer_list<Banner AdsManager::*> group);
    SdkHandle<sdk::InterstitialAd>& Slot(int k);
    void LoadInterstitialSlot(int k);
    void LoadInterstitialCustom(int k, const std::string& adUnitId);
    void RegisterInterEvents(int k, const std::shared_ptr<sdk::InterstitialAd>& ad);
    // Impression: a full-screen ad is up. Closed: it is down again and `reload` fetches the next.
    void WatchFullScreen(sdk::FullScreenAd& ad, std::function<void(AdsManager&)> reload);
    bool ShowInterstitialSlot(int k);
    void ShowRewardedVideo(Reward reward);
    void PayReward(Reward reward);
    std::shared_ptr<sdk::BannerView> MakeBanner(std::shared_ptr<sdk::BannerView> view,
                                                const sdk::AdSize& size, sdk::AdPosition position,
                                                const sdk::AdRequest& request);

    bool toldNoService_ = false;
    bool interstitialWaiting_ = false;
    // A slot the network answered "no fill" (its frequency cap, an empty network) asks again
    // after a while, as a real app does, instead of staying empty until the next show.
    static constexpr double kNoFillRetrySeconds = 30;
    double retryAt_[5] = {-1, -1, -1, -1, -1};
};
