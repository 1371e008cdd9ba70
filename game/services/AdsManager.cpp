/*
 * Loads, shows and replaces the game's advertisements through sdk::AdService, from one object that
 * outlives scene changes. InitializeAdmob() is the way in: it fills empty ids and starts the
 * service, whose completion schedules the first loads and opens the main menu. Full-screen ads
 * then go round a loop: loaded into a member, shown, and loaded again on closing. Flags set by ad
 * and pause events decide whether a return from the background may bring up an app-open ad.
 * Service callbacks hold the manager through a Ref and test it, since they may come after it is
 * gone.
 */
#include "game/services/AdsManager.h"

#include "core/engine.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/rewards.h"
#include "game/services/ads_access.h"
#include "servers/sdk/ads.h"

engine::Ref<AdsManager> AdsManager::instance;

using sdk::AdPosition;
using sdk::AdSize;
using sdk::TestAdUnits;

namespace {

// The five size families a banner field is made in.
enum class Family { Standard, Rectangle, AdaptiveFull, Adaptive500, Smart };

// Show() applies `withdrawnBy` to `switches` at each call, so a switch that changes during play
// counts from the next call; null means no switch applies.
struct Placement {
    AdPosition position;
    Family family;
    // The remote switch that withdraws the placement, if any.
    bool PlacementSwitches::*withdrawnBy = nullptr;
};

// One placement per slot, in the order of BannerSlot.
constexpr Placement kPlacements[] = {
    {AdPosition::Top, Family::Standard},
    {AdPosition::Bottom, Family::Standard},
    {AdPosition::TopLeft, Family::Standard, &PlacementSwitches::stopmainmenuleftbanner},
    {AdPosition::TopRight, Family::Standard, &PlacementSwitches::stopmainmenurightbanner},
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
// Show() indexes the table by the numeric value of BannerSlot. This check catches a missing or
// extra row but not two swapped ones, so a change of order must be made in both places.
static_assert(sizeof(kPlacements) / sizeof(kPlacements[0]) == AdsManager::kBannerSlots,
              "one placement per banner slot");

// Rewards reach the shops and the stunt scene by type name, so services need none of their headers.
bool CallInstance(engine::Engine& e, const char* type, const char* op) {
    // True means the operation was called on a live instance. An unknown type, no instance, an
    // unknown operation or one that takes an argument gives false, and PayReward() chooses its
    // fallback or warning by that.
    const engine::ComponentType* t = e.registry().Find(type);
    if (!t || !t->instance) return false;
    engine::Component* target = t->instance();
    const engine::OpInfo* o = t->Op(op);
    if (!target || !o || o->arg != engine::OpArg::Kind::None) return false;
    o->call(*target, engine::OpArg{});
    return true;
}

}  // namespace

// ---- creation, start-up ----

void AdsManager::Awake() {
    // A second manager is removed with its whole object, and the first keeps its ads and timers.
    // The early return also leaves the duplicate out of DontDestroyOnLoad below.
    if (instance && instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    // Overwrites whatever value the field held before Awake().
    minRamSize = 2048;
    deviceRam = static_cast<float>(engine().deviceMemoryMB());
    engine().DontDestroyOnLoad(&gameObject());
}

// The comparison is strict: with the limit at 2048, a device reporting 1536 MB is held back and
// one reporting 2048 is not. With the option off, no device is.
bool AdsManager::LowMemoryGate() const {
    return StopShowingAdsOnLowEndDevices && deviceRam < static_cast<float>(minRamSize);
}

// May return null, which callers must handle. The flag limits the error to one line, although each
// load attempt asks again.
sdk::AdService* AdsManager::Service() {
    sdk::AdService* ads = engine().service<sdk::AdService>();
    if (!ads && !toldNoService_) {
        toldNoService_ = true;
        engine().log().Error(
            "AdsManager: no advertising service; no advertisement is shown in this run");
    }
    return ads;
}

// Every path has to reach the main menu. The two early exits load it themselves because no
// completion callback will follow; otherwise OnInitializationComplete() does.
void AdsManager::InitializeAdmob() {
    if (LowMemoryGate()) {
        engine().log().Info("AdsManager: " + std::to_string(static_cast<int>(deviceRam)) +
                            " MB of memory is below " + std::to_string(minRamSize) +
                            " MB; no advertisements in this run");
        engine().LoadScene("mainmenu");
        return;
    }
    // Comes before Initialize(), because the loads that follow its completion read these ids.
    checkForAdIds();
    sdk::AdService* ads = Service();
    if (!ads) {
        engine().LoadScene("mainmenu");
        return;
    }
    engine::Ref<AdsManager> self(this);
    ads->Initialize([self] {
        if (AdsManager* m = self.get()) m->OnInitializationComplete();
    });
}

// Spreads the first loads out: interstitials from 0.5 seconds on, the rewarded video at 5 and the
// rewarded interstitial at 6, with an app-open ad requested at once. The timers outlast the scene
// change below because Awake() exempted this object from unloading.
void AdsManager::OnInitializationComplete() {
    InvokeRealtime(&AdsManager::LoadVideoAD, 5.0f);
    tryToLoadAllInterstitials();
    InvokeRealtime("loadAdmobRewardedInterstitial", 6.0f);
    if (showAppOpenAd) LoadAppOpenAd();
    engine().LoadScene("mainmenu");
}

// Fills only the first banner id; MakeBanner() deals with other empty entries when their turn
// comes. Lists are not lengthened, so outside test mode an interstitial slot past the end of its
// list requests nothing.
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
    // From here on the old view is gone even if no new one can be made, so the caller must put the
    // result, null included, in its place.
    if (view) view->Destroy();
    std::string id;
    if (ShowTestAds) {
        id = TestAdUnits::kBanner;
    } else {
        const int count = static_cast<int>(admobBannerIds.size());
        // A negative index set in a scene starts the rotation afresh instead of reading outside.
        if (bannerInc < 0) bannerInc = 0;
        // Each banner made takes the next id: with three ids the calls use 0, 1, 2, then 0 again.
        // An empty entry uses up its turn on the test unit, and an empty list does so every time,
        // with the index falling back to 0.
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

// Only Top and Bottom get the extra; any other position yields an ordinary banner. The result is
// not stored in `banners`, so the caller has to keep it.
std::shared_ptr<sdk::BannerView> AdsManager::ShowAdmobBannerCollapsible(
    std::shared_ptr<sdk::BannerView> view, const AdSize& size, AdPosition position) {
    sdk::AdRequest request = CreateAdRequest();
    if (position == AdPosition::Top) request.extras["collapsible"] = "top";
    if (position == AdPosition::Bottom) request.extras["collapsible"] = "bottom";
    return MakeBanner(std::move(view), size, position, request);
}

// The handlers pass on the view itself, not a slot number. A late event from a view that has been
// replaced therefore matches nothing in OnBannerLoad() and cannot mark its successor as loaded.
void AdsManager::ListenToAdEvents(const std::shared_ptr<sdk::BannerView>& view) {
    if (!view) return;
    engine::Ref<AdsManager> self(this);
    // The view keeps these handlers, so they hold it weakly.
    std::weak_ptr<sdk::BannerView> weak = view;
    view->OnAdLoaded = [self, weak] {
        if (AdsManager* m = self.get()) m->OnBannerLoad(weak.lock(), true);
    };
    view->OnAdLoadFailed = [self, weak](const sdk::AdError&) {
        if (AdsManager* m = self.get()) m->OnBannerLoad(weak.lock(), false);
    };
}

void AdsManager::OnBannerLoad(const std::shared_ptr<sdk::BannerView>& view, bool loaded) {
    if (!view) return;
    for (BannerState& b : banners)
        if (b.view.object == view) {
            // After a failure both flags are false, so the next Show() builds a new banner instead
            // of showing this one.
            b.loaded = loaded;
            b.showing = loaded;
            return;
        }
}

// The first call for a slot only requests the banner; once the load event has set `loaded`, later
// calls show the same view. A call made before that event destroys the pending view and requests
// another.
void AdsManager::Show(BannerSlot slot) {
    const Placement& p = kPlacements[static_cast<size_t>(slot)];
    if ((p.withdrawnBy && switches.*p.withdrawnBy) || LowMemoryGate()) return;
    BannerState& b = banner(slot);
    if (b.loaded) {
        if (b.view) {
            b.view->Show();
            b.showing = true;
        }
        return;
    }
    AdSize size = AdSize::Standard();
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
    b.view = MakeBanner(b.view.object, size, p.position, CreateAdRequest());
}

// Goes by position, not slot, so one call covers every size family there. For Top that is up to
// five views: entries 0, 7, 15, 18 and 24 of kPlacements, counted from 0.
void AdsManager::Hide(AdPosition position) {
    for (size_t i = 0; i < kBannerSlots; ++i)
        if (kPlacements[i].position == position && banners[i].view) banners[i].view->Hide();
}

void AdsManager::HideAllBanners() {
    // These seven positions cover every row of kPlacements; a row at a new position must be added
    // here too.
    for (AdPosition p :
         {AdPosition::Top, AdPosition::Bottom, AdPosition::BottomLeft, AdPosition::BottomRight,
          AdPosition::Center, AdPosition::TopLeft, AdPosition::TopRight})
        Hide(p);
}

// Leaves `showing` as it is, because ShowBannersForAppOpenAd() reads it to find the banners to
// bring back.
void AdsManager::HideBannersForAppOpenAd() {
    if (LowMemoryGate()) return;
    for (BannerState& b : banners)
        if (b.view && b.showing) b.view->Hide();
}

void AdsManager::ShowBannersForAppOpenAd() {
    if (LowMemoryGate()) return;
    for (BannerState& b : banners)
        if (b.view && b.showing) b.view->Show();
}

// ---- interstitial pool ----

// The manager's timers run on the clock, so behind the pause (time scale 0) the advertisements
// still load and an app-open one still follows a return from the background.
void AdsManager::tryToLoadAllInterstitials() {
    // Half a second apart, by the names the registry gives each slot's load.
    for (int k = 0; k < kInterstitialSlots; ++k)
        InvokeRealtime("loadAdMobInterstital" + std::to_string(k),
                       0.5f * static_cast<float>(k + 1));
}

// Empties the slot before requesting, so a failed load leaves nothing stale behind. The timed
// retry in Update() depends on that, as it loads only into an empty slot.
void AdsManager::LoadInterstitial(int k) {
    if (LowMemoryGate()) return;
    Interstitial& slot = interstitial(k);
    if (slot) {
        slot->Destroy();
        slot.Clear();
    }
    if (ShowTestAds) {
        LoadInterstitial(k, TestAdUnits::kInterstitial);
    } else if (admobInterstitialIds.size() > static_cast<size_t>(k)) {
        LoadInterstitial(k, admobInterstitialIds[k]);
    }
}

void AdsManager::LoadInterstitial(int k, const std::string& adUnitId) {
    sdk::AdService* ads = Service();
    if (!ads) return;
    engine::Ref<AdsManager> self(this);
    ads->LoadInterstitial(
        adUnitId, CreateAdRequest(),
        [self, k](std::shared_ptr<sdk::InterstitialAd> ad, std::optional<sdk::AdError> error) {
            AdsManager* m = self.get();
            if (!m) return;
            // Only a no-fill answer plans a retry, which Update() starts once the unscaled clock
            // reaches the stored time; -1 means none is planned. After other errors the slot stays
            // empty until something else requests a load.
            if (error && error->code == sdk::AdErrorCode::NoFill)
                m->retryAt_[k] = m->engine().unscaledTime() + kNoFillRetrySeconds;
            if (error || !ad) return;
            m->retryAt_[k] = -1;
            m->interstitial(k) = ad;
            m->WatchFullScreen(*ad, [k](AdsManager& mm) { mm.LoadInterstitial(k); });
        });
}

// Common to interstitials, rewarded interstitials and rewarded videos; `reload` is the loader that
// refills the member the ad came from.
void AdsManager::WatchFullScreen(sdk::FullScreenAd& ad, std::function<void(AdsManager&)> reload) {
    engine::Ref<AdsManager> self(this);
    ad.OnAdImpressionRecorded = [self] {
        if (AdsManager* m = self.get()) m->isAdAlreadyShowing = true;
    };
    ad.OnAdFullScreenContentClosed = [self, reload = std::move(reload)] {
        AdsManager* m = self.get();
        if (!m) return;
        // A full-screen ad can itself send the app to the background. Clearing the flag keeps
        // DelayInAppOpen() from taking the return from the ad for a return of the player and
        // adding an app-open ad.
        m->wentToBackground = false;
        reload(*m);
        m->isAdAlreadyShowing = false;
    };
}

// A false answer changes nothing, so showAdmobInterstitial() can go on to the next slot.
bool AdsManager::ShowInterstitial(int k) {
    Interstitial& slot = interstitial(k);
    if (!slot || !slot->CanShowAd()) return false;
    slot->Show();
    tryToLoadAllInterstitials();
    return true;
}

// Shows at most one ad, from the lowest slot that is ready: with slot 0 empty and slot 1 ready,
// slot 1 plays. If none is ready, it schedules loads for a later call. Past the memory gate, a
// waiting request is used up either way.
void AdsManager::showAdmobInterstitial() {
    if (LowMemoryGate()) return;
    interstitialWaiting_ = false;
    for (int k = 0; k < kInterstitialSlots; ++k)
        if (ShowInterstitial(k)) return;
    tryToLoadAllInterstitials();
}

// While the player moves, the request is only noted, and Update() takes it up once the motion
// ends. Repeated calls set the same flag, so they lead to one ad at most.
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
    for (int k = 0; k < kInterstitialSlots; ++k)
        if (retryAt_[k] >= 0 && now >= retryAt_[k]) {
            // Cleared before loading, so each no-fill answer leads to one retry; another no-fill
            // sets a new time.
            retryAt_[k] = -1;
            if (!interstitial(k)) LoadInterstitial(k);
        }
    if (!interstitialWaiting_ || ads::PlayerInMotion()) return;
    // Cleared before the test below, so a request that finds slot 0 empty or the switch set is
    // dropped, not tried again every frame.
    interstitialWaiting_ = false;
    // Still wanted only while one is ready and the placement allowed.
    if (interstitial(0) && !switches.stopgameplayinterad) showAdmobInterstitial();
}

// ---- rewarded interstitial ----

void AdsManager::loadAdmobRewardedInterstitial() {
    if (LowMemoryGate()) return;
    // The old ad goes first, and no retry is timed here: after a failed load the member stays
    // empty until the next call.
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

// More than a query: when past the memory gate and no video is ready, it also starts a load, so a
// later call can succeed. CheckIfAdmobRewardVideoRewardInterIsLoaded() only looks.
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

// Prefers the video and falls back to the rewarded interstitial. Whenever the video was not ready
// it is requested again, so a later call can have the first choice.
void AdsManager::ShowAdmobRewardVideoRewardInter() {
    if (LowMemoryGate()) return;
    if (videoAD && videoAD->CanShowAd()) {
        ShowRewardedVideo(Reward::Coins);
    } else if (checkIfAdmobRewardedInterstitialIsLoaded()) {
        ShowAdmobRewardedInterstitial();
        LoadVideoAD();
    } else {
        LoadVideoAD();
        InvokeRealtime("loadAdmobRewardedInterstitial", 1.0f);
    }
}

// The handler carries the reward chosen at this call, so later calls cannot change what this video
// pays. With no video ready, it requests one and pays nothing.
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

// The target is whichever instance is live when the reward arrives. `unlockwithad` is given no
// item, so a shop unlocks the one that is current at that moment. Coins alone have a fallback,
// since the wallet can be paid without the menu; the other rewards end in a warning.
void AdsManager::PayReward(Reward reward) {
    engine::Engine& e = engine();
    switch (reward) {
        case Reward::Coins:
            if (CallInstance(e, "mainmenu", "coineadd")) return;
            // The menu is gone (the reward came in another scene): the coins must still arrive.
            gamestate::PayVideoReward(e);
            e.log().Warning("AdsManager: no live main menu for the coin reward; " +
                            std::to_string(gamestate::Tuned(e).videoReward) +
                            " coins go to the wallet directly");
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

// ---- app-open ----

void AdsManager::LoadAppOpenAd() {
    if (LowMemoryGate()) return;
    if (thisAppOpenAd) {
        thisAppOpenAd->Destroy();
        thisAppOpenAd.Clear();
    }
    sdk::AdService* ads = Service();
    if (!ads) return;
    // Test mode uses a different unit from the one checkForAdIds() puts in an empty id.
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
        // Let go before LoadAppOpenAd() runs, which would otherwise call Destroy() on the ad that
        // has just closed.
        m->thisAppOpenAd.Clear();
        m->isShowingAppOpenAd = false;
        m->LoadAppOpenAd();
        m->ShowBannersForAppOpenAd();
    };
    ad->OnAdFullScreenContentFailed = [self](const sdk::AdError& error) {
        AdsManager* m = self.get();
        if (!m) return;
        m->engine().log().Warning("AdsManager: app open ad could not be shown: " + error.message);
        // Nothing is reloaded here; the next ShowAdmobAppOpenAd() finds the member empty and
        // requests an ad.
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
    // Replaces a pending timer, so resumes in quick succession lead to one check. The 0.15 seconds
    // leave time for the close handler of a full-screen ad to clear wentToBackground before
    // DelayInAppOpen() reads it.
    CancelInvoke(&AdsManager::DelayInAppOpen);
    InvokeRealtime(&AdsManager::DelayInAppOpen, 0.15f);
}

void AdsManager::DelayInAppOpen() {
    if (wentToBackground && showAppOpenAd && !isAdAlreadyShowing) ShowAdmobAppOpenAd();
}

void AdsManager::ShowAdmobAppOpenAd() {
    if (LowMemoryGate()) return;
    if (!thisAppOpenAd || !thisAppOpenAd->CanShowAd()) LoadAppOpenAd();
    // Tests again because the load above may not have finished; in that case nothing is shown now,
    // and the ad is kept for a later call.
    if (thisAppOpenAd && thisAppOpenAd->CanShowAd() && !isShowingAppOpenAd) {
        thisAppOpenAd->Show();
        HideBannersForAppOpenAd();
    }
}

bool AdsManager::IsAdAvailable() const {
    return thisAppOpenAd && thisAppOpenAd->CanShowAd();
}
