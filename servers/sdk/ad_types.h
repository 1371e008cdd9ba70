#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {
class Log;
}

namespace sdk {

// Published for development; they fill as the network settings say, like any other unit.
struct TestAdUnits {
    static constexpr const char* kBanner = "sim-test-0000000000000000/1000000001";
    static constexpr const char* kInterstitial = "sim-test-0000000000000000/1000000002";
    static constexpr const char* kRewarded = "sim-test-0000000000000000/1000000003";
    static constexpr const char* kRewardedInterstitial = "sim-test-0000000000000000/1000000004";
    static constexpr const char* kAppOpen = "sim-test-0000000000000000/1000000005";
    static constexpr const char* kAppOpenAlternate = "sim-test-0000000000000000/1000000006";
};

// A publisher part and a unit part joined by one slash, in printable characters without spaces.
bool IsValidAdUnitId(const std::string& id);

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

// "top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right", "center".
const char* AdPositionName(AdPosition position);
bool ParseAdPosition(const std::string& name, AdPosition& out);

struct AdSize {
    enum class Kind { Standard, MediumRectangle, AnchoredAdaptive, Smart };
    // An adaptive width that means the full width of the screen.
    static constexpr int kFullWidth = -1;

    Kind kind = Kind::Standard;
    // Pixels; adaptive and smart sizes take theirs from the screen when a banner is made.
    int width = 320;
    int height = 50;
    // The width an adaptive size was asked for (kFullWidth included).
    int requestedWidth = 320;

    static AdSize Standard();
    static AdSize MediumRectangle();
    static AdSize Smart();
    static AdSize AnchoredAdaptive(int width);
    // Scenario checks name banners by family: standard, rectangle, adaptive, adaptive-500, smart.
    std::string Name() const;
};

enum class AdErrorCode { Internal, InvalidRequest, NoFill, AlreadyUsed, AnotherAdShowing, Expired };

const char* AdErrorCodeName(AdErrorCode code);

struct AdError {
    AdErrorCode code = AdErrorCode::Internal;
    std::string message;
};

struct AdRequest {
    std::vector<std::string> keywords;
    std::map<std::string, std::string> extras;
};

struct Reward {
    std::string type;
    int amount = 0;
};

// The simulated network (config/ad_network.json).
struct AdNetworkSettings {
    // Share of loads that get an ad, 0..1, drawn from the service's own seeded generator.
    double fillRate = 1;
    // Off: the network serves nothing at all (scenario `ads fill off`).
    bool fill = true;
    double loadLatencySeconds = 1;
    double initLatencySeconds = 0.5;
    // Seconds a full-screen ad stays up before closing by itself; 0: until it is closed.
    double fullScreenSeconds = 0;
    // A rewarded ad that closes by itself was watched to the end and pays its reward first.
    bool rewardedWatchedToEnd = true;
    // Loaded ads go stale on a real network; app-open ones keep longer.
    double expirySeconds = 3600;
    double appOpenExpirySeconds = 4 * 3600;
    // The publisher's frequency cap on interstitials, as set on a real network: at most one per
    // `interstitialMinGapSeconds`, none in the first `interstitialFirstAfterSeconds` of a session.
    // A capped request is answered "no fill". Rewarded formats are never capped. The service
    // alone caps nothing; the game's network file sets 90 and 60.
    double interstitialMinGapSeconds = 0;
    double interstitialFirstAfterSeconds = 0;
    std::string rewardType = "reward";
    int rewardAmount = 1;
    unsigned seed = 1;
};

// Bad keys are logged and keep their value; an unreadable file is logged and changes nothing.
bool LoadAdNetworkSettings(const std::string& path, engine::Log& log, AdNetworkSettings& settings);

}  // namespace sdk
