#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "core/object.h"

class RemoteConfig;

// The analytics bootstrap on the persistent analytics object: checks the service's dependencies,
// then turns data collection on, starts the remote configuration and logs the login event.
class FirebaseCrashlyticsAndAnalytics : public engine::Component {
public:
    // The dependency check's completion runs on a worker thread and writes these three.
    std::atomic<int> dependencyStatus{7};
    bool IsLogEnabled = true;
    std::atomic<bool> firebaseInitialized{false};
    std::atomic<bool> firebaseDependencyChecked{false};
    static engine::Ref<FirebaseCrashlyticsAndAnalytics> instance;
    engine::Ref<RemoteConfig> remoteConfig;

    void Awake() override;

    void FirebaseStart();
    void InitializeFirebase();
    // Dropped until the start-up has succeeded.
    void LogEvent(const std::string& info);
    // Logged whatever the start-up says.
    void LogEvent(const std::string& info, const std::string& parameterName, int parameterValue);
    void AnalyticsLogin();
    void ResetAnalyticsData();
    void DebugLog(const std::string& s);
    void OnFirebaseNotInitialised();

private:
    void OnDependencyChecked(int status);
    // The developer log belongs to the main thread; lines from the worker are handed over.
    void WriteLog(bool error, const std::string& text);

    std::thread::id mainThread_;
};
