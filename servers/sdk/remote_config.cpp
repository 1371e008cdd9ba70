/*
 * Plays a remote configuration service inside the engine: a fetch reads a JSON document as the
 * server's answer after a simulated delay. Fetched values stay apart until ActivateAsync makes
 * them active, and the getters look in the active values and then in the defaults, so a fetch
 * alone changes nothing they return. The state lives in a shared Core guarded by its mutex, which
 * is released before logging and before the callers' callbacks run. Delayed work holds Core weakly
 * and stops once the service is gone.
 */
#include "remote_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "core/engine.h"
#include "core/json_text.h"
#include "sim_clock.h"

namespace sdk {

namespace {

// Values count only when ok is true; warnings may be present either way.
struct Document {
    bool ok = false;
    std::map<std::string, std::string> values;
    std::string error;
    std::vector<std::string> warnings;
};

// The server side: a JSON object of key: value. Scalars become the value's text; a key of any
// other type is left out (it reads as its default) and reported.
Document ReadDocument(const std::string& path) {
    Document doc;
    // No path means a valid, empty document, so a fetch can succeed on the overrides alone.
    if (path.empty()) {
        doc.ok = true;
        return doc;
    }
    std::ifstream in(path);
    if (!in) {
        doc.error = "cannot read the server document " + path;
        return doc;
    }
    std::stringstream stream;
    stream << in.rdbuf();
    std::string text = stream.str();
    // A number no double holds reads as null: its key is left out (and reported) below.
    for (const std::string& number : engine::NullOutOfRangeNumbers(text))
        doc.warnings.push_back(path + ": the number " + number.substr(0, 40) +
                               " is out of range; its key reads as its default");
    // Checked before parsing, so text nested too deeply is refused without building a tree from
    // it.
    if (std::string deep = engine::JsonTooDeep(text); !deep.empty()) {
        doc.error = path + " is " + deep;
        return doc;
    }
    nlohmann::json json;
    try {
        // The arguments after the text mean no callback, errors thrown as exceptions, and comments
        // in the JSON ignored.
        json = nlohmann::json::parse(text, nullptr, true, true);
    } catch (const nlohmann::json::exception& e) {
        doc.error = path + " is not valid JSON: " + e.what();
        return doc;
    }
    if (!json.is_object()) {
        doc.error =
            path + " must hold a JSON object of key: value, not " + std::string(json.type_name());
        return doc;
    }
    // For example, {"a": "x", "b": true, "c": 1.5, "d": [1]} gives a = "x", b = "true" and c =
    // "1.5", while d only adds a warning.
    for (auto it = json.begin(); it != json.end(); ++it) {
        const auto& v = it.value();
        if (v.is_string())
            doc.values[it.key()] = v.get<std::string>();
        else if (v.is_boolean())
            doc.values[it.key()] = v.get<bool>() ? "true" : "false";
        else if (v.is_number())
            doc.values[it.key()] = v.dump();
        else
            doc.warnings.push_back(path + ": key \"" + it.key() + "\" holds " + v.type_name() +
                                   ", not text, a boolean or a number; it is left out");
    }
    doc.ok = true;
    return doc;
}

std::string Lower(std::string text) {
    // Going through unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

const char* FetchStatusName(FetchStatus status) {
    switch (status) {
        case FetchStatus::NoFetchYet:
            return "NoFetchYet";
        case FetchStatus::Success:
            return "Success";
        case FetchStatus::Failure:
            return "Failure";
        case FetchStatus::Pending:
            return "Pending";
    }
    return "Failure";
}

// Ignores case but does not trim: "Yes" is true, while " yes" is unrecognised and reads false.
// Empty text is a recognised false. Pass null for recognised when the difference does not matter.
bool ParseRemoteBool(const std::string& text, bool* recognised) {
    static const char* const kTrue[] = {"true", "t", "yes", "y", "on", "1"};
    static const char* const kFalse[] = {"false", "f", "no", "n", "off", "0", ""};
    std::string t = Lower(text);
    if (recognised) *recognised = true;
    for (const char* w : kTrue)
        if (t == w) return true;
    for (const char* w : kFalse)
        if (t == w) return false;
    if (recognised) *recognised = false;
    return false;
}

struct RemoteConfigService::Core {
    explicit Core(engine::Engine& e) : engine(e) {}

    engine::Engine& engine;
    // Guards the fields below. It is not recursive, so Find does not lock it and relies on its
    // caller to hold it.
    mutable std::mutex mutex;
    RemoteConfigSettings settings;
    // Each map is replaced whole, not merged. A key missing from the newest fetch therefore falls
    // back to its default after activation.
    std::map<std::string, std::string> defaults, fetched, active;
    bool fetchedNotActive = false;
    bool everFetched = false;
    FetchStatus status = FetchStatus::NoFetchYet;
    // In unscaled engine time; it means something only once everFetched is true.
    double lastFetchTime = 0;

    // The server's answer to one request, applied on the main thread.
    FetchTask Answer() {
        // Works on a copy of the settings, so the file is read without holding the mutex and
        // getters on other threads need not wait for it.
        RemoteConfigSettings s;
        {
            std::lock_guard<std::mutex> lock(mutex);
            s = settings;
        }
        Document doc;
        if (s.forceFailure)
            doc.error = "the server refused the request";
        else
            doc = ReadDocument(s.documentPath);
        // Overrides win over the document: x = "1" in the file and "2" in the overrides is fetched
        // as "2". A forced failure skips them.
        if (doc.ok)
            for (auto& [key, value] : s.overrides) doc.values[key] = value;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (doc.ok) {
                fetched = doc.values;
                fetchedNotActive = true;
                everFetched = true;
                status = FetchStatus::Success;
                lastFetchTime = engine.unscaledTime();
            } else {
                // The earlier fetched values and lastFetchTime stay, so the cache period still
                // counts from the last success.
                status = FetchStatus::Failure;
            }
        }
        for (auto& w : doc.warnings) engine.log().Warning("remote config: " + w);
        if (!doc.ok) engine.log().Warning("remote config: fetch failed: " + doc.error);
        FetchTask task;
        task.completed = true;
        task.succeeded = doc.ok;
        task.error = doc.error;
        return task;
    }

    // Active values first, then the defaults; nullptr when neither holds the key.
    const std::string* Find(const std::string& key) const {
        // The returned pointer leads into a map, so callers must copy the text before releasing
        // the mutex. An active value hides the default even when it is empty.
        auto a = active.find(key);
        if (a != active.end()) return &a->second;
        auto d = defaults.find(key);
        return d != defaults.end() ? &d->second : nullptr;
    }
};

RemoteConfigService::RemoteConfigService(engine::Engine& engine, RemoteConfigSettings settings)
    : core_(std::make_shared<Core>(engine)) {
    core_->settings = std::move(settings);
}

RemoteConfigService::~RemoteConfigService() = default;

void RemoteConfigService::SetDefaultsAsync(std::map<std::string, std::string> defaults,
                                           std::function<void()> done) {
    std::weak_ptr<Core> weak = core_;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // The defaults apply at once; only the done callback goes through RunAfter.
        core_->defaults = std::move(defaults);
    }
    RunAfter(core_->engine, 0, [weak, done = std::move(done)] {
        if (weak.lock() && done) done();
    });
}

// Works in two steps: choose picks the delay and records its reason in the shared Request, then
// finish acts on that record when the delay is over.
void RemoteConfigService::FetchAsync(double cacheExpirationSeconds,
                                     std::function<void(const FetchTask&)> done) {
    struct Request {
        bool fromCache = false;
        double latency = 0;
        double timeout = 0;
    };
    auto request = std::make_shared<Request>();
    std::weak_ptr<Core> weak = core_;
    auto choose = [weak, request, cacheExpirationSeconds](double requestTime) -> double {
        auto core = weak.lock();
        if (!core) return 0;
        std::lock_guard<std::mutex> lock(core->mutex);
        // An expiration of zero or less skips the cache. With a last fetch at 100 and an
        // expiration of 60, a request at 130 is served from the cache, while one at 160 asks the
        // server again.
        if (cacheExpirationSeconds > 0 && core->everFetched &&
            requestTime - core->lastFetchTime < cacheExpirationSeconds) {
            request->fromCache = true;
            return 0;
        }
        request->latency = std::max(0.0, core->settings.latencySeconds);
        request->timeout = std::max(0.0, core->settings.timeoutSeconds);
        core->status = FetchStatus::Pending;
        // Waits for whichever ends first: latency 5 and timeout 2 give 2. On a tie the answer is
        // delivered, because finish tests for latency strictly above timeout.
        return std::min(request->latency, request->timeout);
    };
    auto finish = [weak, request, done = std::move(done)] {
        auto core = weak.lock();
        if (!core) return;
        FetchTask task;
        if (request->fromCache) {
            std::lock_guard<std::mutex> lock(core->mutex);
            // Only the status changes; the values fetched earlier keep their activated or waiting
            // state.
            core->status = FetchStatus::Success;
            task.completed = true;
            task.succeeded = true;
        } else if (request->latency > request->timeout) {
            // This path leaves the status Pending. With latency 5 and timeout 2 the caller hears
            // this error after 2 seconds, and Answer runs 3 seconds later, storing the values
            // without calling done again.
            task.error = "the server has not answered yet";
            // The answer still lands later; only this continuation gave up waiting.
            RunAfter(core->engine, request->latency - request->timeout, [weak] {
                if (auto c = weak.lock()) c->Answer();
            });
        } else {
            task = core->Answer();
        }
        if (done) done(task);
    };
    RunAfterChosenDelay(core_->engine, std::move(choose), std::move(finish));
}

void RemoteConfigService::ActivateAsync(std::function<void(bool)> done) {
    std::weak_ptr<Core> weak = core_;
    RunAfter(core_->engine, 0, [weak, done = std::move(done)] {
        auto core = weak.lock();
        if (!core) return;
        bool activated = false;
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            // A second activation without a new successful fetch changes nothing and reports
            // false.
            if (core->fetchedNotActive) {
                core->active = core->fetched;
                core->fetchedNotActive = false;
                activated = true;
            }
        }
        if (done) done(activated);
    });
}

FetchStatus RemoteConfigService::LastFetchStatus() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->status;
}

double RemoteConfigService::LastFetchTime() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Zero until a fetch has succeeded.
    return core_->lastFetchTime;
}

std::string RemoteConfigService::GetString(const std::string& key) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    const std::string* v = core_->Find(key);
    // A missing key reads as empty text, the same as a key that holds empty text; HasValue tells
    // them apart.
    return v ? *v : std::string();
}

bool RemoteConfigService::GetBool(const std::string& key) const {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        const std::string* v = core_->Find(key);
        if (!v) return false;
        // Copied so that parsing and the warning happen after the mutex is released.
        text = *v;
    }
    bool recognised = true;
    bool value = ParseRemoteBool(text, &recognised);
    if (!recognised)
        core_->engine.log().Warning("remote config: \"" + key + "\" holds \"" + text +
                                    "\", which is not a boolean; it reads false");
    return value;
}

bool RemoteConfigService::HasValue(const std::string& key) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->Find(key) != nullptr;
}

RemoteConfigSettings RemoteConfigService::settings() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->settings;
}

void RemoteConfigService::SetSettings(RemoteConfigSettings settings) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Replaces the overrides too, since they are part of the settings. A fetch already waiting
    // keeps its chosen delay but reads the new path, overrides and failure flag when it is
    // answered.
    core_->settings = std::move(settings);
}

void RemoteConfigService::SetServerValue(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Getters see the value only after a later server answer and an activation; a fetch served
    // from the cache does not pick it up.
    core_->settings.overrides[key] = value;
}

void RemoteConfigService::SetForceFailure(bool fail) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Read when a request is answered, so it also affects one already under way, but not a fetch
    // served from the cache.
    core_->settings.forceFailure = fail;
}

void RemoteConfigService::SetLatency(double seconds) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Stored as given; a negative value counts as zero when the next fetch picks its delay.
    core_->settings.latencySeconds = seconds;
}

void RemoteConfigService::SetDocumentPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->settings.documentPath = path;
}

}  // namespace sdk
