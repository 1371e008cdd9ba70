#include "game/services/register.h"

#include "core/registry.h"
#include "game/services/AdsManager.h"
#include "game/services/DonotDestroyFirebase.h"
#include "game/services/FireBaseMyCustomEvents.h"
#include "game/services/FirebaseCrashlyticsAndAnalytics.h"
#include "game/services/GameUpdateChecker.h"
#include "game/services/RemoteConfig.h"
#include "game/services/UmpManager.h"
#include "game/services/adsbutton.h"
#include "game/services/adspanel.h"
#include "game/services/atomic_fields.h"
#include "game/services/bigbanner.h"
#include "game/services/consent_memory.h"
#include "game/services/firebase.h"
#include "game/services/gameplayadpanel.h"

namespace services {

namespace {

template <class T>
void Handle(engine::Registry& r, const char* name) {
    using H = SdkHandle<T>;
    r.record<H>(name).field("filled", &H::filled).field("adUnitId", &H::adUnitId);
}

// The builder takes operations without an answer; a check run by a button or a delayed call
// does its work (a check that finds nothing starts a load) and the answer is dropped.
template <class C>
void AnsweringOp(engine::Registry& r, const char* type, const char* name, bool (C::*fn)()) {
    // Still start-up, where the registry is filled; the entry is the registry's own, not a copy.
    auto* t = const_cast<engine::ComponentType*>(r.Find(type));
    if (!t) return;
    t->ops.push_back(
        {name, engine::OpArg::Kind::None,
         [fn](engine::Component& c, const engine::OpArg&) { (static_cast<C&>(c).*fn)(); }});
}

// The public operations a scene's button may run, shared by AdsManager and adsbutton.
#define CD_ADS_BUTTON_OPS(X)                         \
    X(showAdmobInterstitial)                         \
    X(ShowAdmobRewardedInterstitial)                 \
    X(ShowAdmobRewardVideoRewardInter)               \
    X(ShowAdmobRewardedVideoAd)                      \
    X(ShowAdmobRewardedVideoAdskiplevel)             \
    X(ShowAdmobRewardedVideoAdsunlockcar)            \
    X(ShowAdmobRewardedVideoAdsunlockpaint)          \
    X(ShowAdmobRewardedVideoAdsunlockwheel)          \
    X(LoadAppOpenAd)                                 \
    X(ShowAdmobAppOpenAd)                            \
    X(showAdMobBannerTop)                            \
    X(showAdMobBannerBottom)                         \
    X(showAdMobBannerTopLeft)                        \
    X(showAdMobBannerTopRight)                       \
    X(showAdMobBannerBottomLeft)                     \
    X(showAdMobBannerBottomRight)                    \
    X(showAdMobBannerCenter)                         \
    X(showAdMobRectangleBannerTop)                   \
    X(showAdMobRectangleBannerBottom)                \
    X(showAdMobRectangleBannerTopLeft)               \
    X(showAdMobRectangleBannerTopRight)              \
    X(showAdMobRectangleBannerBottomLeft)            \
    X(showAdMobRectangleBannerBottomRight)           \
    X(showAdMobRectangleBannerCenter)                \
    X(showAdmobAdpativeBannerTop)                    \
    X(showAdmobAdpativeBannerBottom)                 \
    X(showAdmobAdpativeBannerCenter)                 \
    X(showAdmobAdpativeBannerTopCustomWidth)         \
    X(showAdmobAdpativeBannerTopLeftCustomWidth)     \
    X(showAdmobAdpativeBannerTopRightCustomWidth)    \
    X(showAdmobAdpativeBannerBottomLeftCustomWidth)  \
    X(showAdmobAdpativeBannerBottomRightCustomWidth) \
    X(showAdmobAdpativeBannerBottomCustomWidth)      \
    X(showAdmobSmartBannerTop)                       \
    X(showAdmobSmartBannerBottom)                    \
    X(hideAdmobTopBanner)                            \
    X(hideAdmobBottomBanner)                         \
    X(hideAdmobTopLeftBanner)                        \
    X(hideAdmobTopRightBanner)                       \
    X(hideAdmobBottomLeftBanner)                     \
    X(hideAdmobBottomRightBanner)                    \
    X(hideAdmobCenterBanner)                         \
    X(hideAllAdmobBanners)

void RegisterAdsManager(engine::Registry& r) {
    using A = AdsManager;
    auto t = r.type<A>("AdsManager");
    t.instance(&A::instance);
    const auto& banners = A::BannerFields();
    for (const A::BannerField& f : banners) t.field(f.name, f.view);
    for (const A::BannerField& f : banners) t.field(std::string(f.name) + "Loaded", f.loaded);
    for (const A::BannerField& f : banners) t.field(std::string(f.name) + "Showing", f.showing);
    t.field("stopappopenad", &A::stopappopenad)
        .field("stopmainmenurightbanner", &A::stopmainmenurightbanner)
        .field("stopmainmenuleftbanner", &A::stopmainmenuleftbanner)
        .field("stopgameplayrightbanner", &A::stopgameplayrightbanner)
        .field("stopgameplayleftbanner", &A::stopgameplayleftbanner)
        .field("stopmainmenuinterad", &A::stopmainmenuinterad)
        .field("stopgameplayinterad", &A::stopgameplayinterad)
        .field("stopmainmenusmartbanner", &A::stopmainmenusmartbanner)
        .field("stopgameplaysmartbanner", &A::stopgameplaysmartbanner)
        .field("stopbottomleftbanner", &A::stopbottomleftbanner)
        .field("interstitialAd0", &A::interstitialAd0)
        .field("interstitialAd1", &A::interstitialAd1)
        .field("interstitialAd2", &A::interstitialAd2)
        .field("interstitialAd3", &A::interstitialAd3)
        .field("interstitialAd4", &A::interstitialAd4)
        .field("rewardedInterstitialAD", &A::rewardedInterstitialAD)
        .field("videoAD", &A::videoAD)
        .field("thisAppOpenAd", &A::thisAppOpenAd)
        .field("screenOrientation", &A::screenOrientation)
        .field("showAppOpenAd", &A::showAppOpenAd)
        .field("StopShowingAdsOnLowEndDevices", &A::StopShowingAdsOnLowEndDevices)
        .field("admobBannerIds", &A::admobBannerIds)
        .field("admobInterstitialIds", &A::admobInterstitialIds)
        .field("admobRewardedInterstitialID", &A::admobRewardedInterstitialID)
        .field("admobRewardedVideoID", &A::admobRewardedVideoID)
        .field("appOpenAdID", &A::appOpenAdID)
        .field("ShowTestAds", &A::ShowTestAds)
        .field("minRamSize", &A::minRamSize)
        .field("isAdAlreadyShowing", &A::isAdAlreadyShowing)
        .field("deviceRam", &A::deviceRam)
        .field("wentToBackground", &A::wentToBackground)
        .field("bannerInc", &A::bannerInc)
        .field("isShowingAppOpenAd", &A::isShowingAppOpenAd);

#define CD_OP(name) t.op(#name, &A::name);
    CD_ADS_BUTTON_OPS(CD_OP)
    CD_OP(InitializeAdmob)
    CD_OP(checkForAdIds)
    CD_OP(OnInitializationComp)
    CD_OP(HideBannersForAppOpenAd)
    CD_OP(ShowBannersForAppOpenAd)
    CD_OP(tryToLoadAllInterstitials)
    CD_OP(loadAdMobInterstital0)
    CD_OP(loadAdMobInterstital1)
    CD_OP(loadAdMobInterstital2)
    CD_OP(loadAdMobInterstital3)
    CD_OP(loadAdMobInterstital4)
    CD_OP(loadInterstitialAdCustom0)
    CD_OP(loadInterstitialAdCustom1)
    CD_OP(loadInterstitialAdCustom2)
    CD_OP(loadInterstitialAdCustom3)
    CD_OP(loadInterstitialAdCustom4)
    CD_OP(loadAdmobRewardedInterstitial)
    CD_OP(LoadVideoAD)
    CD_OP(DelayInAppOpen)
#undef CD_OP

    AnsweringOp(r, "AdsManager", "checkIfAdmobRewardedInterstitialIsLoaded",
                &A::checkIfAdmobRewardedInterstitialIsLoaded);
    AnsweringOp(r, "AdsManager", "CheckIfAdmobRewardVideoRewardInterIsLoaded",
                &A::CheckIfAdmobRewardVideoRewardInterIsLoaded);
    AnsweringOp(r, "AdsManager", "CheckIfAdmobRewardedVideoIsReady",
                &A::CheckIfAdmobRewardedVideoIsReady);
    AnsweringOp(r, "AdsManager", "showAdmobInter0", &A::showAdmobInter0);
    AnsweringOp(r, "AdsManager", "showAdmobInter1", &A::showAdmobInter1);
    AnsweringOp(r, "AdsManager", "showAdmobInter2", &A::showAdmobInter2);
    AnsweringOp(r, "AdsManager", "showAdmobInter3", &A::showAdmobInter3);
    AnsweringOp(r, "AdsManager", "showAdmobInter4", &A::showAdmobInter4);
}

void RegisterAdsButton(engine::Registry& r) {
    auto t = r.type<adsbutton>("adsbutton");
#define CD_FORWARD(name) t.op(#name, &adsbutton::Forward<&AdsManager::name>);
    CD_ADS_BUTTON_OPS(CD_FORWARD)
#undef CD_FORWARD
}

#undef CD_ADS_BUTTON_OPS

void RegisterAnalytics(engine::Registry& r) {
    using F = FirebaseCrashlyticsAndAnalytics;
    r.type<F>("FirebaseCrashlyticsAndAnalytics")
        .field("dependencyStatus", &F::dependencyStatus)
        .field("IsLogEnabled", &F::IsLogEnabled)
        .field("firebaseInitialized", &F::firebaseInitialized)
        .field("firebaseDependencyChecked", &F::firebaseDependencyChecked)
        .instance(&F::instance)
        .field("remoteConfig", &F::remoteConfig)
        .op("FirebaseStart", &F::FirebaseStart)
        .op("InitializeFirebase", &F::InitializeFirebase)
        .op("LogEvent", static_cast<void (F::*)(const std::string&)>(&F::LogEvent))
        .op("AnalyticsLogin", &F::AnalyticsLogin)
        .op("ResetAnalyticsData", &F::ResetAnalyticsData)
        .op("DebugLog", &F::DebugLog)
        .op("FirebaseNotIntiCallBack", &F::FirebaseNotIntiCallBack);

    r.type<firebase>("firebase");
    r.type<DonotDestroyFirebase>("DonotDestroyFirebase")
        .field("isThisSplashScreenScene", &DonotDestroyFirebase::isThisSplashScreenScene)
        .shared("created", &DonotDestroyFirebase::created, false);

    using E = FireBaseMyCustomEvents;
    r.type<E>("FireBaseMyCustomEvents")
        .instance(&E::instance)
        .op("ModeCall", &E::ModeCall)
        .op("DebugLog", &E::DebugLog);
}

}  // namespace

void register_types(engine::Registry& r) {
    Handle<sdk::BannerView>(r, "BannerView");
    Handle<sdk::InterstitialAd>(r, "InterstitialAd");
    Handle<sdk::RewardedInterstitialAd>(r, "RewardedInterstitialAd");
    Handle<sdk::RewardedAd>(r, "RewardedAd");
    Handle<sdk::AppOpenAd>(r, "AppOpenAd");
    Handle<ConsentForm>(r, "ConsentForm");

    RegisterAdsManager(r);
    RegisterAdsButton(r);
    r.type<UmpManager>("UmpManager")
        .field("_consentForm", &UmpManager::_consentForm)
        .op("FuncStart", &UmpManager::FuncStart);
    r.type<adspanel>("adspanel").op("off", &adspanel::off);
    r.type<gameplayadpanel>("gameplayadpanel").op("off", &gameplayadpanel::off);
    r.type<bigbanner>("bigbanner");
    r.type<privacychoices>("privacychoices").op("Open", &privacychoices::Open);
    RegisterAnalytics(r);

    // Here rather than in a helper: RemoteConfig lets this function register its private fields.
    using R = RemoteConfig;
    r.type<R>("RemoteConfig")
        .shared("isRemoteConfig", &R::isRemoteConfig, false)
        .shared("dataFetched", &R::dataFetched, false)
        .instance(&R::instance)
        .shared("updateVersion", &R::updateVersion, std::string())
        .field("updatepopup", &R::updatepopup)
        .field("stopappopenad", &R::stopappopenad)
        .field("stopmainmenurightbanner", &R::stopmainmenurightbanner)
        .field("stopmainmenuleftbanner", &R::stopmainmenuleftbanner)
        .field("stopgameplayrightbanner", &R::stopgameplayrightbanner)
        .field("stopgameplayleftbanner", &R::stopgameplayleftbanner)
        .field("stopmainmenuinterad", &R::stopmainmenuinterad)
        .field("stopgameplayinterad", &R::stopgameplayinterad)
        .field("stopmainmenusmartbanner", &R::stopmainmenusmartbanner)
        .field("stopgameplaysmartbanner", &R::stopgameplaysmartbanner)
        .field("stopbottomleftbanner", &R::stopbottomleftbanner)
        .field("updatePanel", &R::updatePanel)
        .field("appversion", &R::appversion)
        .shared("AppUpdateRequire", &R::AppUpdateRequire, false)
        .field("deltaTime", &R::deltaTime)
        .field("storePageUrl", &R::storePageUrl)
        .op("InitializeFirebaseRemoteConfig", &R::InitializeFirebaseRemoteConfig)
        .op("FetchDataAsync", &R::FetchDataAsync)
        .op("ShowUpdatePanel", &R::ShowUpdatePanel)
        .op("UpdateGame", &R::UpdateGame)
        .op("Notnow", &R::Notnow)
        .op("adInit", &R::adInit);
    r.type<GameUpdateChecker>("GameUpdateChecker");
}

}  // namespace services
