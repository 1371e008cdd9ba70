#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ad_types.h"

namespace engine {
class Engine;
}

namespace sdk {

// The service's shared state; views and ads hold it weakly, so they outlive the service safely.
struct AdCore;

// On screen once loaded unless hidden; a destroyed or reloaded view hears nothing of older loads.
class BannerView : public std::enable_shared_from_this<BannerView> {
public:
    BannerView(std::weak_ptr<AdCore> core, std::string adUnitId, AdSize size, AdPosition position);

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();

    const std::string& adUnitId() const { return adUnitId_; }
    const AdSize& size() const { return size_; }
    AdPosition position() const { return position_; }
    const AdRequest& lastRequest() const { return lastRequest_; }
    bool IsLoading() const { return loading_; }
    bool IsLoaded() const { return loaded_; }
    bool IsDestroyed() const { return destroyed_; }
    bool IsOnScreen() const { return loaded_ && visible_ && !destroyed_; }

    std::function<void()> OnAdLoaded;
    std::function<void(const AdError&)> OnAdLoadFailed;

private:
    std::weak_ptr<AdCore> core_;
    std::string adUnitId_;
    AdSize size_;
    AdPosition position_;
    AdRequest lastRequest_;
    unsigned long loadSeq_ = 0;
    bool loading_ = false;
    bool loaded_ = false;
    bool visible_ = true;
    bool destroyed_ = false;
};

enum class FullScreenFormat { None, Interstitial, Rewarded, RewardedInterstitial, AppOpen };

// "none", "interstitial", "rewarded", "rewarded_interstitial", "app_open".
const char* FullScreenFormatName(FullScreenFormat format);

// One on screen at a time; a refused show reports OnAdFullScreenContentFailed and changes nothing.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    FullScreenAd(std::weak_ptr<AdCore> core, FullScreenFormat format, std::string adUnitId,
                 double loadedAt, double expirySeconds);
    virtual ~FullScreenAd() = default;

    bool CanShowAd() const;
    void Destroy();

    FullScreenFormat format() const { return format_; }
    const std::string& adUnitId() const { return adUnitId_; }
    bool IsDestroyed() const { return destroyed_; }
    bool WasShown() const { return shown_; }

    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;

protected:
    void ShowAd(std::function<void(const Reward&)> onReward);

private:
    std::weak_ptr<AdCore> core_;
    FullScreenFormat format_;
    std::string adUnitId_;
    double loadedAt_;
    double expirySeconds_;
    bool shown_ = false;
    bool destroyed_ = false;
};

class InterstitialAd : public FullScreenAd {
public:
    using FullScreenAd::FullScreenAd;
    void Show() { ShowAd(nullptr); }
};

// Pays only when earned: AdService::EarnReward, or a timed close of an ad watched to the end.
class RewardedAd : public FullScreenAd {
public:
    using FullScreenAd::FullScreenAd;
    void Show(std::function<void(const Reward&)> onReward) { ShowAd(std::move(onReward)); }
};

class RewardedInterstitialAd : public FullScreenAd {
public:
    using FullScreenAd::FullScreenAd;
    void Show(std::function<void(const Reward&)> onReward) { ShowAd(std::move(onReward)); }
};

class AppOpenAd : public FullScreenAd {
public:
    using FullScreenAd::FullScreenAd;
    void Show() { ShowAd(nullptr); }
};

template <class Ad>
using AdLoadCallback = std::function<void(std::shared_ptr<Ad> ad, std::optional<AdError> error)>;

enum class BannerVisibility { None, Hidden, Shown };

// "none", "hidden", "shown".
const char* BannerVisibilityName(BannerVisibility visibility);

// Main thread only; nothing is served before Initialize completes, so earlier requests wait.
class AdService {
public:
    explicit AdService(engine::Engine& engine, AdNetworkSettings settings = {});
    ~AdService();
    AdService(const AdService&) = delete;
    AdService& operator=(const AdService&) = delete;

    // `done` runs once initialisation completes, after the network's initialisation latency.
    void Initialize(std::function<void()> done);
    bool initialized() const;

    std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, const AdSize& size,
                                             AdPosition position);
    // Anchored adaptive banners depend on the orientation the screen has now.
    AdSize CurrentOrientationAnchoredAdaptiveSize(int width) const;

    void LoadInterstitial(const std::string& adUnitId, const AdRequest& request,
                          AdLoadCallback<InterstitialAd> done);
    void LoadRewarded(const std::string& adUnitId, const AdRequest& request,
                      AdLoadCallback<RewardedAd> done);
    void LoadRewardedInterstitial(const std::string& adUnitId, const AdRequest& request,
                                  AdLoadCallback<RewardedInterstitialAd> done);
    void LoadAppOpen(const std::string& adUnitId, const AdRequest& request,
                     AdLoadCallback<AppOpenAd> done);

    // What is on screen now: scenario checks and the window's overlays.
    FullScreenFormat FullScreenOnScreen() const;
    std::shared_ptr<FullScreenAd> FullScreenAdOnScreen() const;
    // Shown beats hidden when several live views share a position and size family.
    BannerVisibility BannerStatus(AdPosition position, const std::string& sizeName) const;
    std::vector<std::shared_ptr<BannerView>> Banners() const;
    // The same views one by one, without making a list (the window calls it every frame).
    void ForEachBanner(const std::function<void(BannerView&)>& fn) const;

    // The player's close control; a rewarded ad closed before EarnReward pays nothing.
    bool CloseFullScreen();
    // The player watched the rewarded ad on screen to its reward; it pays once.
    bool EarnReward();

    const AdNetworkSettings& settings() const;
    // Keeps the generator's state; Seed restarts it.
    void SetSettings(const AdNetworkSettings& settings);
    void SetFill(bool on);
    void SetLoadLatency(double seconds);
    // The interstitial frequency cap (remote configuration may move it); a value that is not a
    // finite number of seconds, 0 or more, keeps the one in force.
    void SetInterstitialCap(double minGapSeconds, double firstAfterSeconds);
    // Interstitials shown this session (the session's ad share is counted from these).
    int InterstitialsShown() const;
    void Seed(unsigned seed);
    // The device's screen in landscape pixels; adaptive and smart banners size themselves by it.
    void SetScreenSize(int width, int height);

private:
    std::shared_ptr<AdCore> core_;
};

}  // namespace sdk
