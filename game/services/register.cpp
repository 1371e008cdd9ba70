/*
 * Enters component types, their fields and their operations in the engine's registry under the
 * names that scenes and checks use. Those strings are the contract: a C++ member can be renamed
 * without touching a scene as long as its registered name stays. Tables drive the repetitive
 * parts, so banner slots, switches and button operations are listed once and looped over.
 * ButtonOps builds one list that both AdsManager and adsbutton register, the first acting on
 * itself and the second on the live manager. register_types is the entry point.
 */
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

// Registers one SDK handle type as a record with the same two fields whatever T is. Each T makes a
// distinct handle type, so each needs its own call and its own name.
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
    // Find gives null for a type it does not know, and the operation is then left out without a
    // message; call this after r.type for the same name.
    if (!t) return;
    // The cast is unchecked, so C has to be the class registered under that type name. The method
    // pointer is captured by value, as the entry outlives this call.
    t->ops.push_back(
        {name, engine::OpArg::Kind::None,
         [fn](engine::Component& c, const engine::OpArg&) { (static_cast<C&>(c).*fn)(); }});
}

// Each banner slot's view by the name scenes and checks use; its flags add "Loaded" and
// "Showing" to it.
struct BannerName {
    const char* name;
    BannerSlot slot;
};
constexpr BannerName kBannerNames[] = {
    {"bannerViewTop", BannerSlot::Top},
    {"bannerViewBottom", BannerSlot::Bottom},
    {"bannerViewTopLeft", BannerSlot::TopLeft},
    {"bannerViewTopRight", BannerSlot::TopRight},
    {"bannerViewBottomLeft", BannerSlot::BottomLeft},
    {"bannerViewBottomRight", BannerSlot::BottomRight},
    {"bannerViewCenter", BannerSlot::Center},
    {"bannerViewRectangleTop", BannerSlot::RectangleTop},
    {"bannerViewRectangleBottom", BannerSlot::RectangleBottom},
    {"bannerViewRectangleTopLeft", BannerSlot::RectangleTopLeft},
    {"bannerViewRectangleTopRight", BannerSlot::RectangleTopRight},
    {"bannerViewRectangleBottomLeft", BannerSlot::RectangleBottomLeft},
    {"bannerViewRectangleBottomRight", BannerSlot::RectangleBottomRight},
    {"bannerViewRectangleCenter", BannerSlot::RectangleCenter},
    {"bannerViewFullAdaptiveCentre", BannerSlot::FullAdaptiveCentre},
    {"bannerViewFullAdaptiveTop", BannerSlot::FullAdaptiveTop},
    {"bannerViewFullAdaptiveBottom", BannerSlot::FullAdaptiveBottom},
    {"bannerViewCustomWidthAdaptiveCentre", BannerSlot::CustomWidthAdaptiveCentre},
    {"bannerViewCustomWidthAdaptiveTop", BannerSlot::CustomWidthAdaptiveTop},
    {"bannerViewCustomWidthAdaptiveTopLeft", BannerSlot::CustomWidthAdaptiveTopLeft},
    {"bannerViewCustomWidthAdaptiveTopRight", BannerSlot::CustomWidthAdaptiveTopRight},
    {"bannerViewCustomWidthAdaptiveBottom", BannerSlot::CustomWidthAdaptiveBottom},
    {"bannerViewCustomWidthAdaptiveBottomLeft", BannerSlot::CustomWidthAdaptiveBottomLeft},
    {"bannerViewCustomWidthAdaptiveBottomRight", BannerSlot::CustomWidthAdaptiveBottomRight},
    {"bannerViewSmartTop", BannerSlot::SmartTop},
    {"bannerViewSmartBottom", BannerSlot::SmartBottom},
};
// The 26 rows have to equal kBannerSlots, so a slot added to the manager stops the build until it
// gets a name. The check counts rows and does not compare the slots in them; keep each slot to one
// row.
static_assert(sizeof(kBannerNames) / sizeof(kBannerNames[0]) == AdsManager::kBannerSlots,
              "every banner slot is named");

// The banner show operations; the full-width adaptive centre slot has none.
constexpr BannerName kShowBannerOps[] = {
    {"showAdMobBannerTop", BannerSlot::Top},
    {"showAdMobBannerBottom", BannerSlot::Bottom},
    {"showAdMobBannerTopLeft", BannerSlot::TopLeft},
    {"showAdMobBannerTopRight", BannerSlot::TopRight},
    {"showAdMobBannerBottomLeft", BannerSlot::BottomLeft},
    {"showAdMobBannerBottomRight", BannerSlot::BottomRight},
    {"showAdMobBannerCenter", BannerSlot::Center},
    {"showAdMobRectangleBannerTop", BannerSlot::RectangleTop},
    {"showAdMobRectangleBannerBottom", BannerSlot::RectangleBottom},
    {"showAdMobRectangleBannerTopLeft", BannerSlot::RectangleTopLeft},
    {"showAdMobRectangleBannerTopRight", BannerSlot::RectangleTopRight},
    {"showAdMobRectangleBannerBottomLeft", BannerSlot::RectangleBottomLeft},
    {"showAdMobRectangleBannerBottomRight", BannerSlot::RectangleBottomRight},
    {"showAdMobRectangleBannerCenter", BannerSlot::RectangleCenter},
    {"showAdmobAdpativeBannerTop", BannerSlot::FullAdaptiveTop},
    {"showAdmobAdpativeBannerBottom", BannerSlot::FullAdaptiveBottom},
    {"showAdmobAdpativeBannerCenter", BannerSlot::FullAdaptiveCentre},
    {"showAdmobAdpativeBannerTopCustomWidth", BannerSlot::CustomWidthAdaptiveTop},
    {"showAdmobAdpativeBannerTopLeftCustomWidth", BannerSlot::CustomWidthAdaptiveTopLeft},
    {"showAdmobAdpativeBannerTopRightCustomWidth", BannerSlot::CustomWidthAdaptiveTopRight},
    {"showAdmobAdpativeBannerBottomLeftCustomWidth", BannerSlot::CustomWidthAdaptiveBottomLeft},
    {"showAdmobAdpativeBannerBottomRightCustomWidth", BannerSlot::CustomWidthAdaptiveBottomRight},
    {"showAdmobAdpativeBannerBottomCustomWidth", BannerSlot::CustomWidthAdaptiveBottom},
    {"showAdmobSmartBannerTop", BannerSlot::SmartTop},
    {"showAdmobSmartBannerBottom", BannerSlot::SmartBottom},
};

struct HideOp {
    const char* name;
    sdk::AdPosition position;
};
// Hiding goes by screen position, showing by slot: seven operations here face 25 show operations.
// One position serves more than one kind of banner, as when the advertisement panels show
// RectangleBottomLeft and hide BottomLeft.
constexpr HideOp kHideBannerOps[] = {
    {"hideAdmobTopBanner", sdk::AdPosition::Top},
    {"hideAdmobBottomBanner", sdk::AdPosition::Bottom},
    {"hideAdmobTopLeftBanner", sdk::AdPosition::TopLeft},
    {"hideAdmobTopRightBanner", sdk::AdPosition::TopRight},
    {"hideAdmobBottomLeftBanner", sdk::AdPosition::BottomLeft},
    {"hideAdmobBottomRightBanner", sdk::AdPosition::BottomRight},
    {"hideAdmobCenterBanner", sdk::AdPosition::Center},
};

// A std::function over AdsManager& lets plain member functions and lambdas carrying a reward, slot
// or position stand in the same list.
struct AdsOp {
    std::string name;
    std::function<void(AdsManager&)> run;
};

// The public operations a scene's button may run, in one list for AdsManager and adsbutton.
const std::vector<AdsOp>& ButtonOps() {
    // Built once, on the first call, and kept for the rest of the program, so the reference
    // returned stays valid for both callers.
    static const std::vector<AdsOp> ops = [] {
        using A = AdsManager;
        std::vector<AdsOp> v = {
            {"showAdmobInterstitial", &A::showAdmobInterstitial},
            {"ShowAdmobRewardedInterstitial", &A::ShowAdmobRewardedInterstitial},
            {"ShowAdmobRewardVideoRewardInter", &A::ShowAdmobRewardVideoRewardInter},
        };
        // Five names for one method: each fixes the Reward handed to ShowRewardedVideo, so a
        // button needs no argument to say what is earned.
        const std::pair<const char*, A::Reward> rewarded[] = {
            {"ShowAdmobRewardedVideoAd", A::Reward::Coins},
            {"ShowAdmobRewardedVideoAdskiplevel", A::Reward::SkipLevel},
            {"ShowAdmobRewardedVideoAdsunlockcar", A::Reward::Car},
            {"ShowAdmobRewardedVideoAdsunlockpaint", A::Reward::Paint},
            {"ShowAdmobRewardedVideoAdsunlockwheel", A::Reward::Wheel},
        };
        // The capture is written reward = reward because C++17 does not let a lambda capture a
        // structured binding by its bare name.
        for (auto [name, reward] : rewarded)
            v.push_back({name, [reward = reward](A& m) { m.ShowRewardedVideo(reward); }});
        v.push_back({"LoadAppOpenAd", &A::LoadAppOpenAd});
        v.push_back({"ShowAdmobAppOpenAd", &A::ShowAdmobAppOpenAd});
        // Adds 25 operations, one for each banner slot except CustomWidthAdaptiveCentre. The slot
        // is copied into the lambda, and the names are registered exactly as the table spells
        // them.
        for (const BannerName& b : kShowBannerOps)
            v.push_back({b.name, [slot = b.slot](A& m) { m.Show(slot); }});
        for (const HideOp& h : kHideBannerOps)
            v.push_back({h.name, [position = h.position](A& m) { m.Hide(position); }});
        v.push_back({"hideAllAdmobBanners", &A::HideAllBanners});
        return v;
    }();
    return ops;
}

void RegisterAdsManager(engine::Registry& r) {
    using A = AdsManager;
    using Banner = A::Banner;
    auto t = r.type<A>("AdsManager");
    t.instance(&A::instance);
    // Banners are reached through the banner(slot) accessor and not through a member pointer, so
    // each field is given as a function that returns a reference into the manager it is handed.
    for (const BannerName& b : kBannerNames)
        t.fieldAt<Banner>(b.name, [s = b.slot](A& m) -> Banner& { return m.banner(s).view; });
    // The name is wrapped in std::string because two character pointers cannot be added:
    // bannerViewTop becomes bannerViewTopLoaded. Separate loops register the 26 views first, then
    // the Loaded flags, then the Showing flags.
    for (const BannerName& b : kBannerNames)
        t.fieldAt<bool>(std::string(b.name) + "Loaded",
                        [s = b.slot](A& m) -> bool& { return m.banner(s).loaded; });
    for (const BannerName& b : kBannerNames)
        t.fieldAt<bool>(std::string(b.name) + "Showing",
                        [s = b.slot](A& m) -> bool& { return m.banner(s).showing; });
    // The member pointer from the table picks the switch, so a new row in kPlacementSwitches
    // becomes a field here and on RemoteConfig without a change to either loop.
    for (const PlacementSwitchName& p : kPlacementSwitches)
        t.fieldAt<bool>(p.field, [member = p.member](A& m) -> bool& { return m.switches.*member; });
    // Numbering starts at 0; interstitialAd0 is the slot that InterstitialReady and the
    // advertisement panels test.
    for (int k = 0; k < A::kInterstitialSlots; ++k)
        t.fieldAt<A::Interstitial>("interstitialAd" + std::to_string(k),
                                   [k](A& m) -> A::Interstitial& { return m.interstitial(k); });
    t.field("rewardedInterstitialAD", &A::rewardedInterstitialAD)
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

    for (const AdsOp& o : ButtonOps()) t.opCall(o.name, o.run);
    // These stay outside the shared list, so AdsManager has them and adsbutton does not.
    // OnInitializationComp is the registered name of OnInitializationComplete.
    t.op("InitializeAdmob", &A::InitializeAdmob)
        .op("checkForAdIds", &A::checkForAdIds)
        .op("OnInitializationComp", &A::OnInitializationComplete)
        .op("HideBannersForAppOpenAd", &A::HideBannersForAppOpenAd)
        .op("ShowBannersForAppOpenAd", &A::ShowBannersForAppOpenAd)
        .op("tryToLoadAllInterstitials", &A::tryToLoadAllInterstitials);
    for (int k = 0; k < A::kInterstitialSlots; ++k)
        t.opCall("loadAdMobInterstital" + std::to_string(k), [k](A& m) { m.LoadInterstitial(k); });
    // The string comes with the call and goes on as the second argument of LoadInterstitial, where
    // the loop above passes the slot alone.
    for (int k = 0; k < A::kInterstitialSlots; ++k)
        t.opCall("loadInterstitialAdCustom" + std::to_string(k),
                 [k](A& m, const std::string& id) { m.LoadInterstitial(k, id); });
    t.op("loadAdmobRewardedInterstitial", &A::loadAdmobRewardedInterstitial)
        .op("LoadVideoAD", &A::LoadVideoAD)
        .op("DelayInAppOpen", &A::DelayInAppOpen);

    // These three return bool, so they go through AnsweringOp, which looks AdsManager up by name;
    // r.type at the top of this function has to come first.
    AnsweringOp(r, "AdsManager", "checkIfAdmobRewardedInterstitialIsLoaded",
                &A::checkIfAdmobRewardedInterstitialIsLoaded);
    AnsweringOp(r, "AdsManager", "CheckIfAdmobRewardVideoRewardInterIsLoaded",
                &A::CheckIfAdmobRewardVideoRewardInterIsLoaded);
    AnsweringOp(r, "AdsManager", "CheckIfAdmobRewardedVideoIsReady",
                &A::CheckIfAdmobRewardedVideoIsReady);
    // The answer is dropped, as for the checks above.
    for (int k = 0; k < A::kInterstitialSlots; ++k)
        t.opCall("showAdmobInter" + std::to_string(k), [k](A& m) { m.ShowInterstitial(k); });
}

void RegisterAdsButton(engine::Registry& r) {
    auto t = r.type<adsbutton>("adsbutton");
    // Each function is copied into a wrapper that ignores the adsbutton it is called on, which
    // gives adsbutton the same operation names as the manager's button list.
    for (const AdsOp& o : ButtonOps())
        t.opCall(o.name, [run = o.run](adsbutton&) {
            // Looked up when the operation runs, not at registration, when the manager may not
            // exist yet; with none alive the press does nothing.
            if (AdsManager* ads = AdsManager::instance.get()) run(*ads);
        });
}

void RegisterAnalytics(engine::Registry& r) {
    using F = FirebaseCrashlyticsAndAnalytics;
    // Status fields that are atomics are entered as the plain bool or int they wrap, through the
    // specialisations in atomic_fields.h, which is why that header is included. The cast on
    // LogEvent picks the overload taking one string. FirebaseNotIntiCallBack is the registered
    // name of OnFirebaseNotInitialised.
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
        .op("FirebaseNotIntiCallBack", &F::OnFirebaseNotInitialised);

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

// The handle records go in first, ahead of the component types with fields of those types.
void register_types(engine::Registry& r) {
    Handle<sdk::BannerView>(r, "BannerView");
    Handle<sdk::InterstitialAd>(r, "InterstitialAd");
    Handle<sdk::RewardedInterstitialAd>(r, "RewardedInterstitialAd");
    Handle<sdk::RewardedAd>(r, "RewardedAd");
    Handle<sdk::AppOpenAd>(r, "AppOpenAd");
    Handle<ConsentForm>(r, "ConsentForm");

    RegisterAdsManager(r);
    RegisterAdsButton(r);
    // FuncStart, the registered name of RequestConsentInfo, makes the request without the 0.25
    // second delay that Start adds.
    r.type<UmpManager>("UmpManager")
        .field("_consentForm", &UmpManager::consentForm)
        .op("FuncStart", &UmpManager::RequestConsentInfo);
    // Running off early closes the panel, and its OnDisable then hides the rectangle and may show
    // the interstitial, just as after the 6 seconds.
    r.type<adspanel>("adspanel").op("off", &adspanel::off);
    r.type<gameplayadpanel>("gameplayadpanel").op("off", &gameplayadpanel::off);
    r.type<bigbanner>("bigbanner");
    r.type<privacychoices>("privacychoices").op("Open", &privacychoices::Open);
    RegisterAnalytics(r);

    // Here rather than in a helper: RemoteConfig lets this function register its private fields.
    using R = RemoteConfig;
    auto rc = r.type<R>("RemoteConfig");
    // Static members go in through shared or instance, by plain address, and members of each
    // object through field. The registered name updatepopup stands for showUpdatePopup.
    rc.shared("isRemoteConfig", &R::isRemoteConfig, false)
        .shared("dataFetched", &R::dataFetched, false)
        .instance(&R::instance)
        .shared("updateVersion", &R::updateVersion, std::string())
        .field("updatepopup", &R::showUpdatePopup);
    // The same names as on AdsManager, but bound to this component's own switches: a write through
    // these fields does not by itself change the manager's copy.
    for (const PlacementSwitchName& p : kPlacementSwitches)
        rc.fieldAt<bool>(p.field,
                         [member = p.member](R& c) -> bool& { return c.switches.*member; });
    rc.field("updatePanel", &R::updatePanel)
        .field("appversion", &R::appversion)
        .shared("AppUpdateRequire", &R::AppUpdateRequire, false)
        .field("deltaTime", &R::deltaTime)
        .field("storePageUrl", &R::storePageUrl)
        .op("InitializeFirebaseRemoteConfig", &R::InitializeFirebaseRemoteConfig)
        .op("FetchDataAsync", &R::FetchDataAsync)
        .op("ShowUpdatePanel", &R::ShowUpdatePanel)
        .op("UpdateGame", &R::UpdateGame)
        .op("Notnow", &R::NotNow)
        .op("adInit", &R::adInit);
    r.type<GameUpdateChecker>("GameUpdateChecker");
}

}  // namespace services
