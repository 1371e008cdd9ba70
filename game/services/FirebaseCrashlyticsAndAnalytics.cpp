/*
 * Brings analytics up once an asynchronous dependency check reports the service available. Awake
 * leads to FirebaseStart, and the check answers in OnDependencyChecked on a worker thread, which
 * turns on crash reporting, starts the remote configuration and finishes in InitializeFirebase.
 * `firebaseInitialized` turns true only in that last step and opens the one-argument LogEvent. The
 * status fields are atomic because both threads touch them, and log text goes through WriteLog.
 */
#include "game/services/FirebaseCrashlyticsAndAnalytics.h"

#include "core/engine.h"
#include "servers/sdk/analytics.h"
#include "servers/sdk/crash_reporter.h"
#include "game/services/RemoteConfig.h"

engine::Ref<FirebaseCrashlyticsAndAnalytics> FirebaseCrashlyticsAndAnalytics::instance;

void FirebaseCrashlyticsAndAnalytics::Awake() {
    // Must be stored before FirebaseStart, whose path without a service calls WriteLog at once and
    // compares against this id.
    mainThread_ = std::this_thread::get_id();
    if (!instance) instance = this;
    FirebaseStart();
}

void FirebaseCrashlyticsAndAnalytics::FirebaseStart() {
    sdk::Analytics* analytics = engine().service<sdk::Analytics>();
    if (!analytics) {
        firebaseInitialized = false;
        firebaseDependencyChecked = false;
        WriteLog(true,
                 "FirebaseCrashlyticsAndAnalytics: no analytics service; analytics stay off in "
                 "this run");
        return;
    }
    // The callback may run long after this call, so it holds a Ref and tests it instead of
    // capturing a bare `this`.
    engine::Ref<FirebaseCrashlyticsAndAnalytics> self(this);
    analytics->CheckDependenciesAsync(
        [self](sdk::DependencyStatus status) {
            if (FirebaseCrashlyticsAndAnalytics* b = self.get())
                b->OnDependencyChecked(static_cast<int>(status));
        },
        sdk::CompletionThread::Worker);
}

// Runs on the thread that completes the check: status fields, the service and the remote start
// only.
void FirebaseCrashlyticsAndAnalytics::OnDependencyChecked(int status) {
    dependencyStatus = status;
    engine::Engine& e = engine();
    if (status != static_cast<int>(sdk::DependencyStatus::Available)) {
        firebaseInitialized = false;
        firebaseDependencyChecked = false;
        WriteLog(true, std::string("Could not resolve all Firebase dependencies: ") +
                           sdk::DependencyStatusName(sdk::DependencyStatusFromInt(status)));
        return;
    }
    sdk::Analytics* analytics = e.service<sdk::Analytics>();
    if (analytics) analytics->DefaultAppReady();
    // From here until InitializeFirebase the check counts as passed while `firebaseInitialized` is
    // still false, so one-argument events are still dropped.
    firebaseDependencyChecked = true;
    if (sdk::CrashReporter* crashes = e.service<sdk::CrashReporter>())
        crashes->SetReportUncaughtExceptionsAsFatal(true);
    if (RemoteConfig* rc = remoteConfig.get())
        rc->InitializeFirebaseRemoteConfig();
    else
        WriteLog(true,
                 "FirebaseCrashlyticsAndAnalytics: no RemoteConfig is set; the remote switches "
                 "stay off");
    InitializeFirebase();
}

void FirebaseCrashlyticsAndAnalytics::InitializeFirebase() {
    DebugLog("Enabling data collection.");
    if (sdk::Analytics* analytics = engine().service<sdk::Analytics>())
        analytics->SetCollectionEnabled(true);
    DebugLog("Set user properties.");
    firebaseInitialized = true;
    AnalyticsLogin();
}

void FirebaseCrashlyticsAndAnalytics::LogEvent(const std::string& info) {
    if (!firebaseInitialized) return;
    if (sdk::Analytics* analytics = engine().service<sdk::Analytics>()) analytics->LogEvent(info);
}

void FirebaseCrashlyticsAndAnalytics::LogEvent(const std::string& info,
                                               const std::string& parameterName,
                                               int parameterValue) {
    if (sdk::Analytics* analytics = engine().service<sdk::Analytics>())
        analytics->LogEvent(info, parameterName, parameterValue);
}

void FirebaseCrashlyticsAndAnalytics::AnalyticsLogin() {
    if (sdk::Analytics* analytics = engine().service<sdk::Analytics>())
        analytics->LogEvent(sdk::Analytics::kEventLogin);
}

void FirebaseCrashlyticsAndAnalytics::ResetAnalyticsData() {
    if (sdk::Analytics* analytics = engine().service<sdk::Analytics>())
        analytics->ResetAnalyticsData();
}

void FirebaseCrashlyticsAndAnalytics::DebugLog(const std::string& s) {
    // The switch silences only these Info lines; errors call WriteLog directly and appear whatever
    // IsLogEnabled says.
    if (IsLogEnabled) WriteLog(false, s);
}

void FirebaseCrashlyticsAndAnalytics::OnFirebaseNotInitialised() {
    firebaseInitialized = false;
}

void FirebaseCrashlyticsAndAnalytics::WriteLog(bool error, const std::string& text) {
    // The lambda captures the engine pointer and a copy of the text, not this component, because a
    // posted write runs after the call has returned and the caller's string may be gone.
    engine::Engine* e = &engine();
    auto write = [e, error, text] {
        if (error)
            e->log().Error(text);
        else
            e->log().Info(text);
    };
    if (std::this_thread::get_id() == mainThread_)
        write();
    else
        e->PostToMainThread(write);
}
