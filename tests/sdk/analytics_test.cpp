/*
 * Drives the analytics service frame by frame to check how a dependency check is answered and
 * which events are kept. The dependency tests attach the service to an engine, ask for a check,
 * then run frames and look at what the callback left behind. The callback may run on a worker
 * thread, so the tests rely on a frame not ending before that callback has. The event tests need
 * no engine: they log events and read them back from memory or from the file of JSON lines.
 */
#include "servers/sdk/analytics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sdk_fixture.h"

namespace {

using sdk::Analytics;
using sdk::DependencyStatus;
using sdktest::RunFrames;

// Filled in by a callback that may run on a worker. Only the counters are atomic; thread is a
// plain field and may be read only once RunFrame has returned, when the worker's completion is
// over. A status of -1 means no answer has come.
struct CheckAnswer {
    std::atomic<int> calls{0};
    std::atomic<int> status{-1};
    std::thread::id thread;
};

TEST(AnalyticsDependencyCheck, AnswersTheSettingOnAWorkerThreadAtTheNextFrame) {
    struct Case {
        int setting;
        DependencyStatus expected;
    };
    // 7 and 42 both end as Other, so an integer without a status of its own is folded into that
    // one instead of being passed through.
    const Case cases[] = {
        {0, DependencyStatus::Available},
        {3, DependencyStatus::ServiceMissing},
        {7, DependencyStatus::Other},
        {42, DependencyStatus::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("setting " + std::to_string(c.setting));
        engine::Engine engine(engine::EngineConfig{});
        Analytics analytics;
        analytics.Attach(&engine);
        analytics.SetDependencyResult(sdk::DependencyStatusFromInt(c.setting));
        CheckAnswer answer;
        analytics.CheckDependenciesAsync([&](DependencyStatus s) {
            answer.thread = std::this_thread::get_id();
            answer.status = static_cast<int>(s);
            ++answer.calls;
        });
        // The request only queues the check. A callback run inside the call would surprise callers
        // that are still setting up their own state.
        EXPECT_EQ(answer.calls, 0) << "answered inside the call";
        engine.RunFrame(sdktest::kFrame);
        // Stops the case here if nothing was answered, because thread and status mean nothing
        // before the callback has run.
        ASSERT_EQ(answer.calls, 1);
        EXPECT_NE(answer.thread, std::this_thread::get_id());
        EXPECT_EQ(answer.status, static_cast<int>(c.expected));
        EXPECT_EQ(analytics.lastDependencyStatus(), c.expected);
        EXPECT_EQ(analytics.DefaultAppReady(), c.expected == DependencyStatus::Available);
        // Further frames show that a finished check is dropped from the queue and not answered
        // again.
        RunFrames(engine, 5);
        EXPECT_EQ(answer.calls, 1);
    }
}

TEST(AnalyticsDependencyCheck, LatencyCountsInEngineFrames) {
    engine::Engine engine(engine::EngineConfig{});
    Analytics analytics;
    analytics.Attach(&engine);
    sdk::AnalyticsSettings settings;
    settings.checkLatencySeconds = 0.5;
    analytics.SetSettings(settings);
    CheckAnswer answer;
    analytics.CheckDependenciesAsync([&](DependencyStatus) { ++answer.calls; });
    // Latency adds up frame time, not clock time: 29 frames fall just short of 0.5 seconds and the
    // 30th reaches it, however fast the test itself runs.
    RunFrames(engine, 29);
    EXPECT_EQ(answer.calls, 0);
    engine.RunFrame(sdktest::kFrame);
    EXPECT_EQ(answer.calls, 1);
}

// The frame waits for the worker's completion, so what it logs is there when the frame ends.
TEST(AnalyticsDependencyCheck, FrameEndsOnlyAfterTheWorkersCompletion) {
    engine::Engine engine(engine::EngineConfig{});
    Analytics analytics;
    analytics.Attach(&engine);
    analytics.CheckDependenciesAsync([&](DependencyStatus) {
        // Makes the worker far slower than an otherwise idle frame. If RunFrame returned without
        // waiting, Recorded() would be read before the login event was logged.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        analytics.LogEvent(Analytics::kEventLogin);
    });
    engine.RunFrame(sdktest::kFrame);
    auto events = analytics.Recorded();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "login");
}

// Asked for, or on an engine without worker threads (the browser build), whichever the caller
// asked for.
TEST(AnalyticsDependencyCheck, MainThreadCompletionRunsOnTheMainThread) {
    struct Case {
        const char* name;
        bool workerThreads;
        sdk::CompletionThread asked;
    };
    // The first row has workers but asks for the main thread; the others have none, so even a
    // request for a worker has to fall back to the main thread.
    const Case cases[] = {
        {"asked for the main thread", true, sdk::CompletionThread::Main},
        {"no worker threads, asked for a worker", false, sdk::CompletionThread::Worker},
        {"no worker threads, asked for the main thread", false, sdk::CompletionThread::Main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::EngineConfig config;
        config.workerThreads = c.workerThreads;
        engine::Engine engine(config);
        Analytics analytics;
        analytics.Attach(&engine);
        analytics.SetDependencyResult(DependencyStatus::UpdateRequired);
        CheckAnswer answer;
        analytics.CheckDependenciesAsync(
            [&](DependencyStatus s) {
                answer.thread = std::this_thread::get_id();
                answer.status = static_cast<int>(s);
                ++answer.calls;
            },
            c.asked);
        // Running on the main thread does not make the call synchronous: the answer still waits
        // for a frame.
        EXPECT_EQ(answer.calls, 0);
        engine.RunFrame(sdktest::kFrame);
        ASSERT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.thread, std::this_thread::get_id());
        EXPECT_EQ(answer.status, static_cast<int>(DependencyStatus::UpdateRequired));
        EXPECT_EQ(analytics.lastDependencyStatus(), DependencyStatus::UpdateRequired);
    }
}

TEST(AnalyticsDependencyCheck, ServiceGoneBeforeTheAnswerCallsNothingAndJoinsItsWorker) {
    engine::Engine engine(engine::EngineConfig{});
    CheckAnswer answer;
    {
        // The inner scope destroys the service while one request of each completion kind is
        // pending. The engine and the answer live outside it, so frames can still run and a late
        // callback would still be counted.
        Analytics analytics;
        analytics.Attach(&engine);
        analytics.CheckDependenciesAsync([&](DependencyStatus) { ++answer.calls; });
        analytics.CheckDependenciesAsync([&](DependencyStatus) { ++answer.calls; },
                                         sdk::CompletionThread::Main);
    }
    // With no latency set, an answer would come on the first frame, so three frames are enough to
    // expose a request left behind in the engine.
    RunFrames(engine, 3);
    EXPECT_EQ(answer.calls, 0);
}

TEST(AnalyticsEvents, CollectionOffDropsEventsUntilSwitchedOnAgain) {
    sdktest::TempDir dir;
    std::string path = dir.path() + "/analytics.jsonl";
    Analytics analytics(path, "s1");
    analytics.LogEvent(Analytics::kEventAppOpen);
    analytics.SetCollectionEnabled(false);
    analytics.LogEvent("Sound_On");
    analytics.LogEvent("levels", "level", 3);
    analytics.SetCollectionEnabled(true);
    analytics.LogEvent("levels", "level", 4);
    // Four events were logged, but Sound_On and level 3 fell in the switched-off stretch. That
    // leaves app_open and level 4, and nothing held back is delivered later.
    auto events = analytics.Recorded();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "app_open");
    EXPECT_EQ(events[1].parameter, "level");
    EXPECT_EQ(events[1].value, 4);
    // The file is checked as well as the memory, since a dropped event must reach neither.
    std::string text = sdktest::ReadFile(path);
    EXPECT_EQ(text.find("Sound_On"), std::string::npos);
    EXPECT_NE(text.find("\"parameters\":{\"level\":4}"), std::string::npos);
}

TEST(AnalyticsEvents, ResetGivesLaterEventsANewSession) {
    sdktest::TempDir dir;
    std::string path = dir.path() + "/analytics.jsonl";
    Analytics analytics(path, "s1");
    analytics.LogEvent("before");
    analytics.ResetAnalyticsData();
    analytics.LogEvent("after");
    std::string text = sdktest::ReadFile(path);
    size_t newline = text.find('\n');
    // Each event takes one line, so the first newline parts the event logged before the reset from
    // the one after it.
    ASSERT_NE(newline, std::string::npos);
    std::string first = text.substr(0, newline), second = text.substr(newline + 1);
    EXPECT_NE(first.find("\"session\":\"s1\""), std::string::npos) << first;
    EXPECT_EQ(second.find("\"session\":\"s1\""), std::string::npos) << second;
    EXPECT_NE(second.find("\"name\":\"after\""), std::string::npos) << second;
    // Only the difference from s1 is checked, because the service picks the new session name
    // itself.
    EXPECT_NE(analytics.session(), "s1");
}

}  // namespace
