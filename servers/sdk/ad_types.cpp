/*
 * Converts ad positions, sizes and error codes to names, checks ad unit ids, and loads the ad
 * network's settings from a JSON file. The loader reads the whole file, parses it, checks that it
 * holds an object, and only then lets SettingsReader take the keys one by one. A failure before
 * that last stage returns false and leaves the caller's settings as they were. A bad single key
 * costs only that key: it is logged, and the load still succeeds.
 */
#include "ad_types.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/json_text.h"
#include "core/log.h"

namespace sdk {

namespace {

struct PositionName {
    AdPosition position;
    const char* name;
};

// Serves both directions, so a name from AdPositionName parses back to the same position. A new
// position needs a row here, or it is reported as "top" and cannot be parsed.
constexpr PositionName kPositions[] = {
    {AdPosition::Top, "top"},
    {AdPosition::Bottom, "bottom"},
    {AdPosition::TopLeft, "top-left"},
    {AdPosition::TopRight, "top-right"},
    {AdPosition::BottomLeft, "bottom-left"},
    {AdPosition::BottomRight, "bottom-right"},
    {AdPosition::Center, "center"},
};

// Reads one setting, reporting and keeping the old value when the file's is unusable.
class SettingsReader {
public:
    SettingsReader(const nlohmann::json& doc, const std::string& path, engine::Log& log)
        : doc_(doc), path_(path), log_(log) {}

    // The type test comes first because get<double>() throws on a text or a null. Zero passes; -1
    // is reported and the old value stays.
    void Seconds(const char* key, double& out) {
        const nlohmann::json* v = Get(key);
        if (!v) return;
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0)
            return Bad(key, "a number of seconds, 0 or more", *v);
        out = v->get<double>();
    }

    // Unlike the other readers, this one repairs a value out of range: 1.5 becomes 1 and -0.2
    // becomes 0, each with a warning. Only a value that is no finite number keeps the old setting.
    void Rate(const char* key, double& out) {
        const nlohmann::json* v = Get(key);
        if (!v) return;
        if (!v->is_number() || !std::isfinite(v->get<double>()))
            return Bad(key, "a number from 0 to 1", *v);
        double rate = v->get<double>();
        if (rate < 0 || rate > 1) {
            log_.Warning(path_ + ": \"" + key + "\" is " + v->dump() +
                         ", outside 0..1; it is clamped");
            rate = rate < 0 ? 0 : 1;
        }
        out = rate;
    }

    void Flag(const char* key, bool& out) {
        const nlohmann::json* v = Get(key);
        if (!v) return;
        if (!v->is_boolean()) return Bad(key, "true or false", *v);
        out = v->get<bool>();
    }

    void Text(const char* key, std::string& out) {
        const nlohmann::json* v = Get(key);
        if (!v) return;
        if (!v->is_string()) return Bad(key, "a text", *v);
        out = v->get<std::string>();
    }

    // 3.0 is refused, since the parser holds it as a floating-point number. The range is tested in
    // long long before the cast, so min and max must themselves fit in Int.
    template <class Int>
    void Whole(const char* key, Int& out, long long min, long long max) {
        const nlohmann::json* v = Get(key);
        if (!v) return;
        if (!v->is_number_integer() || v->get<long long>() < min || v->get<long long>() > max)
            return Bad(key,
                       "a whole number from " + std::to_string(min) + " to " + std::to_string(max),
                       *v);
        out = static_cast<Int>(v->get<long long>());
    }

private:
    // A null pointer means the key is absent, which keeps the current value silently. A key
    // present with the value null gives a real pointer and is reported by the type tests.
    const nlohmann::json* Get(const char* key) {
        auto it = doc_.find(key);
        return it == doc_.end() ? nullptr : &*it;
    }
    void Bad(const char* key, const std::string& expected, const nlohmann::json& v) {
        log_.Warning(path_ + ": \"" + key + "\" should be " + expected + ", not " + v.dump() +
                     "; the default is kept");
    }

    // These are references, so the document, the path and the log must outlive the reader.
    const nlohmann::json& doc_;
    const std::string& path_;
    engine::Log& log_;
};

}  // namespace

// "pub/1" passes; "pub", "/1", "pub/" and "a/b/c" fail.
bool IsValidAdUnitId(const std::string& id) {
    size_t slash = id.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == id.size()) return false;
    if (id.find('/', slash + 1) != std::string::npos) return false;
    // Unsigned, so that bytes of 0x80 and up compare as large numbers and the second test refuses
    // them along with DEL.
    for (unsigned char c : id)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

const char* AdPositionName(AdPosition position) {
    for (auto& p : kPositions)
        if (p.position == position) return p.name;
    return "top";
}

// The match is exact and case-sensitive. On false, out is left untouched.
bool ParseAdPosition(const std::string& name, AdPosition& out) {
    for (auto& p : kPositions)
        if (name == p.name) {
            out = p.position;
            return true;
        }
    return false;
}

AdSize AdSize::Standard() {
    return {Kind::Standard, 320, 50, 320};
}

AdSize AdSize::MediumRectangle() {
    return {Kind::MediumRectangle, 300, 250, 300};
}

// The zeros are placeholders until AdService::CreateBanner fills in pixels.
AdSize AdSize::Smart() {
    return {Kind::Smart, 0, 0, kFullWidth};
}

// A width of 0 or less asks for the full width: width 0, requestedWidth kFullWidth. A width of 500
// is stored in both fields, and the height stays 0 until the service works it out from the screen.
AdSize AdSize::AnchoredAdaptive(int width) {
    return {Kind::AnchoredAdaptive, width > 0 ? width : 0, 0, width > 0 ? width : kFullWidth};
}

// Built from requestedWidth, not width, so the name survives fitting to the screen: 500 asked for
// on a screen 400 wide is still "adaptive-500".
std::string AdSize::Name() const {
    switch (kind) {
        case Kind::Standard:
            return "standard";
        case Kind::MediumRectangle:
            return "rectangle";
        case Kind::Smart:
            return "smart";
        case Kind::AnchoredAdaptive:
            return requestedWidth == kFullWidth ? "adaptive"
                                                : "adaptive-" + std::to_string(requestedWidth);
    }
    return "standard";
}

const char* AdErrorCodeName(AdErrorCode code) {
    switch (code) {
        case AdErrorCode::Internal:
            return "Internal";
        case AdErrorCode::InvalidRequest:
            return "InvalidRequest";
        case AdErrorCode::NoFill:
            return "NoFill";
        case AdErrorCode::AlreadyUsed:
            return "AlreadyUsed";
        case AdErrorCode::AnotherAdShowing:
            return "AnotherAdShowing";
        case AdErrorCode::Expired:
            return "Expired";
    }
    return "Internal";
}

// Returns true once the file holds a JSON object, even if some keys in it were refused.
bool LoadAdNetworkSettings(const std::string& path, engine::Log& log, AdNetworkSettings& settings) {
    std::ifstream in(path);
    if (!in) {
        log.Error("ad network: cannot read " + path + "; the default network settings are used");
        return false;
    }
    std::stringstream stream;
    stream << in.rdbuf();
    std::string text = stream.str();
    // A number no double holds reads as null, which its setting reports and ignores below.
    for (const std::string& number : engine::NullOutOfRangeNumbers(text))
        log.Warning("ad network: " + path + ": the number " + number.substr(0, 40) +
                    " is out of range");
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text, nullptr, true, true);
    } catch (const nlohmann::json::exception& e) {
        log.Error("ad network: " + path + " is not valid JSON (" + e.what() +
                  "); the default network settings are used");
        return false;
    }
    if (!doc.is_object()) {
        log.Error("ad network: " + path +
                  " must hold a JSON object; the default network settings are used");
        return false;
    }
    // Must list the same keys as the reads below. A key read there but missing here would take
    // effect and still be reported as unknown.
    static const char* const kKeys[] = {"fill_rate",
                                        "fill",
                                        "load_latency_seconds",
                                        "init_latency_seconds",
                                        "fullscreen_seconds",
                                        "rewarded_watched_to_end",
                                        "expiry_seconds",
                                        "app_open_expiry_seconds",
                                        "interstitial_min_gap_s",
                                        "interstitial_first_after_s",
                                        "reward_type",
                                        "reward_amount",
                                        "seed"};
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        bool known = false;
        for (const char* k : kKeys) known = known || it.key() == k;
        if (!known) log.Warning(path + ": unknown setting \"" + it.key() + "\" is ignored");
    }
    // Starts from the caller's values, so keys absent from the file keep them.
    AdNetworkSettings s = settings;
    SettingsReader r(doc, path, log);
    r.Rate("fill_rate", s.fillRate);
    r.Flag("fill", s.fill);
    r.Seconds("load_latency_seconds", s.loadLatencySeconds);
    r.Seconds("init_latency_seconds", s.initLatencySeconds);
    r.Seconds("fullscreen_seconds", s.fullScreenSeconds);
    r.Flag("rewarded_watched_to_end", s.rewardedWatchedToEnd);
    r.Seconds("expiry_seconds", s.expirySeconds);
    r.Seconds("app_open_expiry_seconds", s.appOpenExpirySeconds);
    r.Seconds("interstitial_min_gap_s", s.interstitialMinGapSeconds);
    r.Seconds("interstitial_first_after_s", s.interstitialFirstAfterSeconds);
    r.Text("reward_type", s.rewardType);
    r.Whole("reward_amount", s.rewardAmount, 0, 1000000);
    // The upper bound is the largest 32-bit unsigned value, so the cast to the seed's type keeps
    // the number whole.
    r.Whole("seed", s.seed, 0, 4294967295LL);
    settings = s;
    return true;
}

}  // namespace sdk
