/*
 * Checks how sdk::LoadAdNetworkSettings turns JSON text into AdNetworkSettings and what it logs on
 * the way. The fixture's log sink collects each line, so a test can compare both the struct and
 * the complaints. A file that cannot be used at all makes the load return false, while a bad value
 * costs only itself and the load still returns true.
 */
#include <gtest/gtest.h>

#include "servers/sdk/ad_types.h"
#include "sdk_fixture.h"

namespace {

using sdk::AdNetworkSettings;

class AdNetworkFileTest : public ::testing::Test {
protected:
    // The level name goes in front of the text, so one search can check severity as well as
    // wording.
    AdNetworkFileTest() {
        log.AddSink([this](engine::LogLevel level, const std::string& text) {
            lines.push_back(std::string(engine::LogLevelName(level)) + ": " + text);
        });
    }
    bool Logged(const std::string& text) const {
        for (auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    sdktest::TempDir dir;
    engine::Log log;
    std::vector<std::string> lines;
};

TEST_F(AdNetworkFileTest, UnreadableFileKeepsEverySettingAndSaysWhy) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* logged;
    };
    const Case cases[] = {
        {"missing", nullptr, "cannot read"},
        {"malformed", R"({"fill_rate": 0.5,)", "is not valid JSON"},
        {"not an object", "[0.5]", "must hold a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so earlier lines must go before exactly one can be
        // expected.
        lines.clear();
        std::string path = c.text ? dir.Write("net.json", c.text) : dir.path() + "/absent.json";
        AdNetworkSettings s;
        // Set by the caller beforehand, to show that a failed load leaves the struct alone.
        s.fillRate = 0.25;
        EXPECT_FALSE(sdk::LoadAdNetworkSettings(path, log, s));
        EXPECT_EQ(s.fillRate, 0.25);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("error: "), std::string::npos);
        EXPECT_TRUE(Logged(c.logged)) << lines[0];
    }
}

TEST_F(AdNetworkFileTest, BadValuesKeepTheirDefaultsOneWarningEach) {
    // Five of the eight entries are bad: text for a number, a number for a flag, a negative
    // latency, a fractional amount and an unknown key. The other three must still be applied.
    std::string path = dir.Write("net.json", R"({
        "fill_rate": "high",
        "fill": 1,
        "load_latency_seconds": -2,
        "init_latency_seconds": 0.25,
        "fullscreen_seconds": 4,
        "rewarded_watched_to_end": false,
        "reward_amount": 2.5,
        "colour": "blue"
    })");
    AdNetworkSettings s;
    ASSERT_TRUE(sdk::LoadAdNetworkSettings(path, log, s));
    AdNetworkSettings defaults;
    EXPECT_EQ(s.fillRate, defaults.fillRate);
    EXPECT_EQ(s.fill, defaults.fill);
    EXPECT_EQ(s.loadLatencySeconds, defaults.loadLatencySeconds);
    EXPECT_EQ(s.rewardAmount, defaults.rewardAmount);
    EXPECT_EQ(s.initLatencySeconds, 0.25);
    EXPECT_EQ(s.fullScreenSeconds, 4);
    EXPECT_FALSE(s.rewardedWatchedToEnd);
    EXPECT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    for (const char* key : {"\"fill_rate\"", "\"fill\"", "\"load_latency_seconds\"",
                            "\"reward_amount\"", "\"colour\""})
        EXPECT_TRUE(Logged(key)) << key;
}

// Out-of-range rates move to the nearest end, 1.5 to 1.0 and -0.5 to 0.0, instead of falling back
// to the default, and each adds one log line.
TEST_F(AdNetworkFileTest, FillRateOutsideTheUnitRangeIsClamped) {
    AdNetworkSettings s;
    ASSERT_TRUE(
        sdk::LoadAdNetworkSettings(dir.Write("high.json", R"({"fill_rate": 1.5})"), log, s));
    EXPECT_EQ(s.fillRate, 1.0);
    ASSERT_TRUE(
        sdk::LoadAdNetworkSettings(dir.Write("low.json", R"({"fill_rate": -0.5})"), log, s));
    EXPECT_EQ(s.fillRate, 0.0);
    EXPECT_EQ(lines.size(), 2u);
}

// A number beyond a double's range stops the JSON parser; one such value must not cost the others.
TEST_F(AdNetworkFileTest, NumbersBeyondRangeKeepTheirDefaults) {
    // Neither 1e999 nor -1E+400 fits a double, whose limit is near 1.8e308. The same digits inside
    // a string or a comment must not be touched.
    AdNetworkSettings s;
    ASSERT_TRUE(sdk::LoadAdNetworkSettings(
        dir.Write("huge.json", R"({"fill_rate": 1e999, "seed": -1E+400, "reward_type": "1e999",
                                   /* 1e999 in a comment */ "load_latency_seconds": 2})"),
        log, s));
    AdNetworkSettings defaults;
    EXPECT_EQ(s.fillRate, defaults.fillRate);
    EXPECT_EQ(s.seed, defaults.seed);
    EXPECT_EQ(s.rewardType, "1e999") << "text is left alone";
    EXPECT_EQ(s.loadLatencySeconds, 2);
    EXPECT_TRUE(Logged("\"fill_rate\"")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Logged("\"seed\""));
}

TEST_F(AdNetworkFileTest, ShippedFileLoadsWithoutAWord) {
    AdNetworkSettings s;
    ASSERT_TRUE(sdk::LoadAdNetworkSettings(
        std::string(CITYDRIVE_SOURCE_DIR) + "/config/ad_network.json", log, s));
    // An unknown key or bad value in the shipped file would log a line and fail here.
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    EXPECT_EQ(s.fillRate, 1.0);
    EXPECT_TRUE(s.fill);
    EXPECT_EQ(s.fullScreenSeconds, 0);
    // The game's own frequency cap on interstitials.
    EXPECT_EQ(s.interstitialMinGapSeconds, 90);
    EXPECT_EQ(s.interstitialFirstAfterSeconds, 60);
}

}  // namespace
