/*
 * Records analytics events in memory and as lines of JSON in a log file, and simulates a
 * dependency check whose answer comes from the settings. Logged events pass through one append
 * step, which drops them while collection is off and otherwise stores, writes and then observes
 * them. A check answers at once, from a timed engine callback, or on a worker thread that such a
 * callback releases. The service's own mutex guards events and settings, while checks share a
 * separate state object with its own mutex, signal and shutdown flag. Destruction raises that
 * flag, wakes waiting workers and joins them.
 */
#include "analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <nlohmann/json.hpp>

#include "core/engine.h"
#include "sim_clock.h"

namespace sdk {

namespace {

// Long enough for any real completion; a hung one must not freeze the game for good.
constexpr auto kCompletionWait = std::chrono::seconds(5);

// Handshake for one worker check: the frame callback sets released to let the worker answer, and
// the worker sets done once the completion has returned. After the thread starts, both flags
// change only under the CheckState mutex.
struct CheckJob {
    DependencyStatus status = DependencyStatus::Other;
    bool released = false;
    bool done = false;
};

}  // namespace

// Shared with the workers and the queued frame callbacks, so either may outlive the service.
struct Analytics::CheckState {
    std::mutex mutex;
    std::condition_variable signal;
    bool shuttingDown = false;
    // Atomic because Record and the getters touch these two without taking the mutex.
    std::atomic<int> lastStatus{static_cast<int>(DependencyStatus::Other)};
    std::atomic<bool> appReady{false};

    // Readiness latches: Available followed by Updating leaves lastStatus at 6 but appReady still
    // true.
    void Record(DependencyStatus status) {
        lastStatus = static_cast<int>(status);
        if (status == DependencyStatus::Available) appReady = true;
    }
};

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::ServiceDisabled:
            return "ServiceDisabled";
        case DependencyStatus::ServiceInvalid:
            return "ServiceInvalid";
        case DependencyStatus::ServiceMissing:
            return "ServiceMissing";
        case DependencyStatus::PermissionDenied:
            return "PermissionDenied";
        case DependencyStatus::UpdateRequired:
            return "UpdateRequired";
        case DependencyStatus::Updating:
            return "Updating";
        case DependencyStatus::Other:
            return "Other";
    }
    return "Other";
}

DependencyStatus DependencyStatusFromInt(int value) {
    // The range test comes before the cast, so -1 and 8 both become Other, while 7 is Other by its
    // own value.
    if (value < 0 || value > 7) return DependencyStatus::Other;
    return static_cast<DependencyStatus>(value);
}

namespace {

// Appends to the event log, the player's alone (0600); a link, a FIFO or anything else that is
// not a plain file in its place is not written (nor waited on).
void AppendLine(const std::string& path, const std::string& text) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK makes it fail on a FIFO
    // without a reader instead of blocking. The 0600 mode applies only when this call creates the
    // file.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st;
    // Checks the opened descriptor rather than the path, so the file tested is the very one
    // written to.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const char* data = text.data();
        size_t left = text.size();
        while (left > 0) {
            // A write may accept only part of the text, so the loop advances by what was taken; an
            // error drops the rest.
            const ssize_t n = write(fd, data, left);
            if (n <= 0) break;
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    close(fd);
}

}  // namespace

std::string EventLogProblem(const std::string& path) {
    struct stat st;
    // lstat describes a link itself rather than its target, which is how a link gets reported. A
    // failed lstat, as for a missing file, also gives the empty answer.
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a named pipe (FIFO)"
                       : S_ISLNK(st.st_mode)  ? "a symbolic link"
                                              : "not a plain file";
    return path + " is " + what + "; analytics events are not written to it";
}

// Members initialise in declaration order, so session_ copies the argument before baseSession_
// moves from it; swapping those declarations would leave session_ reading a moved-from string.
Analytics::Analytics(std::string jsonlPath, std::string session)
    : path_(std::move(jsonlPath)),
      session_(session),
      baseSession_(std::move(session)),
      checks_(std::make_shared<CheckState>()) {}

Analytics::~Analytics() {
    {
        std::lock_guard<std::mutex> lock(checks_->mutex);
        checks_->shuttingDown = true;
    }
    // The lock is already released here, since woken workers need it to leave their wait and the
    // joins would otherwise never end. A completion already running is waited for.
    checks_->signal.notify_all();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
}

void Analytics::Attach(engine::Engine* engine) {
    std::lock_guard<std::mutex> lock(mutex_);
    engine_ = engine;
}

void Analytics::LogEvent(const std::string& name) {
    Append({name, "", 0});
}

void Analytics::LogEvent(const std::string& name, const std::string& parameter, int value) {
    Append({name, parameter, value});
}

void Analytics::Append(const AnalyticsEvent& e) {
    std::function<void(const AnalyticsEvent&)> observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!collection_) return;
        events_.push_back(e);
        // Copied under the lock and called after it, so an observer may log or read events without
        // deadlocking on mutex_.
        observer = observer_;
        if (!path_.empty()) {
            nlohmann::json line;
            auto now = std::chrono::system_clock::now();
            // Whole milliseconds divided by 1000.0 give seconds with a fraction: 1500 ms becomes
            // 1.5.
            line["time"] =
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                    .count() /
                1000.0;
            line["session"] = session_;
            line["name"] = e.name;
            line["parameters"] = nlohmann::json::object();
            if (!e.parameter.empty()) line["parameters"][e.parameter] = e.value;
            // Written while mutex_ is held, so lines follow the order of events_ even when several
            // threads log.
            AppendLine(path_, line.dump() + "\n");
        }
    }
    if (observer) observer(e);
}

std::vector<AnalyticsEvent> Analytics::Recorded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

void Analytics::ClearRecorded() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

void Analytics::SetObserver(std::function<void(const AnalyticsEvent&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void Analytics::CheckDependenciesAsync(std::function<void(DependencyStatus)> done,
                                       CompletionThread thread) {
    engine::Engine* engine;
    AnalyticsSettings settings;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        engine = engine_;
        // A snapshot: changing the settings later does not alter a check already started.
        settings = settings_;
    }
    auto state = checks_;
    const DependencyStatus status = settings.dependencyResult;

    // Without worker threads (the browser build) the check completes on the main thread too.
    if (!engine && !engine::kWorkerThreads) {
        state->Record(status);
        if (done) done(status);
        return;
    }
    // A request for a worker completion also lands here when the engine runs without worker
    // threads.
    if (engine && (thread == CompletionThread::Main || !engine->workerThreads())) {
        RunAfter(*engine, settings.checkLatencySeconds, [state, status, done = std::move(done)] {
            {
                // The lock covers only the flag test, so the completion runs without it.
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->shuttingDown) return;
            }
            state->Record(status);
            if (done) done(status);
        });
        return;
    }

    auto job = std::make_shared<CheckJob>();
    job->status = status;
    // With no engine there are no frames to wait for: the worker answers at once.
    job->released = engine == nullptr;
    // Captures the shared state and job rather than this, so the thread touches no member of the
    // service.
    std::thread worker([state, job, done = std::move(done)] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // The predicate also covers a release that came before the wait began. If shutdown comes
        // first, the worker leaves without calling the completion.
        state->signal.wait(lock, [&] { return job->released || state->shuttingDown; });
        if (!job->released) return;
        lock.unlock();
        state->Record(job->status);
        if (done) done(job->status);
        // Setting done under the mutex keeps the waiting frame from missing the notification
        // between its test and its sleep.
        lock.lock();
        job->done = true;
        state->signal.notify_all();
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.push_back(std::move(worker));
    }
    if (!engine) return;

    const bool wait = settings.completeWithinFrame;
    RunAfter(*engine, settings.checkLatencySeconds, [state, job, wait, engine] {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->shuttingDown) return;
        job->released = true;
        state->signal.notify_all();
        if (!wait) return;
        // Waiting gives up the lock, which lets the worker wake and run. A completion that itself
        // needs this thread would hold the frame for the full wait.
        if (!state->signal.wait_for(lock, kCompletionWait, [&] { return job->done; })) {
            lock.unlock();
            engine->log().Warning(
                "analytics: the dependency check's completion is still running after 5 s; "
                "the frame goes on without it");
        }
    });
}

DependencyStatus Analytics::lastDependencyStatus() const {
    return static_cast<DependencyStatus>(checks_->lastStatus.load());
}

bool Analytics::DefaultAppReady() const {
    return checks_->appReady.load();
}

void Analytics::SetCollectionEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    collection_ = enabled;
}

bool Analytics::collectionEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return collection_;
}

void Analytics::ResetAnalyticsData() {
    engine::Engine* engine;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++resets_;
        // Built from baseSession_ so suffixes do not pile up: base "a" gives "a-reset1", then
        // "a-reset2", and an empty base gives "reset1".
        session_ =
            baseSession_ + (baseSession_.empty() ? "" : "-") + "reset" + std::to_string(resets_);
        engine = engine_;
    }
    if (engine) engine->log().Info("analytics: analytics data reset for this installation");
}

std::string Analytics::session() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
}

AnalyticsSettings Analytics::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void Analytics::SetSettings(const AnalyticsSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

void Analytics::SetDependencyResult(DependencyStatus status) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.dependencyResult = status;
}

void LogEvent(engine::Engine& engine, const std::string& name) {
    if (auto* a = engine.service<Analytics>()) a->LogEvent(name);
}

}  // namespace sdk
