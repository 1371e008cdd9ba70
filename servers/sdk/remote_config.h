#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace sdk {

enum class FetchStatus { NoFetchYet, Success, Failure, Pending };

const char* FetchStatusName(FetchStatus status);

// What a fetch continuation is handed: whether the request finished, and how.
struct FetchTask {
    bool completed = false;
    bool succeeded = false;
    std::string error;
};

struct RemoteConfigSettings {
    // Read at every fetch that reaches the server; empty: the server holds only the overrides.
    std::string documentPath = "config/remote_config.json";
    // Unscaled engine seconds from a fetch request to the server's answer.
    double latencySeconds = 0.5;
    // A fetch unanswered for this long is handed back not completed, its status still Pending.
    double timeoutSeconds = 30;
    // Every fetch that asks the server fails (scenario `remote fail`).
    bool forceFailure = false;
    // Server values that take the place of the document's, key by key (scenario `remote KEY "v"`).
    std::map<std::string, std::string> overrides;
};

// Any letter case of true/t/yes/y/on/1 or false/f/no/n/off/0/""; other text is unrecognised.
bool ParseRemoteBool(const std::string& text, bool* recognised = nullptr);

// Callable from any thread, since the analytics worker starts it; continuations run on main.
class RemoteConfigService {
public:
    explicit RemoteConfigService(engine::Engine& engine, RemoteConfigSettings settings = {});
    ~RemoteConfigService();
    RemoteConfigService(const RemoteConfigService&) = delete;
    RemoteConfigService& operator=(const RemoteConfigService&) = delete;

    // Replaces the defaults; `done` runs on the next frame.
    void SetDefaultsAsync(std::map<std::string, std::string> defaults, std::function<void()> done);
    // A fetch younger than `cacheExpirationSeconds` is answered from the cache (0: always ask).
    void FetchAsync(double cacheExpirationSeconds, std::function<void(const FetchTask&)> done);
    // `activated` is false when nothing was fetched since the last activation.
    void ActivateAsync(std::function<void(bool activated)> done);

    FetchStatus LastFetchStatus() const;
    // Unscaled engine seconds at which the last successful fetch completed; 0 before one.
    double LastFetchTime() const;

    std::string GetString(const std::string& key) const;
    // A value that is not boolean text reads false and is reported on the developer log.
    bool GetBool(const std::string& key) const;
    bool HasValue(const std::string& key) const;

    RemoteConfigSettings settings() const;
    void SetSettings(RemoteConfigSettings settings);
    void SetServerValue(const std::string& key, const std::string& value);
    void SetForceFailure(bool fail);
    void SetLatency(double seconds);
    void SetDocumentPath(const std::string& path);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace sdk
