#include "game/services/AdsManager.h"

#include "game/services/ads_access.h"

#include "game/gamestate/prefs.h"
#include "game/gamestate/rewards.h"
#include "core/engine.h"
#include "servers/sdk/ads.h"

engine::Ref<AdsManager> AdsManager::instance;

using sdk::AdPosition;
using sdk::AdSize;
using sdk::TestAdUnits;

namespace {

using M = AdsManager;

// The five size families a banner field is made in.
enum class Family { Standard, Rectangle, AdaptiveFull, Adaptive500, Smart };

struct Placement {
    AdPosition position;
    Family family;
};

// Banner fields by index, in declaration order; `kPlacements` holds the same order.
enum BannerIndex : size_t {
    kTop,
    kBottom,
    kTopLeft,
    kTopRight,
    kBottomLeft,
    kBottomRight,
    kCenter,
    kRectangleTop,
    kRectangleBottom,
    kRectangleTopLeft,
    kRectangleTopRight,
    kRectangleBottomLeft,
    kRectangleBottomRight,
    kRectangleCenter,
    kFullAdaptiveCentre,
    kFullAdaptiveTop,
    kFullAdaptiveBottom,
    kCustomWidthAdaptiveCentre,
    kCustomWidthAdaptiveTop,
    kCustomWidthAdaptiveTopLeft,
    kCustomWidthAdaptiveTopRight,
    kCustomWidthAdaptiveBottom,
    kCustomWidthAdaptiveBottomLeft,
    kCustomWidthAdaptiveBottomRight,
    kSmartTop,
    kSmartBottom,
};

constexpr Placement kPlacements[] = {
    {AdPosition::Top, Family::Standard},
    {AdPosition::Bottom, Family::Standard},
    {AdPosition::TopLeft, Family::Standard},
    {AdPosition::TopRight, Family::Standard},
    {AdPosition::BottomLeft, Family::Standard},
    {AdPosition::BottomRight, Family::Standard},
    {AdPosition::Center, Family::Standard},
    {AdPosition::Top, Family::Rectangle},
    {AdPosition::Bottom, Family::Rectangle},
    {AdPosition::TopLeft, Family::Rectangle},
    {AdPosition::TopRight, Family::Rectangle},
    {AdPosition::BottomLeft, Family::Rectangle},
    {AdPosition::BottomRight, Family::Rectangle},
    {AdPosition::Center, Family::Rectangle},
    {AdPosition::Center, Family::AdaptiveFull},
    {AdPosition::Top, Family::AdaptiveFull},
    {AdPosition::Bottom, Family::AdaptiveFull},
    {AdPosition::Center, Family::Adaptive500},
    {AdPosition::Top, Family::Adaptive500},
    {AdPosition::TopLeft, Family::Adaptive500},
    {AdPosition::TopRight, Family::Adaptive500},
    {AdPosition::Bottom, Family::Adaptive500},
    {AdPosition::BottomLeft, Family::Adaptive500},
    {AdPosition::BottomRight, Family::Adaptive500},
    {AdPosition::Top, Family::Smart},
    {AdPosition::Bottom, Family::Smart},
};
static_assert(sizeof(kPlacements) / sizeof(kPlacements[0]) == kSmartBottom + 1,
              "one placement per banner field");

// Rewards reach the shops and the stunt scene by type name, so services need none of their headers.
bool CallInstance(engine::Engine& e, const char* type, const char* op) {
    const engine::ComponentType* t = e.registry().Find(type);
    if (!t || !t->instance) return false;
    engine::Component* target = t->instance();
    const engine::OpInfo* o = t->Op(op);
    if (!target || !o || o->arg != engine::OpArg::Kind::None) return false;
    o->call(*target, engine::OpArg{});
    return true;
}

}  // namespace

#define CD_BANNER_FIELD(n) \
    { #n, &M::n, &M::n##Loaded, &M::n##Showing }

const std::vector<AdsManager::BannerField>& AdsManager::BannerFields() {
    static const std::vector<BannerField> fields = {
        CD_BANNER_FIELD(bannerViewTop),
        CD_BANNER_FIELD(bannerViewBottom),
        CD_BANNER_FIELD(bannerViewTopLeft),
        CD_BANNER_FIELD(bannerViewTopRight),
        CD_BANNER_FIELD(bannerViewBottomLeft),
        CD_BANNER_FIELD(bannerViewBottomRight),
        CD_BANNER_FIELD(bannerViewCenter),
        CD_BANNER_FIELD(bannerViewRectangleTop),
        CD_BANNER_FIELD(bannerViewRectangleBottom),
        CD_BANNER_FIELD(bannerViewRectangleTopLeft),
        CD_BANNER_FIELD(bannerViewRectangleTopRight),
        CD_BANNER_FIELD(bannerViewRectangleBottomLeft),
        CD_BANNER_FIELD(bannerViewRectangleBottomRight),
        CD_BANNER_FIELD(bannerViewRectangleCenter),
        CD_BANNER_FIELD(bannerViewFullAdaptiveCentre),
        CD_BANNER_FIELD(bannerViewFullAdaptiveTop),
        CD_BANNER_FIELD(bannerViewFullAdaptiveBottom),
        CD_BANNER_FIELD(bannerViewCustomWidthAdaptiveCentre),
        CD_BANNER_FIELD(bannerViewCustomWidthAdaptiveTop),
        CD_BANNER_FIELD(bannerViewCustomWidthAdaptiveTopLeft),
        CD_BANNER_FIELD(bannerViewCustomWidthAdaptiveTopRight),
        CD_BANNER_FIELD(bannerViewCustomWidthAdaptiveBottom),
        CD_BANNER_FIELD(bannerViewCustomWidthAdaptiveBottomLeft),
        CD_BANNER_FIELD(bannerViewCustomWidthAdaptiveBottomRight),
        CD_BANNER_FIELD(bannerViewSmartTop),
        CD_BANNER_FIELD(bannerViewSmartBottom),
    };
    return fields;
}

#undef CD_BANNER_FIELD

// ---- creation, start-up ----

void AdsManager::Awake() {
    if (instance && instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    minRamSize = 2048;
    deviceRam = static_cast<float>(engine().deviceMemoryMB());
    engine().DontDestroyOnLoad(&gameObject());
}

bool AdsManager::LowMemoryGate() const {
    return StopShowingAdsOnLowEndDevices && deviceRam < static_cast<float>(minRamSize);
}

sdk::AdService* AdsManager::Service() {
    sdk::AdService* ads = engine().service<sdk::AdService>();
    if (!ads && !toldNoService_) {
        toldNoService_ = true;
        engine().log().Error(
            "AdsManager: no advertising service; no advertisement is shown in this run");
    }
    return ads;
}

void AdsManager::InitializeAdmob() {
    if (LowMemoryGate()) {
        engine().log().Info("AdsManager: " + std::to_string(static_cast<int>(deviceRam)) +
                            " MB of memory is below " + std::to_string(minRamSize) +
                            " MB; no advertisements in this run");
        engine().LoadScene("mainmenu");
        return;
    }
    checkForAdIds();
    sdk::AdService* ads = Service();
    if (!ads) {
        engine().LoadScene("mainmenu");
        return;
    }
    engine::Ref<AdsManager> self(this);
    ads->Initialize([self] {
        if (AdsManager* m = self.get()) m->OnInitializationComp();
    });
}

void AdsManager::OnInitializationComp() {
    InvokeRealtime("LoadVideoAD", 5.0f);
    tryToLoadAllInterstitials();
    InvokeRealtime("loadAdmobRewardedInterstitial", 6.0f);
    if (showAppOpenAd) LoadAppOpenAd();
    engine().LoadScene("mainmenu");
}

void AdsManager::checkForAdIds() {
    if (!admobBannerIds.empty() && admobBannerIds[0].empty())
        admobBannerIds[0] = TestAdUnits::kBanner;
    for (std::string& id : admobInterstitialIds)
        if (id.empty()) id = TestAdUnits::kInterstitial;
    if (admobRewardedInterstitialID.empty())
        admobRewardedInterstitialID = TestAdUnits::kRewardedInterstitial;
    if (admobRewardedVideoID.empty()) admobRewardedVideoID = TestAdUnits::kRewarded;
    if (appOpenAdID.empty()) appOpenAdID = TestAdUnits::kAppOpen;
}

sdk::AdRequest AdsManager::CreateAdRequest() const {
    return sdk::AdRequest{};
}

// ---- banners ----

std::shared_ptr<sdk::BannerView> AdsManager::MakeBanner(std::shared_ptr<sdk::BannerView> view,
                                                        const AdSize& size, AdPosition position,
                                                        const sdk::AdRequest& request) {
    if (LowMemoryGate()) return nullptr;
    if (view) view->Destroy();
    std::string id;
    if (ShowTestAds) {
        id = TestAdUnits::kBanner;
    } else {
        const int count = static_cast<int>(admobBannerIds.size());
        // A negative index set in a scene starts the rotation afresh instead of reading outside.
        if (bannerInc < 0) bannerInc = 0;
        id = bannerInc < count && !admobBannerIds[bannerInc].empty()
                 ? admobBannerIds[bannerInc]
                 : std::string(TestAdUnits::kBanner);
        ++bannerInc;
        if (bannerInc >= count) bannerInc = 0;
    }
    sdk::AdService* ads = Service();
    if (!ads) return nullptr;
    std::shared_ptr<sdk::BannerView> banner = ads->CreateBanner(id, size, position);
    banner->LoadAd(request);
    ListenToAdEvents(banner);
    return banner;
}

std::shared_ptr<sdk::BannerView> AdsManager::showAdmobBanner(std::shared_ptr<sdk::BannerView> view,
                                                             const AdSize& size,
                                                             AdPosition position) {
    return MakeBanner(std::move(view), size, position, CreateAdRequest());
}

std::shared_ptr<sdk::BannerView> AdsManager::ShowAdmobBannerCollapsible(
    std::shared_ptr<sdk::BannerView> view, const AdSize& size, AdPosition position) {
    sdk::AdRequest request = CreateAdRequest();
    if (position == AdPosition::Top) request.extras["collapsible"] = "top";
    if (position == AdPosition::Bottom) request.extras["collapsible"] = "bottom";
    return MakeBanner(std::move(view), size, position, request);
}

void AdsManager::ListenToAdEvents(const std::shared_ptr<sdk::BannerView>& view) {
    if (!view) return;
    engine::Ref<AdsManager> self(this);
    // The view keeps these handlers, so they hold it weakly.
    std::weak_ptr<sdk::BannerView> weak = view;
    view->OnAdLoaded = [self, weak] {
        if (AdsManager* m = self.get()) m->changeBannerBools(weak.lock(), true);
    };
    view->OnAdLoadFailed = [self, weak](const sdk::AdError&) {
        if (AdsManager* m = self.get()) m->changeBannerBools(weak.lock(), false);
    };
}

void AdsManager::changeBannerBools(const std::shared_ptr<sdk::BannerView>& view, bool state) {
    if (!view) return;
    for (const BannerField& f : BannerFields())
        if ((this->*f.view).object == view) {
            this->*f.loaded = state;
            this->*f.showing = state;
            return;
        }
}

void AdsManager::hideAdMobBanner(const std::shared_ptr<sdk::BannerView>& view) {
    if (view) view->Hide();
}

void AdsManager::ShowBanner(size_t index, bool refused) {
    if (refused || LowMemoryGate()) return;
    const BannerField& f = BannerFields()[index];
    Banner& view = this->*f.view;
    if (this->*f.loaded) {
        if (view) {
            view->Show();
            this->*f.showing = true;
        }
        return;
    }
    AdSize size = AdSize::Standard();
    const Placement& p = kPlacements[index];
    sdk::AdService* ads = Service();
    switch (p.family) {
        case Family::Standard:
            size = AdSize::Standard();
            break;
        case Family::Rectangle:
            size = AdSize::MediumRectangle();
            break;
        case Family::Smart:
            size = AdSize::Smart();
            break;
        case Family::AdaptiveFull:
            size = ads ? ads->CurrentOrientationAnchoredAdaptiveSize(AdSize::kFullWidth)
                       : AdSize::AnchoredAdaptive(AdSize::kFullWidth);
            break;
        case Family::Adaptive500:
            size = ads ? ads->CurrentOrientationAnchoredAdaptiveSize(500)
                       : AdSize::AnchoredAdaptive(500);
            break;
    }
    view = showAdmobBanner(view.object, size, p.position);
}

void AdsManager::showAdMobBannerTop() {
    ShowBanner(kTop, false);
}
void AdsManager::showAdMobBannerBottom() {
    ShowBanner(kBottom, false);
}
void AdsManager::showAdMobBannerTopLeft() {
    ShowBanner(kTopLeft, stopmainmenuleftbanner);
}
void AdsManager::showAdMobBannerTopRight() {
    ShowBanner(kTopRight, stopmainmenurightbanner);
}
void AdsManager::showAdMobBannerBottomLeft() {
    ShowBanner(kBottomLeft, false);
}
void AdsManager::showAdMobBannerBottomRight() {
    ShowBanner(kBottomRight, false);
}
void AdsManager::showAdMobBannerCenter() {
    ShowBanner(kCenter, false);
}
void AdsManager::showAdMobRectangleBannerTop() {
    ShowBanner(kRectangleTop, false);
}
void AdsManager::showAdMobRectangleBannerBottom() {
    ShowBanner(kRectangleBottom, false);
}
void AdsManager::showAdMobRectangleBannerTopLeft() {
    ShowBanner(kRectangleTopLeft, false);
}
void AdsManager::showAdMobRectangleBannerTopRight() {
    ShowBanner(kRectangleTopRight, false);
}
void AdsManager::showAdMobRectangleBannerBottomLeft() {
    ShowBanner(kRectangleBottomLeft, false);
}
void AdsManager::showAdMobRectangleBannerBottomRight() {
    ShowBanner(kRectangleBottomRight, false);
}
void AdsManager::showAdMobRectangleBannerCenter() {
    ShowBanner(kRectangleCenter, false);
}
void AdsManager::showAdmobAdpativeBannerTop() {
    ShowBanner(kFullAdaptiveTop, false);
}
void AdsManager::showAdmobAdpativeBannerBottom() {
    ShowBanner(kFullAdaptiveBottom, false);
}
void AdsManager::showAdmobAdpativeBannerCenter() {
    ShowBanner(kFullAdaptiveCentre, false);
}
void AdsManager::showAdmobAdpativeBannerTopCustomWidth() {
    ShowBanner(kCustomWidthAdaptiveTop, false);
}
void AdsManager::showAdmobAdpativeBannerTopLeftCustomWidth() {
    ShowBanner(kCustomWidthAdaptiveTopLeft, false);
}
void AdsManager::showAdmobAdpativeBannerTopRightCustomWidth() {
    ShowBanner(kCustomWidthAdaptiveTopRight, false);
}
void AdsManager::showAdmobAdpativeBannerBottomLeftCustomWidth() {
    ShowBanner(kCustomWidthAdaptiveBottomLeft, false);
}
void AdsManager::showAdmobAdpativeBannerBottomRightCustomWidth() {
    ShowBanner(kCustomWidthAdaptiveBottomRight, false);
}
void AdsManager::showAdmobAdpativeBannerBottomCustomWidth() {
    ShowBanner(kCustomWidthAdaptiveBottom, false);
}
void AdsManager::showAdmobSmartBannerTop() {
    ShowBanner(kSmartTop, false);
}
void AdsManager::showAdmobSmartBannerBottom() {
    ShowBanner(kSmartBottom, false);
}

void AdsManager::HideBanners(std::initializer_list<Banner AdsManager::*> group) {
    for (Banner AdsManager::*field : group) hideAdMobBanner((this->*field).object);
}

void AdsManager::hideAdmobTopBanner() {
    HideBanners({&M::bannerViewTop, &M::bannerViewRectangleTop, &M::bannerViewFullAdaptiveTop,
                 &M::bannerViewCustomWidthAdaptiveTop, &M::bannerViewSmartTop});
}

void AdsManager::hideAdmobBottomBanner() {
    HideBanners({&M::bannerViewBottom, &M::bannerViewRectangleBottom,
                 &M::bannerViewFullAdaptiveBottom, &M::bannerViewCustomWidthAdaptiveBottom,
                 &M::bannerViewSmartBottom});
}

void AdsManager::hideAdmobTopLeftBanner() {
    HideBanners({&M::bannerViewTopLeft, &M::bannerViewRectangleTopLeft,
                 &M::bannerViewCustomWidthAdaptiveTopLeft});
}

void AdsManager::hideAdmobTopRightBanner() {
    HideBanners({&M::bannerViewTopRight, &M::bannerViewRectangleTopRight,
                 &M::bannerViewCustomWidthAdaptiveTopRight});
}

void AdsManager::hideAdmobBottomLeftBanner() {
    HideBanners({&M::bannerViewBottomLeft, &M::bannerViewRectangleBottomLeft,
                 &M::bannerViewCustomWidthAdaptiveBottomLeft});
}

void AdsManager::hideAdmobBottomRightBanner() {
    HideBanners({&M::bannerViewBottomRight, &M::bannerViewRectangleBottomRight,
                 &M::bannerViewCustomWidthAdaptiveBottomRight});
}

void AdsManager::hideAdmobCenterBanner() {
    HideBanners({&M::bannerViewCenter, &M::bannerViewRectangleCenter,
                 &M::bannerViewFullAdaptiveCentre, &M::bannerViewCustomWidthAdaptiveCentre});
}

void AdsManager::hideAllAdmobBanners() {
    hideAdmobTopBanner();
    hideAdmobBottomBanner();
    hideAdmobBottomLeftBanner();
    hideAdmobBottomRightBanner();
    hideAdmobCenterBanner();
    hideAdmobTopLeftBanner();
    hideAdmobTopRightBanner();
}

void AdsManager::HideBannersForAppOpenAd() {
    if (LowMemoryGate()) return;
    for (const BannerField& f : BannerFields())
        if ((this->*f.view) && this->*f.showing) (this->*f.view)->Hide();
}

void AdsManager::ShowBannersForAppOpenAd() {
    if (LowMemoryGate()) return;
    for (const BannerField& f : BannerFields())
        if ((this->*f.view) && this->*f.showing) (this->*f.view)->Show();
}

// ---- interstitial pool ----

SdkHandle<sdk::InterstitialAd>& AdsManager::Slot(int k) {
    switch (k) {
        case 1:
            return interstitialAd1;
        case 2:
            return interstitialAd2;
        case 3:
            return interstitialAd3;
        case 4:
            return interstitialAd4;
        default:
            return interstitialAd0;
    }
}

// The manager's timers run on the clock, so behind the pause (time scale 0) the advertisements
// still load and an app-open one still follows a return from the background.
void AdsManager::tryToLoadAllInterstitials() {
    InvokeRealtime("loadAdMobInterstital0", 0.5f);
    InvokeRealtime("loadAdMobInterstital1", 1.0f);
    InvokeRealtime("loadAdMobInterstital2", 1.5f);
    InvokeRealtime("loadAdMobInterstital3", 2.0f);
    InvokeRealtime("loadAdMobInterstital4", 2.5f);
}

void AdsManager::LoadInterstitialSlot(int k) {
    if (LowMemoryGate()) return;
    SdkHandle<sdk::InterstitialAd>& slot = Slot(k);
    if (slot) {
        slot->Destroy();
        slot.Clear();
    }
    if (ShowTestAds) {
        LoadInterstitialCustom(k, TestAdUnits::kInterstitial);
    } else if (admobInterstitialIds.size() > static_cast<size_t>(k)) {
        LoadInterstitialCustom(k, admobInterstitialIds[k]);
    }
}

void AdsManager::LoadInterstitialCustom(int k, const std::string& adUnitId) {
    sdk::AdService* ads = Service();
    if (!ads) return;
    engine::Ref<AdsManager> self(this);
    ads->LoadInterstitial(
        adUnitId, CreateAdRequest(),
        [self, k](std::shared_ptr<sdk::InterstitialAd> ad, std::optional<sdk::AdError> error) {
            AdsManager* m = self.get();
            if (!m) return;
            if (error && error->code == sdk::AdErrorCode::NoFill)
                m->retryAt_[k] = m->engine().unscaledTime() + kNoFillRetrySeconds;
            if (error || !ad) return;
            m->retryAt_[k] = -1;
            m->Slot(k) = ad;
            m->RegisterInterEvents(k, ad);
        });
}

void AdsManager::WatchFullScreen(sdk::FullScreenAd& ad, std::function<void(AdsManager&)> reload) {
    engine::Ref<AdsManager> self(this);
    ad.OnAdImpressionRecorded = [self] {
        if (AdsManager* m = self.get()) m->isAdAlreadyShowing = true;
    };
    ad.OnAdFullScreenContentClosed = [self, reload = std::move(reload)] {
        AdsManager* m = self.get();
        if (!m) return;
        m->wentToBackground = false;
        reload(*m);
        m->isAdAlreadyShowing = false;
    };
}

void AdsManager::RegisterInterEvents(int k, const std::shared_ptr<sdk::InterstitialAd>& ad) {
    if (ad) WatchFullScreen(*ad, [k](AdsManager& m) { m.LoadInterstitialSlot(k); });
}

bool AdsManager::ShowInterstitialSlot(int k) {
    SdkHandle<sdk::InterstitialAd>& slot = Slot(k);
    if (!slot || !slot->CanShowAd()) return false;
    slot->Show();
    tryToLoadAllInterstitials();
    return true;
}

void AdsManager::showAdmobInterstitial() {
    if (LowMemoryGate()) return;
    interstitialWaiting_ = false;
    if (showAdmobInter0() || showAdmobInter1() || showAdmobInter2() || showAdmobInter3() ||
        showAdmobInter4())
        return;
    tryToLoadAllInterstitials();
}

void AdsManager::ShowInterstitialWhenStill() {
    if (ads::PlayerInMotion()) {
        interstitialWaiting_ = true;
        return;
    }
    interstitialWaiting_ = false;
    showAdmobInterstitial();
}

void AdsManager::Update() {
    double now = engine().unscaledTime();
    for (int k = 0; k < 5; ++k)
        if (retryAt_[k] >= 0 && now >= retryAt_[k]) {
            retryAt_[k] = -1;
            if (!Slot(k)) LoadInterstitialSlot(k);
        }
    if (!interstitialWaiting_ || ads::PlayerInMotion()) return;
    interstitialWaiting_ = false;
    // Still wanted only while one is ready and the placement allowed.
    if (interstitialAd0 && !stopgameplayinterad) showAdmobInterstitial();
}

void AdsManager::loadAdMobInterstital0() {
    LoadInterstitialSlot(0);
}
void AdsManager::loadAdMobInterstital1() {
    LoadInterstitialSlot(1);
}
void AdsManager::loadAdMobInterstital2() {
    LoadInterstitialSlot(2);
}
void AdsManager::loadAdMobInterstital3() {
    LoadInterstitialSlot(3);
}
void AdsManager::loadAdMobInterstital4() {
    LoadInterstitialSlot(4);
}
void AdsManager::loadInterstitialAdCustom0(const std::string& id) {
    LoadInterstitialCustom(0, id);
}
void AdsManager::loadInterstitialAdCustom1(const std::string& id) {
    LoadInterstitialCustom(1, id);
}
void AdsManager::loadInterstitialAdCustom2(const std::string& id) {
    LoadInterstitialCustom(2, id);
}
void AdsManager::loadInterstitialAdCustom3(const std::string& id) {
    LoadInterstitialCustom(3, id);
}
void AdsManager::loadInterstitialAdCustom4(const std::string& id) {
    LoadInterstitialCustom(4, id);
}
void AdsManager::RegisterInterEvents0(const std::shared_ptr<sdk::InterstitialAd>& ad) {
    RegisterInterEvents(0, ad);
}
void AdsManager::RegisterInterEvents1(const std::shared_ptr<sdk::InterstitialAd>& ad) {
    RegisterInterEvents(1, ad);
}
void AdsManager::RegisterInterEvents2(const std::shared_ptr<sdk::InterstitialAd>& ad) {
    RegisterInterEvents(2, ad);
}
void AdsManager::RegisterInterEvents3(const std::shared_ptr<sdk::InterstitialAd>& ad) {
    RegisterInterEvents(3, ad);
}
void AdsManager::RegisterInterEvents4(const std::shared_ptr<sdk::InterstitialAd>& ad) {
    RegisterInterEvents(4, ad);
}
bool AdsManager::showAdmobInter0() {
    return ShowInterstitialSlot(0);
}
bool AdsManager::showAdmobInter1() {
    return ShowInterstitialSlot(1);
}
bool AdsManager::showAdmobInter2() {
    return ShowInterstitialSlot(2);
}
bool AdsManager::showAdmobInter3() {
    return ShowInterstitialSlot(3);
}
bool AdsManager::showAdmobInter4() {
    return ShowInterstitialSlot(4);
}

// ---- rewarded interstitial ----

void AdsManager::loadAdmobRewardedInterstitial() {
    if (LowMemoryGate()) return;
    if (rewardedInterstitialAD) {
        rewardedInterstitialAD->Destroy();
        rewardedInterstitialAD.Clear();
    }
    sdk::AdService* ads = Service();
    if (!ads) return;
    std::string id =
        ShowTestAds ? std::string(TestAdUnits::kRewardedInterstitial) : admobRewardedInterstitialID;
    engine::Ref<AdsManager> self(this);
    ads->LoadRewardedInterstitial(
        id, CreateAdRequest(),
        [self](std::shared_ptr<sdk::RewardedInterstitialAd> ad, std::optional<sdk::AdError> error) {
            AdsManager* m = self.get();
            if (!m || error || !ad) return;
            m->rewardedInterstitialAD = ad;
            m->RegisterRewardedInterEventHandlers(ad);
        });
}

void AdsManager::RegisterRewardedInterEventHandlers(
    const std::shared_ptr<sdk::RewardedInterstitialAd>& ad) {
    if (ad) WatchFullScreen(*ad, [](AdsManager& m) { m.loadAdmobRewardedInterstitial(); });
}

bool AdsManager::checkIfAdmobRewardedInterstitialIsLoaded() {
    if (LowMemoryGate()) return false;
    return rewardedInterstitialAD && rewardedInterstitialAD->CanShowAd();
}

void AdsManager::ShowAdmobRewardedInterstitial() {
    if (LowMemoryGate()) return;
    if (checkIfAdmobRewardedInterstitialIsLoaded()) {
        rewardedInterstitialAD->Show([](const sdk::Reward&) {});
        return;
    }
    loadAdmobRewardedInterstitial();
}

// ---- rewarded video ----

void AdsManager::LoadVideoAD() {
    if (LowMemoryGate()) return;
    if (videoAD) {
        videoAD->Destroy();
        videoAD.Clear();
    }
    sdk::AdService* ads = Service();
    if (!ads) return;
    std::string id = ShowTestAds ? std::string(TestAdUnits::kRewarded) : admobRewardedVideoID;
    engine::Ref<AdsManager> self(this);
    ads->LoadRewarded(
        id, CreateAdRequest(),
        [self](std::shared_ptr<sdk::RewardedAd> ad, std::optional<sdk::AdError> error) {
            AdsManager* m = self.get();
            if (!m || error || !ad) return;
            m->videoAD = ad;
            m->RegisterRewardedVideoEventHandlers(ad);
        });
}

void AdsManager::RegisterRewardedVideoEventHandlers(const std::shared_ptr<sdk::RewardedAd>& ad) {
    if (ad) WatchFullScreen(*ad, [](AdsManager& m) { m.LoadVideoAD(); });
}

bool AdsManager::CheckIfAdmobRewardedVideoIsReady() {
    if (LowMemoryGate()) return false;
    if (videoAD && videoAD->CanShowAd()) return true;
    LoadVideoAD();
    return false;
}

bool AdsManager::CheckIfAdmobRewardVideoRewardInterIsLoaded() {
    if (LowMemoryGate()) return false;
    if (videoAD && videoAD->CanShowAd()) return true;
    return checkIfAdmobRewardedInterstitialIsLoaded();
}

void AdsManager::ShowAdmobRewardVideoRewardInter() {
    if (LowMemoryGate()) return;
    if (videoAD && videoAD->CanShowAd()) {
        ShowAdmobRewardedVideoAd();
    } else if (checkIfAdmobRewardedInterstitialIsLoaded()) {
        ShowAdmobRewardedInterstitial();
        LoadVideoAD();
    } else {
        LoadVideoAD();
        InvokeRealtime("loadAdmobRewardedInterstitial", 1.0f);
    }
}

void AdsManager::ShowRewardedVideo(Reward reward) {
    if (LowMemoryGate()) return;
    if (!videoAD || !videoAD->CanShowAd()) {
        LoadVideoAD();
        return;
    }
    engine::Ref<AdsManager> self(this);
    videoAD->Show([self, reward](const sdk::Reward&) {
        if (AdsManager* m = self.get()) m->PayReward(reward);
    });
}

void AdsManager::PayReward(Reward reward) {
    engine::Engine& e = engine();
    switch (reward) {
        case Reward::Coins:
            if (CallInstance(e, "mainmenu", "coineadd")) return;
            // The menu is gone (the reward came in another scene): the coins must still arrive.
            gamestate::PayVideoReward(e);
            e.log().Warning("AdsManager: no live main menu for the coin reward; " +
                            std::to_string(gamestate::kVideoReward) + " coins go to the wallet directly");
            return;
        case Reward::SkipLevel:
            if (!CallInstance(e, "stuntgamemanager", "REWARDEDnext"))
                e.log().Warning(
                    "AdsManager: no live stuntgamemanager for the level-skip reward; no level is "
                    "skipped");
            return;
        case Reward::Car:
            if (!CallInstance(e, "carselection", "unlockwithad"))
                e.log().Warning(
                    "AdsManager: no live carselection for the car reward; nothing is unlocked");
            return;
        case Reward::Paint:
            if (!CallInstance(e, "paintselection", "unlockwithad"))
                e.log().Warning(
                    "AdsManager: no live paintselection for the paint reward; nothing is unlocked");
            return;
        case Reward::Wheel:
            if (!CallInstance(e, "wheelselection", "unlockwithad"))
                e.log().Warning(
                    "AdsManager: no live wheelselection for the wheel reward; nothing is unlocked");
            return;
    }
}

void AdsManager::ShowAdmobRewardedVideoAd() {
    ShowRewardedVideo(Reward::Coins);
}
void AdsManager::ShowAdmobRewardedVideoAdskiplevel() {
    ShowRewardedVideo(Reward::SkipLevel);
}
void AdsManager::ShowAdmobRewardedVideoAdsunlockcar() {
    ShowRewardedVideo(Reward::Car);
}
void AdsManager::ShowAdmobRewardedVideoAdsunlockpaint() {
    ShowRewardedVideo(Reward::Paint);
}
void AdsManager::ShowAdmobRewardedVideoAdsunlockwheel() {
    ShowRewardedVideo(Reward::Wheel);
}

// ---- app-open ----

void AdsManager::LoadAppOpenAd() {
    if (LowMemoryGate()) return;
    if (thisAppOpenAd) {
        thisAppOpenAd->Destroy();
        thisAppOpenAd.Clear();
    }
    sdk::AdService* ads = Service();
    if (!ads) return;
    std::string id = ShowTestAds ? std::string(TestAdUnits::kAppOpenAlternate) : appOpenAdID;
    engine::Ref<AdsManager> self(this);
    ads->LoadAppOpen(
        id, CreateAdRequest(),
        [self](std::shared_ptr<sdk::AppOpenAd> ad, std::optional<sdk::AdError> error) {
            AdsManager* m = self.get();
            if (!m) return;
            if (error || !ad) {
                m->engine().log().Error(
                    "AdsManager: app open ad failed to load: " +
                    (error ? std::string(sdk::AdErrorCodeName(error->code)) + ": " + error->message
                           : std::string("no ad")));
                return;
            }
            m->thisAppOpenAd = ad;
            m->RegisterAppOpenEventHandlers(ad);
        });
}

void AdsManager::RegisterAppOpenEventHandlers(const std::shared_ptr<sdk::AppOpenAd>& ad) {
    if (!ad) return;
    engine::Ref<AdsManager> self(this);
    ad->OnAdImpressionRecorded = [self] {
        if (AdsManager* m = self.get()) m->isShowingAppOpenAd = true;
    };
    ad->OnAdFullScreenContentClosed = [self] {
        AdsManager* m = self.get();
        if (!m) return;
        m->wentToBackground = false;
        m->thisAppOpenAd.Clear();
        m->isShowingAppOpenAd = false;
        m->LoadAppOpenAd();
        m->ShowBannersForAppOpenAd();
    };
    ad->OnAdFullScreenContentFailed = [self](const sdk::AdError& error) {
        AdsManager* m = self.get();
        if (!m) return;
        m->engine().log().Warning("AdsManager: app open ad could not be shown: " + error.message);
        m->thisAppOpenAd.Clear();
        m->isShowingAppOpenAd = false;
        m->ShowBannersForAppOpenAd();
    };
}

void AdsManager::OnApplicationPause(bool paused) {
    if (paused) {
        wentToBackground = true;
        return;
    }
    CancelInvoke("DelayInAppOpen");
    InvokeRealtime("DelayInAppOpen", 0.15f);
}

void AdsManager::DelayInAppOpen() {
    if (wentToBackground && showAppOpenAd && !isAdAlreadyShowing) ShowAdmobAppOpenAd();
}

void AdsManager::ShowAdmobAppOpenAd() {
    if (LowMemoryGate()) return;
    if (!thisAppOpenAd || !thisAppOpenAd->CanShowAd()) LoadAppOpenAd();
    if (thisAppOpenAd && thisAppOpenAd->CanShowAd() && !isShowingAppOpenAd) {
        thisAppOpenAd->Show();
        HideBannersForAppOpenAd();
    }
}

bool AdsManager::IsAdAvailable() const {
    return thisAppOpenAd && thisAppOpenAd->CanShowAd();
}
