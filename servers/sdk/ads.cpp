/*
 * Simulates an ad network for the game: banners and full-screen ads are requested, answered after
 * a delay, shown, rewarded and closed. AdService owns one AdCore with the shared state, while
 * banners, ads and timers hold it weakly and do nothing once the service is gone. A load draws its
 * random number at once, waits until Initialize has finished, then waits the load latency, and is
 * judged only then against the settings of that moment. One full-screen ad at a time can be on
 * screen, and its events reach the game through PostToMainThread.
 */
#include "ads.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "core/engine.h"
#include "sim_clock.h"

namespace sdk {

struct AdCore {
    // The generator is seeded from the settings member because s has been moved from by then. This
    // relies on settings being declared before rng, as members are initialised in order of
    // declaration.
    AdCore(engine::Engine& e, AdNetworkSettings s)
        : engine(e), settings(std::move(s)), rng(settings.seed), sessionStart(e.unscaledTime()) {}

    enum class Init { NotStarted, Running, Done };

    engine::Engine& engine;
    AdNetworkSettings settings;
    std::mt19937 rng;
    int screenWidth = 1280;
    int screenHeight = 720;

    Init init = Init::NotStarted;
    // Answers held back by AnswerLater; the timer in Initialize empties the list.
    std::vector<std::function<void()>> waitingForInit;
    std::vector<std::function<void()>> initCallbacks;
    // Keeps the notice about waiting requests to one per service.
    bool toldWaiting = false;

    // Weak, so a banner lives only as long as its holders want it. Readers skip dead entries, and
    // CreateBanner removes them.
    std::vector<std::weak_ptr<BannerView>> banners;

    // Strong, so the ad on screen survives the game dropping its own pointer. The ad points back
    // weakly, so there is no ownership cycle. Non-null is what makes ShowAd refuse another ad.
    std::shared_ptr<FullScreenAd> onScreen;
    std::function<void(const Reward&)> onReward;
    bool rewardPaid = false;
    // Numbers the showings, so a closing timer can tell its own ad from a later one.
    unsigned long showSeq = 0;

    // The frequency cap counts from the session's start, the last interstitial served and the
    // last one shown: one served ad per gap, so a second slot cannot fill behind the first.
    double sessionStart = 0;
    // So far in the past that the first interstitial meets any ordinary gap.
    double lastInterstitialServed = -1e300;
    double lastInterstitialShown = -1e300;
    int interstitialsShown = 0;

    // With 60 s at the start and a gap of 90, a request answered 50 s into the session is refused.
    // One served at 70 blocks others until 160, and showing it at 100 moves that to 190. With both
    // settings at 0 nothing is refused.
    std::optional<AdError> Capped() const {
        double now = engine.unscaledTime();
        if (now - sessionStart < settings.interstitialFirstAfterSeconds)
            return AdError{AdErrorCode::NoFill, "no fill: no interstitial this early in the session"};
        double gap = settings.interstitialMinGapSeconds;
        if (now - lastInterstitialServed < gap || now - lastInterstitialShown < gap)
            return AdError{AdErrorCode::NoFill, "no fill: the interstitial frequency cap is reached"};
        return std::nullopt;
    }

    // Uniform in [0, 1) from the generator's raw output, which the standard fixes, so a seed
    // draws the same fills on every standard library.
    double Draw() { return static_cast<double>(rng() >> 8) / 16777216.0; }

    // A draw fills when it is below the rate: 0.2 fills at a rate of 0.25 and 0.25 does not. As
    // draws stay below 1, a rate of 1 fills every request and a rate of 0 none.
    std::optional<AdError> Outcome(double draw) const {
        if (!settings.fill) return AdError{AdErrorCode::NoFill, "the network has no ads to serve"};
        if (draw >= settings.fillRate)
            return AdError{AdErrorCode::NoFill, "no ad is available for this request"};
        return std::nullopt;
    }

    // A request's answer comes the load latency after the service is ready.
    void AnswerLater(std::function<void()> answer) {
        // The latency is read here, when the wait begins. A request held back for initialisation
        // passes through again afterwards, so it gets the latency set by then: with 0.5 s to
        // initialise and 1 s to load, both begun at 0, the answer comes at 1.5.
        if (init == Init::Done) {
            RunAfter(engine, std::max(0.0, settings.loadLatencySeconds), std::move(answer));
            return;
        }
        if (init == Init::NotStarted && !toldWaiting) {
            toldWaiting = true;
            engine.log().Info("ads: requests wait until the advertising service is initialised");
        }
        waitingForInit.push_back(std::move(answer));
    }

    void Post(std::function<void()> fn) { engine.PostToMainThread(std::move(fn)); }

    // The state is cleared before the event is posted, so the closed handler can already show
    // another ad. Returns false when nothing is on screen.
    bool Close() {
        if (!onScreen) return false;
        auto ad = onScreen;
        onScreen.reset();
        onReward = nullptr;
        // The posted function holds the engine, not the core, so the game is uncovered even if the
        // service is destroyed in between.
        engine::Engine* e = &engine;
        Post([ad, e] {
            // The game takes up where it stood before its own close handlers run.
            e->SetCovered(false);
            // Called through a copy, so a handler that replaces or clears the field does not
            // destroy the function that is running.
            auto closed = ad->OnAdFullScreenContentClosed;
            if (closed) closed();
        });
        return true;
    }

    // Pays at most once per showing, and only for the two rewarded formats. True means the reward
    // was earned, even if the game passed no reward callback.
    bool Earn() {
        if (!onScreen || rewardPaid) return false;
        FullScreenFormat f = onScreen->format();
        if (f != FullScreenFormat::Rewarded && f != FullScreenFormat::RewardedInterstitial)
            return false;
        rewardPaid = true;
        Reward reward{settings.rewardType, settings.rewardAmount};
        // The callback and the reward are copied into the posted function, so a Close right after
        // this, which clears onReward, does not cancel the payment.
        if (auto pay = onReward) Post([pay, reward] { pay(reward); });
        return true;
    }
};

namespace {

// Shared by the four full-screen formats. The draw and the id check happen at request time, so
// requests use up random numbers in the order they are made, invalid ones included. On failure the
// callback gets a null ad and an error.
template <class Ad>
void LoadFullScreen(const std::shared_ptr<AdCore>& core, FullScreenFormat format,
                    const std::string& adUnitId, AdLoadCallback<Ad> done) {
    std::weak_ptr<AdCore> weak = core;
    const double draw = core->Draw();
    const bool valid = IsValidAdUnitId(adUnitId);
    auto answer = [weak, format, adUnitId, draw, valid, done = std::move(done)] {
        auto c = weak.lock();
        // A load without a callback ends here, before it could count against the interstitial cap.
        if (!c || !done) return;
        if (!valid) {
            done(nullptr,
                 AdError{AdErrorCode::InvalidRequest, "invalid ad unit id \"" + adUnitId + "\""});
            return;
        }
        // Judged when the answer is due, so SetFill or a new cap also affects requests still
        // waiting. The cap comes second: a request the network would not fill is never reported as
        // capped.
        std::optional<AdError> error = c->Outcome(draw);
        if (!error && format == FullScreenFormat::Interstitial) error = c->Capped();
        if (error) {
            done(nullptr, error);
            return;
        }
        // Recorded before the callback runs, so of two interstitial requests waiting together the
        // second already meets the gap.
        if (format == FullScreenFormat::Interstitial) c->lastInterstitialServed = c->engine.unscaledTime();
        double expiry = format == FullScreenFormat::AppOpen ? c->settings.appOpenExpirySeconds
                                                            : c->settings.expirySeconds;
        // The ad's age counts from this answer, not from the request.
        done(std::make_shared<Ad>(weak, format, adUnitId, c->engine.unscaledTime(), expiry),
             std::nullopt);
    };
    // An invalid id waits neither for initialisation nor for the load latency, but its error still
    // arrives through the callback.
    if (!valid) {
        core->engine.log().Warning("ads: invalid ad unit id \"" + adUnitId + "\"");
        RunAfter(core->engine, 0, std::move(answer));
        return;
    }
    core->AnswerLater(std::move(answer));
}

}  // namespace

const char* FullScreenFormatName(FullScreenFormat format) {
    switch (format) {
        case FullScreenFormat::None:
            return "none";
        case FullScreenFormat::Interstitial:
            return "interstitial";
        case FullScreenFormat::Rewarded:
            return "rewarded";
        case FullScreenFormat::RewardedInterstitial:
            return "rewarded_interstitial";
        case FullScreenFormat::AppOpen:
            return "app_open";
    }
    return "none";
}

const char* BannerVisibilityName(BannerVisibility visibility) {
    switch (visibility) {
        case BannerVisibility::None:
            return "none";
        case BannerVisibility::Hidden:
            return "hidden";
        case BannerVisibility::Shown:
            return "shown";
    }
    return "none";
}

// ---- banners ----

BannerView::BannerView(std::weak_ptr<AdCore> core, std::string adUnitId, AdSize size,
                       AdPosition position)
    : core_(std::move(core)), adUnitId_(std::move(adUnitId)), size_(size), position_(position) {}

// Starting a load drops the loaded state at once and overtakes any load in progress. After two
// quick calls the first answer carries 1 while loadSeq_ is 2, so it is discarded and only the
// second reports.
void BannerView::LoadAd(const AdRequest& request) {
    auto core = core_.lock();
    if (!core) return;
    if (destroyed_) {
        core->engine.log().Warning("ads: LoadAd on a destroyed banner is ignored");
        return;
    }
    lastRequest_ = request;
    loading_ = true;
    loaded_ = false;
    const unsigned long seq = ++loadSeq_;
    const double draw = core->Draw();
    const bool valid = IsValidAdUnitId(adUnitId_);
    // Needs the banner to be owned by a shared_ptr, as CreateBanner arranges; otherwise this
    // pointer is empty and the answer is dropped.
    std::weak_ptr<BannerView> self = weak_from_this();
    std::weak_ptr<AdCore> weakCore = core_;
    auto answer = [self, weakCore, seq, draw, valid] {
        auto view = self.lock();
        auto c = weakCore.lock();
        if (!view || !c || view->destroyed_ || view->loadSeq_ != seq) return;
        view->loading_ = false;
        std::optional<AdError> error;
        if (!valid)
            error = AdError{AdErrorCode::InvalidRequest,
                            "invalid ad unit id \"" + view->adUnitId_ + "\""};
        else
            error = c->Outcome(draw);
        if (!error) {
            // Set before the handler runs, so the handler sees the finished state and may start a
            // new load. The handler is called through a copy because it may call Destroy, which
            // clears the field.
            view->loaded_ = true;
            if (auto loaded = view->OnAdLoaded) loaded();
        } else if (auto failed = view->OnAdLoadFailed) {
            failed(*error);
        }
    };
    if (!valid) {
        core->engine.log().Warning("ads: invalid ad unit id \"" + adUnitId_ + "\"");
        RunAfter(core->engine, 0, std::move(answer));
        return;
    }
    core->AnswerLater(std::move(answer));
}

// Only records the wish to be visible; it does not depend on a load, and LoadAd leaves it alone.
void BannerView::Show() {
    if (destroyed_) {
        if (auto core = core_.lock())
            core->engine.log().Warning("ads: Show on a destroyed banner is ignored");
        return;
    }
    visible_ = true;
}

void BannerView::Hide() {
    visible_ = false;
}

// LoadAd and Show refuse from here on, and an answer still under way is dropped by its destroyed_
// test. Clearing the handlers also releases whatever they captured.
void BannerView::Destroy() {
    destroyed_ = true;
    loading_ = false;
    loaded_ = false;
    OnAdLoaded = nullptr;
    OnAdLoadFailed = nullptr;
}

// ---- full-screen formats ----

FullScreenAd::FullScreenAd(std::weak_ptr<AdCore> core, FullScreenFormat format,
                           std::string adUnitId, double loadedAt, double expirySeconds)
    : core_(std::move(core)),
      format_(format),
      adUnitId_(std::move(adUnitId)),
      loadedAt_(loadedAt),
      expirySeconds_(expirySeconds) {}

// An ad loaded at 100 with 3600 s to live can be shown until just before 3700. Another ad on
// screen is not considered, so ShowAd may still refuse after this returned true.
bool FullScreenAd::CanShowAd() const {
    auto core = core_.lock();
    if (!core || destroyed_ || shown_) return false;
    return core->engine.unscaledTime() - loadedAt_ < expirySeconds_;
}

// Only stops later showings. If the ad is on screen, it stays there until it is closed.
void FullScreenAd::Destroy() {
    destroyed_ = true;
}

// A refusal is reported through OnAdFullScreenContentFailed, except on a destroyed ad, which only
// logs. The order of the tests picks the error: showing the ad now on screen again gives
// AlreadyUsed, not AnotherAdShowing.
void FullScreenAd::ShowAd(std::function<void(const Reward&)> onReward) {
    auto core = core_.lock();
    if (!core) return;
    if (destroyed_) {
        core->engine.log().Warning(std::string("ads: Show on a destroyed ") +
                                   FullScreenFormatName(format_) + " ad is ignored");
        return;
    }
    std::optional<AdError> refusal;
    if (shown_)
        refusal = AdError{AdErrorCode::AlreadyUsed, "this ad has already been shown"};
    else if (core->engine.unscaledTime() - loadedAt_ >= expirySeconds_)
        refusal = AdError{AdErrorCode::Expired, "this ad has expired; load a new one"};
    else if (core->onScreen)
        refusal = AdError{AdErrorCode::AnotherAdShowing, "another full-screen ad is on screen"};
    // Needs a shared_ptr owner, as the loader provides. The posted functions hold this pointer, so
    // the ad lives until its event has run.
    auto self = shared_from_this();
    if (refusal) {
        core->Post([self, error = *refusal] {
            auto failed = self->OnAdFullScreenContentFailed;
            if (failed) failed(error);
        });
        return;
    }
    // Set at once, not in the posted event, so a second call straight after is refused. A refused
    // ad is not marked, so one blocked by another ad can be shown later.
    shown_ = true;
    if (format_ == FullScreenFormat::Interstitial) {
        core->lastInterstitialShown = core->engine.unscaledTime();
        ++core->interstitialsShown;
    }
    core->onScreen = self;
    core->onReward = std::move(onReward);
    core->rewardPaid = false;
    const unsigned long seq = ++core->showSeq;
    engine::Engine* e = &core->engine;
    core->Post([self, e] {
        // On screen, the ad covers the game as a phone's system does: the game holds still.
        e->SetCovered(true);
        auto impression = self->OnAdImpressionRecorded;
        if (impression) impression();
    });
    // With a setting of 0 there is no timer, and the ad stays up until CloseFullScreen.
    if (core->settings.fullScreenSeconds > 0) {
        std::weak_ptr<AdCore> weak = core;
        RunAfter(core->engine, core->settings.fullScreenSeconds, [weak, seq] {
            auto c = weak.lock();
            // With 30 s per ad, one shown at 0 and closed at 5 leaves its timer running. If
            // another is shown at 10, the timer at 30 finds a newer showSeq and leaves it alone;
            // the second ad closes at 40.
            if (!c || !c->onScreen || c->showSeq != seq) return;
            // Must come before Close, which clears the ad and the callback that Earn needs. For
            // formats without a reward it does nothing.
            if (c->settings.rewardedWatchedToEnd) c->Earn();
            c->Close();
        });
    }
}

// ---- the service ----

AdService::AdService(engine::Engine& engine, AdNetworkSettings settings)
    : core_(std::make_shared<AdCore>(engine, std::move(settings))) {}

AdService::~AdService() = default;

// Can be called again at any stage. While initialisation runs, the callback joins those waiting
// for it; once done, it is called after a delay of 0.
void AdService::Initialize(std::function<void()> done) {
    if (done) core_->initCallbacks.push_back(std::move(done));
    if (core_->init == AdCore::Init::Running) return;
    if (core_->init == AdCore::Init::Done) {
        auto callbacks = std::move(core_->initCallbacks);
        // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
        core_->initCallbacks.clear();
        RunAfter(core_->engine, 0, [callbacks] {
            for (auto& cb : callbacks) cb();
        });
        return;
    }
    core_->init = AdCore::Init::Running;
    std::weak_ptr<AdCore> weak = core_;
    RunAfter(core_->engine, std::max(0.0, core_->settings.initLatencySeconds), [weak] {
        auto c = weak.lock();
        if (!c) return;
        // Must be set before the waiting answers are passed on, or AnswerLater would put them back
        // in the list.
        c->init = AdCore::Init::Done;
        auto waiting = std::move(c->waitingForInit);
        c->waitingForInit.clear();
        for (auto& answer : waiting) c->AnswerLater(std::move(answer));
        // Moved to a local first, because a callback may call Initialize again and change
        // initCallbacks during the loop.
        auto callbacks = std::move(c->initCallbacks);
        c->initCallbacks.clear();
        for (auto& cb : callbacks) cb();
    });
}

bool AdService::initialized() const {
    return core_->init == AdCore::Init::Done;
}

AdSize AdService::CurrentOrientationAnchoredAdaptiveSize(int width) const {
    AdSize size = AdSize::AnchoredAdaptive(width);
    int screenWidth = core_->screenWidth, screenHeight = core_->screenHeight;
    auto o = core_->engine.screenOrientation;
    auto d = core_->engine.deviceOrientation;
    // Under auto-rotation the device's position decides, and one that is neither of the two
    // portrait ones counts as landscape. The swap below takes the stored size as landscape: 1280
    // by 720 becomes 720 by 1280.
    bool portrait = o == engine::ScreenOrientation::Portrait ||
                    o == engine::ScreenOrientation::PortraitUpsideDown ||
                    (o == engine::ScreenOrientation::AutoRotation &&
                     (d == engine::DeviceOrientation::Portrait ||
                      d == engine::DeviceOrientation::PortraitUpsideDown));
    if (portrait) std::swap(screenWidth, screenHeight);
    size.width = size.requestedWidth == AdSize::kFullWidth
                     ? screenWidth
                     : std::min(size.requestedWidth, screenWidth);
    // Anchored banners grow with their width, from 50 pixels to 90 or 15% of the screen's height.
    int cap = std::max(50, std::min(90, static_cast<int>(screenHeight * 0.15)));
    // On a screen 720 high the cap is 90: a width of 320 gives 48, raised to 50; 500 gives 75;
    // 1280 gives 192, cut to 90. On one 300 high, 15% is 45, so the cap is raised to 50, which
    // keeps the bounds of clamp in order.
    size.height = std::clamp(static_cast<int>(std::lround(size.width * 0.15)), 50, cap);
    return size;
}

// The size is settled here once, so later changes of screen size or orientation do not resize the
// banner. The caller must keep the returned pointer, since the service holds only a weak one.
std::shared_ptr<BannerView> AdService::CreateBanner(const std::string& adUnitId, const AdSize& size,
                                                    AdPosition position) {
    AdSize resolved = size;
    if (size.kind == AdSize::Kind::AnchoredAdaptive) {
        resolved = CurrentOrientationAnchoredAdaptiveSize(size.requestedWidth);
    } else if (size.kind == AdSize::Kind::Smart) {
        resolved.width = core_->screenWidth;
        resolved.height = core_->screenHeight <= 400 ? 32 : core_->screenHeight <= 720 ? 50 : 90;
    }
    auto view = std::make_shared<BannerView>(core_, adUnitId, resolved, position);
    auto& list = core_->banners;
    // Clearing dead and destroyed banners at each creation keeps the list from growing without
    // end.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::weak_ptr<BannerView>& w) {
                                  auto v = w.lock();
                                  return !v || v->IsDestroyed();
                              }),
               list.end());
    list.push_back(view);
    return view;
}

// The request has no name because its keywords and extras play no part in the simulated answer;
// the other three loaders do the same.
void AdService::LoadInterstitial(const std::string& adUnitId, const AdRequest&,
                                 AdLoadCallback<InterstitialAd> done) {
    LoadFullScreen<InterstitialAd>(core_, FullScreenFormat::Interstitial, adUnitId,
                                   std::move(done));
}

void AdService::LoadRewarded(const std::string& adUnitId, const AdRequest&,
                             AdLoadCallback<RewardedAd> done) {
    LoadFullScreen<RewardedAd>(core_, FullScreenFormat::Rewarded, adUnitId, std::move(done));
}

void AdService::LoadRewardedInterstitial(const std::string& adUnitId, const AdRequest&,
                                         AdLoadCallback<RewardedInterstitialAd> done) {
    LoadFullScreen<RewardedInterstitialAd>(core_, FullScreenFormat::RewardedInterstitial, adUnitId,
                                           std::move(done));
}

void AdService::LoadAppOpen(const std::string& adUnitId, const AdRequest&,
                            AdLoadCallback<AppOpenAd> done) {
    LoadFullScreen<AppOpenAd>(core_, FullScreenFormat::AppOpen, adUnitId, std::move(done));
}

FullScreenFormat AdService::FullScreenOnScreen() const {
    return core_->onScreen ? core_->onScreen->format() : FullScreenFormat::None;
}

std::shared_ptr<FullScreenAd> AdService::FullScreenAdOnScreen() const {
    return core_->onScreen;
}

// Several banners can match. One on screen decides for Shown at once; otherwise a single match is
// enough for Hidden, and None means there is no live banner of that position and size name.
BannerVisibility AdService::BannerStatus(AdPosition position, const std::string& sizeName) const {
    BannerVisibility result = BannerVisibility::None;
    for (auto& weak : core_->banners) {
        auto view = weak.lock();
        if (!view || view->IsDestroyed() || view->position() != position ||
            view->size().Name() != sizeName)
            continue;
        if (view->IsOnScreen()) return BannerVisibility::Shown;
        result = BannerVisibility::Hidden;
    }
    return result;
}

// Walks the live list, so fn must not create banners, as CreateBanner changes that list. Banners()
// returns a separate list for such work.
void AdService::ForEachBanner(const std::function<void(BannerView&)>& fn) const {
    for (auto& weak : core_->banners)
        if (auto view = weak.lock())
            if (!view->IsDestroyed()) fn(*view);
}

std::vector<std::shared_ptr<BannerView>> AdService::Banners() const {
    std::vector<std::shared_ptr<BannerView>> out;
    for (auto& weak : core_->banners)
        if (auto view = weak.lock())
            if (!view->IsDestroyed()) out.push_back(view);
    return out;
}

bool AdService::CloseFullScreen() {
    return core_->Close();
}

bool AdService::EarnReward() {
    return core_->Earn();
}

const AdNetworkSettings& AdService::settings() const {
    return core_->settings;
}

// Does not restart the random sequence, even if the seed differs; Seed does that.
void AdService::SetSettings(const AdNetworkSettings& settings) {
    core_->settings = settings;
}

void AdService::SetFill(bool on) {
    core_->settings.fill = on;
}

// Each value is judged alone: -1 and 30 keep the old gap and set the start delay to 30. Infinity
// and NaN are refused too.
void AdService::SetInterstitialCap(double minGapSeconds, double firstAfterSeconds) {
    auto sane = [](double v, double keep) { return std::isfinite(v) && v >= 0 ? v : keep; };
    core_->settings.interstitialMinGapSeconds = sane(minGapSeconds, core_->settings.interstitialMinGapSeconds);
    core_->settings.interstitialFirstAfterSeconds =
        sane(firstAfterSeconds, core_->settings.interstitialFirstAfterSeconds);
}

int AdService::InterstitialsShown() const {
    return core_->interstitialsShown;
}

// Unlike the cap, an unusable value becomes 0 here. Waits already begun keep their old length.
void AdService::SetLoadLatency(double seconds) {
    core_->settings.loadLatencySeconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Starts the sequence over, so the same requests in the same order get the same draws.
void AdService::Seed(unsigned seed) {
    core_->settings.seed = seed;
    core_->rng.seed(seed);
}

// At least one pixel each way. Banners already made keep their size.
void AdService::SetScreenSize(int width, int height) {
    core_->screenWidth = std::max(1, width);
    core_->screenHeight = std::max(1, height);
}

}  // namespace sdk
