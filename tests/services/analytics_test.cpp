/*
 * Checks which analytics events get through before, during and after the start-up, which object
 * survives scene loads, and what the event wrappers record. The fixture hands its own services to
 * an engine, then creates the bootstrap component, which finishes its start-up as frames run.
 * Tests read the outcome from the recorded events, the component's atomic flags and the crash
 * reporter's switch. Some of that state is static or process-wide, so it is put back after use.
 */
#include "servers/sdk/analytics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/sdk/crash_reporter.h"
#include "servers/sdk/remote_config.h"
#include "game/services/DonotDestroyFirebase.h"
#include "game/services/FireBaseMyCustomEvents.h"
#include "game/services/FirebaseCrashlyticsAndAnalytics.h"
#include "game/services/RemoteConfig.h"
#include "services_fixture.h"

namespace {

// A server that holds only what a test sets.
sdk::RemoteConfigSettings EmptyServer() {
    sdk::RemoteConfigSettings s;
    s.documentPath = "";
    return s;
}

// Keeps the order of recording and joins name and parameter, so one comparison covers both. The
// value is left out and needs a check of its own.
std::vector<std::string> Names(const sdk::Analytics& a) {
    std::vector<std::string> out;
    for (auto& e : a.Recorded())
        out.push_back(e.parameter.empty() ? e.name : e.name + ":" + e.parameter);
    return out;
}

// The bootstrap on an analytics object, its dependency check answered by a worker thread.
class Bootstrap : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllTypes();
        analytics.Attach(&engine);
        engine.SetService<sdk::Analytics>(&analytics);
        engine.SetService<sdk::RemoteConfigService>(&remote);
        engine.SetService<sdk::CrashReporter>(&crashes);
    }
    void TearDown() override {
        // The crash reporter's switch is process-wide.
        crashes.SetReportUncaughtExceptionsAsFatal(false);
        // The analytics object outlives the engine, so it is detached here while the engine still
        // exists.
        analytics.Attach(nullptr);
        engine::GlobalRegistry().ResetShared();
    }

    FirebaseCrashlyticsAndAnalytics* Create() {
        engine::GameObject* object = engine.CreateObject("Firebase");
        engine::GameObject* child = engine.CreateObject("RemoteConfig", object);
        RemoteConfig* rc = child->AddComponent<RemoteConfig>();
        // The object stays inactive while the component is added, so remoteConfig is already set
        // when activation starts the bootstrap.
        object->SetActive(false);
        auto* bootstrap = object->AddComponent<FirebaseCrashlyticsAndAnalytics>();
        bootstrap->remoteConfig = rc;
        object->SetActive(true);
        return bootstrap;
    }

    // Declaration order matters: analytics and crashes come before the engine, which is given
    // pointers to them, and so are destroyed after it. The remote service comes last because its
    // constructor takes the engine.
    sdk::Analytics analytics;
    sdk::CrashReporter crashes;
    engine::Engine engine;
    sdk::RemoteConfigService remote{engine, EmptyServer()};
};

// The one-argument event waits for a successful start-up; the parameter form never waits.
TEST_F(Bootstrap, PlainEventsWaitForTheStartUpParameterEventsDoNot) {
    FirebaseCrashlyticsAndAnalytics* b = Create();
    // No frame has run yet, so the status is still 7 and both early events are logged before the
    // start-up is through.
    EXPECT_EQ(b->dependencyStatus.load(), 7);
    b->LogEvent("early");
    b->LogEvent("early_level", "level", 3);
    engine.RunFrame(servicestest::kFrame);
    EXPECT_EQ(b->dependencyStatus.load(), 0);
    EXPECT_TRUE(b->firebaseInitialized.load());
    EXPECT_TRUE(crashes.reportUncaughtExceptionsAsFatal());
    b->LogEvent("later");
    // The event "early" is lost rather than queued. The test never logs "login": the start-up
    // records it, which is why it sits between the early and the later event.
    EXPECT_EQ(Names(analytics), (std::vector<std::string>{"early_level:level", "login", "later"}));
    // This shuts the gate again after a successful start, so the next plain event leaves the count
    // at 3.
    b->OnFirebaseNotInitialised();
    b->LogEvent("dropped");
    EXPECT_EQ(analytics.Recorded().size(), 3u);
}

// Any status but available: one error line naming it, no collection switch, no remote start.
TEST_F(Bootstrap, AFailedCheckStartsNothing) {
    std::vector<std::string> errors;
    engine.log().AddSink([&](engine::LogLevel level, const std::string& text) {
        if (level == engine::LogLevel::Error) errors.push_back(text);
    });
    // Set before Create, because the check that reads this result begins with the bootstrap.
    analytics.SetDependencyResult(sdk::DependencyStatus::UpdateRequired);
    FirebaseCrashlyticsAndAnalytics* b = Create();
    // Many frames are run so that a late reaction would show up in the checks for false and empty
    // below.
    for (int i = 0; i < 40; ++i) engine.RunFrame(servicestest::kFrame);
    EXPECT_EQ(b->dependencyStatus.load(), 5);
    EXPECT_FALSE(b->firebaseInitialized.load());
    EXPECT_FALSE(b->firebaseDependencyChecked.load());
    EXPECT_EQ(
        errors,
        (std::vector<std::string>{"Could not resolve all Firebase dependencies: UpdateRequired"}));
    EXPECT_FALSE(RemoteConfig::isRemoteConfig);
    EXPECT_FALSE(crashes.reportUncaughtExceptionsAsFatal());
    EXPECT_TRUE(analytics.Recorded().empty());
}

// The splash scene's copy always survives loads; elsewhere only the first copy does.
TEST(DonotDestroyFirebase, KeepsTheSplashCopyAndTheFirstOtherCopy) {
    app::RegisterAllTypes();
    // In the first row the splash copy persists without setting the flag, so an ordinary copy
    // created later still counts as the first. In the last row the flag is already set, and the
    // ordinary copy does not persist.
    struct Case {
        bool splash;
        bool createdBefore;
        bool persistent;
        bool createdAfter;
    } cases[] = {{true, false, true, false},
                 {true, true, true, true},
                 {false, false, true, true},
                 {false, true, false, true}};
    for (const Case& c : cases) {
        engine::Engine e;
        // The flag is static and carries over from one case to the next, so each case sets its own
        // starting value.
        DonotDestroyFirebase::created = c.createdBefore;
        engine::GameObject* o = e.CreateObject("Firebase");
        o->SetActive(false);
        o->AddComponent<DonotDestroyFirebase>()->isThisSplashScreenScene = c.splash;
        o->SetActive(true);
        EXPECT_EQ(o->persistent(), c.persistent) << c.splash << c.createdBefore;
        EXPECT_EQ(DonotDestroyFirebase::created, c.createdAfter) << c.splash << c.createdBefore;
    }
    DonotDestroyFirebase::created = false;
}

// The wrappers log through the service; the progress form says so on the developer log first.
TEST(FireBaseMyCustomEvents, WrappersLogTheirEvents) {
    app::RegisterAllTypes();
    engine::Engine e;
    sdk::Analytics analytics;
    e.SetService<sdk::Analytics>(&analytics);
    std::vector<std::string> lines;
    e.log().AddSink([&](engine::LogLevel, const std::string& text) { lines.push_back(text); });
    auto* events = e.CreateObject("Events")->AddComponent<FireBaseMyCustomEvents>();
    EXPECT_EQ(FireBaseMyCustomEvents::instance.get(), events);
    events->ModeCall("Free_Mode");
    events->AnalyticsLevelProgress("level_done", "level", 4);
    EXPECT_EQ(Names(analytics), (std::vector<std::string>{"Free_Mode", "level_done:level"}));
    EXPECT_EQ(analytics.Recorded().back().value, 4);
    // The sink takes lines of every level, so this exact match also shows that ModeCall wrote
    // none.
    EXPECT_EQ(lines, (std::vector<std::string>{"Logging a progress event."}));
    engine::GlobalRegistry().ResetShared();
}

}  // namespace
