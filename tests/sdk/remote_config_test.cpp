/*
 * Tests remote configuration from fetch to use. A fetch reads a JSON document standing in for the
 * server and answers after a simulated latency; its values can be read only after a separate
 * activation, and defaults fill in for keys that did not arrive. The fixture's helpers write the
 * document, run the frames that carry fetches and activations forward, and capture the log, where
 * rejected documents and values are reported.
 */
#include "servers/sdk/remote_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "sdk_fixture.h"

namespace {

using sdk::FetchStatus;
using sdk::FetchTask;
using sdk::RemoteConfigService;
using sdk::RemoteConfigSettings;
using sdktest::FramesFor;
using sdktest::RunFrames;

// Each test gets its own folder, engine and log capture. Services are built inside the tests with
// a reference to the engine, so they are destroyed before it.
class RemoteConfigTest : public ::testing::Test {
protected:
    // The file name is fixed, so a test can write remote_config.json again later to change what
    // the server holds while a service is using it.
    RemoteConfigSettings Settings(const std::string& documentText) {
        RemoteConfigSettings s;
        s.documentPath = dir.Write("remote_config.json", documentText);
        s.latencySeconds = 0.5;
        return s;
    }

    // Fetches and runs frames until the continuation has run.
    std::optional<FetchTask> Fetch(RemoteConfigService& service, double expiry = 0,
                                   int frames = 60) {
        // Stays empty if the frames run out first, which is why callers assert on the result. The
        // default of 60 frames is about one second, twice the latency that Settings() gives.
        std::optional<FetchTask> answer;
        service.FetchAsync(expiry, [&](const FetchTask& t) { answer = t; });
        for (int i = 0; i < frames && !answer; ++i) engine.RunFrame(sdktest::kFrame);
        return answer;
    }

    void Activate(RemoteConfigService& service) {
        // Activation takes effect on a frame and not in the call, so the helper runs one before
        // values are read.
        service.ActivateAsync(nullptr);
        engine.RunFrame(sdktest::kFrame);
    }

    // A fetch that must succeed, and its values activated.
    void FetchAndActivate(RemoteConfigService& service) {
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        auto answer = Fetch(service);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->succeeded) << answer->error;
        Activate(service);
    }

    sdktest::TempDir dir;
    engine::Engine engine{engine::EngineConfig{}};
    sdktest::LogCapture log{engine};
};

TEST_F(RemoteConfigTest, FetchAnswersAfterTheLatencyAndValuesWaitForActivation) {
    RemoteConfigService service(engine,
                                Settings(R"({"appversion": "2.0.0", "updatepopupshow": true})"));
    std::optional<FetchTask> answer;
    service.FetchAsync(0, [&](const FetchTask& t) { answer = t; });
    // One frame short of the latency, the fetch must still be pending and unanswered; the next
    // frame completes it.
    RunFrames(engine, FramesFor(0.5) - 1);
    EXPECT_FALSE(answer);
    EXPECT_EQ(service.LastFetchStatus(), FetchStatus::Pending);
    engine.RunFrame(sdktest::kFrame);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->completed);
    EXPECT_TRUE(answer->succeeded);
    EXPECT_EQ(service.LastFetchStatus(), FetchStatus::Success);
    // Fetch times are on the engine's unscaled clock, not the time of day.
    EXPECT_NEAR(service.LastFetchTime(), engine.unscaledTime(), 1e-9);

    // The fetch has succeeded, yet its value stays hidden until activation, so settings do not
    // change under running code.
    EXPECT_EQ(service.GetString("appversion"), "");
    std::vector<bool> activations;
    // Both requests are queued before a frame runs. The first puts the fetched values in force and
    // reports true; the second finds nothing new and reports false.
    service.ActivateAsync([&](bool activated) { activations.push_back(activated); });
    service.ActivateAsync([&](bool activated) { activations.push_back(activated); });
    EXPECT_TRUE(activations.empty());
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(activations, (std::vector<bool>{true, false}));
    EXPECT_EQ(service.GetString("appversion"), "2.0.0");
    EXPECT_TRUE(service.GetBool("updatepopupshow"));
    EXPECT_FALSE(service.GetBool("missing"));
    EXPECT_EQ(service.GetString("missing"), "");
}

TEST_F(RemoteConfigTest, UnusableServerAnswersAFailedFetchAndKeepsWhatWasActive) {
    struct Case {
        const char* name;
        const char* document;  // nullptr: no file at all
        bool forceFailure;
        const char* logged;
    };
    // The last column is a piece of the log message expected for each kind of failure, so the
    // causes stay distinguishable although the caller sees the same failed task.
    const Case cases[] = {
        {"missing document", nullptr, false, "cannot read"},
        {"malformed JSON", R"({"appversion": "2.0.0",)", false, "is not valid JSON"},
        {"not an object", R"(["appversion", "2.0.0"])", false, "must hold a JSON object"},
        {"forced failure", R"({"appversion": "2.0.0"})", true, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file is written in every case; for the missing document the path is then pointed at a
        // name that does not exist.
        RemoteConfigSettings s = Settings(c.document ? c.document : "");
        if (!c.document) s.documentPath = dir.path() + "/absent.json";
        s.forceFailure = c.forceFailure;
        RemoteConfigService service(engine, s);
        service.SetDefaultsAsync({{"appversion", "1.0.0"}}, nullptr);
        // The log capture is shared by all cases, so old lines are cleared to keep an earlier
        // message from satisfying this case.
        log.lines.clear();
        auto answer = Fetch(service);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->completed);
        EXPECT_FALSE(answer->succeeded);
        EXPECT_EQ(service.LastFetchStatus(), FetchStatus::Failure);
        // The time moves only on success, so a service that has never fetched successfully still
        // reports 0.
        EXPECT_EQ(service.LastFetchTime(), 0);
        EXPECT_TRUE(log.Contains(c.logged)) << ::testing::PrintToString(log.lines);
        // Activating after a failed fetch must bring in nothing: 1.0.0 stays in force even where
        // the refused document says 2.0.0.
        Activate(service);
        EXPECT_EQ(service.GetString("appversion"), "1.0.0");
    }
}

TEST_F(RemoteConfigTest, ValuesOfTheWrongTypeAreLeftOutAndReported) {
    RemoteConfigService service(engine,
                                Settings(R"({"list": [1, 2], "nothing": null, "record": {"a": 1},
                            "count": 3, "ratio": 2.5, "flag": true, "text": "hi"})"));
    service.SetDefaultsAsync({{"list", "fallback"}}, nullptr);
    // The fetch succeeds as a whole: an unusable value costs only its own key, not the document.
    ASSERT_NO_FATAL_FAILURE(FetchAndActivate(service));
    // A rejected key behaves as if it had not been sent. "list" falls back to its default, while
    // "nothing" and "record" have none and so hold no value; plain numbers arrive as text.
    EXPECT_EQ(service.GetString("list"), "fallback");
    EXPECT_FALSE(service.HasValue("nothing"));
    EXPECT_FALSE(service.HasValue("record"));
    EXPECT_EQ(service.GetString("count"), "3");
    EXPECT_EQ(service.GetString("ratio"), "2.5");
    EXPECT_TRUE(service.GetBool("flag"));
    EXPECT_EQ(service.GetString("text"), "hi");
    for (const char* key : {"\"list\"", "\"nothing\"", "\"record\""})
        EXPECT_TRUE(log.Contains(key)) << key << ::testing::PrintToString(log.lines);
}

// One number no double holds must not make the whole document unusable (or stop the game).
TEST_F(RemoteConfigTest, NumbersBeyondRangeReadAsTheirDefault) {
    // The largest double is about 1.8e308, so 1e999 and -2e308 are both out of range. The same
    // digits in quotes are ordinary text and must come through unchanged.
    RemoteConfigService service(
        engine, Settings(R"({"appversion": 1e999, "low": -2e308, "text": "1e999", "count": 4})"));
    service.SetDefaultsAsync({{"appversion", "1.0.0"}}, nullptr);
    ASSERT_NO_FATAL_FAILURE(FetchAndActivate(service));
    EXPECT_EQ(service.GetString("appversion"), "1.0.0");
    EXPECT_FALSE(service.HasValue("low"));
    EXPECT_EQ(service.GetString("text"), "1e999");
    EXPECT_EQ(service.GetString("count"), "4");
    for (const char* key : {"\"appversion\"", "\"low\"", "1e999"})
        EXPECT_TRUE(log.Contains(key)) << key << ::testing::PrintToString(log.lines);
}

TEST_F(RemoteConfigTest, BooleanReadsOfText) {
    struct Case {
        const char* text;
        bool value;
        bool warned;
    };
    // Case does not matter, and text that is no known switch word reads as false with a warning.
    // "2" is among those: only "1" counts as a true number.
    const Case cases[] = {
        {"true", true, false}, {"TRUE", true, false},   {"1", true, false},  {"yes", true, false},
        {"on", true, false},   {"false", false, false}, {"0", false, false}, {"Off", false, false},
        {"", false, false},    {"maybe", false, true},  {"2", false, true},
    };
    RemoteConfigSettings s;
    s.documentPath = "";
    // Each text gets a key made from its index, such as k9 for "maybe"; the second loop builds the
    // same keys to read them back.
    for (size_t i = 0; i < std::size(cases); ++i)
        s.overrides[std::string("k").append(std::to_string(i))] = cases[i].text;
    RemoteConfigService service(engine, s);
    ASSERT_TRUE(Fetch(service));
    Activate(service);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("\"") + cases[i].text + "\"");
        // Cleared before each read, so that a warning can be put down to this one text.
        log.lines.clear();
        EXPECT_EQ(service.GetBool("k" + std::to_string(i)), cases[i].value);
        EXPECT_EQ(!log.lines.empty(), cases[i].warned);
    }
}

TEST_F(RemoteConfigTest, CacheExpiryDecidesWhetherTheServerIsAsked) {
    RemoteConfigSettings s = Settings(R"({"appversion": "2.0.0"})");
    RemoteConfigService service(engine, s);
    ASSERT_TRUE(Fetch(service));
    // The server's document changes after the first fetch, so the version read later tells whether
    // an answer came from the cache or from the server.
    dir.Write("remote_config.json", R"({"appversion": "3.0.0"})");

    // Younger than an hour: answered from the cache on the next frame, the old values kept.
    std::optional<FetchTask> cached;
    service.FetchAsync(3600, [&](const FetchTask& t) { cached = t; });
    // A single frame is enough here, whereas asking the server would take the full half second of
    // latency.
    engine.RunFrame(sdktest::kFrame);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->succeeded);
    // The first fetch was never activated, so this is what brings 2.0.0 into force; 3.0.0 here
    // would mean the server had been asked.
    Activate(service);
    EXPECT_EQ(service.GetString("appversion"), "2.0.0");

    // Expiry 0 always asks the server.
    ASSERT_TRUE(Fetch(service, 0));
    Activate(service);
    EXPECT_EQ(service.GetString("appversion"), "3.0.0");
}

TEST_F(RemoteConfigTest, OverridesReplaceTheDocumentsValues) {
    RemoteConfigService service(engine, Settings(R"({"appversion": "2.0.0", "appopenad": false})"));
    // One key replaces a document value, one exists only as an override and appversion is left
    // alone, which shows that the two sources are merged key by key.
    service.SetServerValue("appopenad", "true");
    service.SetServerValue("extra", "x");
    ASSERT_TRUE(Fetch(service));
    Activate(service);
    EXPECT_EQ(service.GetString("appversion"), "2.0.0");
    EXPECT_TRUE(service.GetBool("appopenad"));
    EXPECT_EQ(service.GetString("extra"), "x");
}

TEST_F(RemoteConfigTest, SlowServerHandsBackAnUnfinishedTaskAndLandsLater) {
    RemoteConfigSettings s = Settings(R"({"appversion": "2.0.0"})");
    // The server needs two seconds but the caller waits only one, so the continuation gets an
    // unfinished task while the fetch itself goes on.
    s.latencySeconds = 2;
    s.timeoutSeconds = 1;
    RemoteConfigService service(engine, s);
    auto answer = Fetch(service, 0, 120);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->completed);
    // Fetch() stops at the answer, so the clock shows when it came: after the timeout, not after
    // all 120 frames. The tolerance leaves room for about one frame.
    EXPECT_NEAR(engine.unscaledTime(), 1.0, 0.02);
    EXPECT_EQ(service.LastFetchStatus(), FetchStatus::Pending);
    // Another second brings the total to the two seconds of latency, and the fetch lands although
    // its continuation has already been called.
    RunFrames(engine, FramesFor(1.0));
    EXPECT_EQ(service.LastFetchStatus(), FetchStatus::Success);
}

TEST_F(RemoteConfigTest, RequestsFromAnotherThreadAnswerOnTheMainThread) {
    RemoteConfigService service(engine, Settings(R"({"appversion": "2.0.0"})"));
    std::thread::id defaultsThread, fetchThread;
    // The thread is joined before any frame runs, so both requests are in place by then. An id
    // that was never set equals no running thread, so a continuation that did not run fails the
    // checks too.
    std::thread([&] {
        service.SetDefaultsAsync({}, [&] { defaultsThread = std::this_thread::get_id(); });
        service.FetchAsync(0, [&](const FetchTask&) { fetchThread = std::this_thread::get_id(); });
    }).join();
    RunFrames(engine, FramesFor(0.5));
    EXPECT_EQ(defaultsThread, std::this_thread::get_id());
    EXPECT_EQ(fetchThread, std::this_thread::get_id());
}

TEST_F(RemoteConfigTest, ShippedDocumentFetchesCleanlyWithBooleanSwitches) {
    RemoteConfigSettings s;
    // This is the document in the source tree, so editing its keys or values can fail this test.
    s.documentPath = std::string(CITYDRIVE_SOURCE_DIR) + "/config/remote_config.json";
    RemoteConfigService service(engine, s);
    ASSERT_NO_FATAL_FAILURE(FetchAndActivate(service));
    EXPECT_FALSE(service.GetString("appversion").empty());
    for (const char* key :
         {"updatepopupshow", "appopenad", "mainmenuleftbanner", "mainmenurightbanner",
          "mainmenuinterad", "gameplayrightbanner", "gameplayleftbanner", "gameplayinterad",
          "mainmenusmartbanner", "gameplaysmartbanner", "bottomleftbanner"}) {
        EXPECT_TRUE(service.HasValue(key)) << key;
        // The result is ignored because either setting is valid. The call is made for its side
        // effect: text that is not a boolean logs a warning, which the empty-log check below would
        // catch.
        service.GetBool(key);
    }
    EXPECT_TRUE(log.lines.empty()) << ::testing::PrintToString(log.lines);
}

}  // namespace
