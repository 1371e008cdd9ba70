#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/strings.h"
#include "game/gamestate/tuning.h"
#include "servers/sdk/analytics.h"

namespace physics {
class PhysicsWorld;
}

namespace sdk {
class AdService;
class ConsentService;
class CrashReporter;
class RemoteConfigService;
}  // namespace sdk

namespace app {

// Absolute, since the services read their files again later: ./config, else the source tree's.
std::string DefaultConfigPath(const std::string& file);

struct GameOptions {
    std::string dataDir;       // empty: the default data folder
    std::string sceneDir;      // empty: ./scenes, else the source tree's scenes
    unsigned seed = 1;
    bool memoryStore = false;  // keep saved state in memory only (benchmarks)
    float fixedFrameDuration = 0;
    // False in the browser: a tab cannot close itself.
    bool canQuit = true;
    // The remote configuration service's server document.
    std::string remoteConfigPath = DefaultConfigPath("remote_config.json");
    // The simulated ad network's settings; empty: the service's defaults.
    std::string adNetworkPath = DefaultConfigPath("ad_network.json");
    // The designer's numbers (rewards, prices, the level count); a missing or broken file is a
    // warning on the log, and the built-in numbers stand.
    std::string tuningPath = DefaultConfigPath("tuning.json");
    // The language files (one per language); empty: ./lang, else the source tree's.
    std::string langDir;
    // The system's languages, most wanted first (SystemLocales()); a saved choice comes first.
    std::vector<std::string> systemLocales;
};

// Registers every component type of the game once per process.
void RegisterAllTypes();

// One run of the program: engine, saved-state store, the service SDKs. Restart() quits and starts
// again on the same data folder, as a player closing and reopening the game would.
class Game {
public:
    explicit Game(GameOptions options);
    ~Game();

    // Starts at `startScene`, or at build index 0 when empty. False on a scene or data error
    // (the message is in error()).
    // `prepare` runs once the store and the services are ready, before the first scene starts
    // (scenario set-up).
    bool Boot(const std::string& startScene = "",
              const std::function<void(engine::Engine&)>& prepare = nullptr);
    void Shutdown();
    bool Restart(const std::string& startScene = "",
                 const std::function<void(engine::Engine&)>& prepare = nullptr);

    engine::Engine& engine() { return *engine_; }
    bool running() const { return engine_ != nullptr; }
    sdk::Analytics& analytics() { return *analytics_; }
    const std::string& dataDir() const { return dataDir_; }
    const std::string& error() const { return error_; }
    // Every language's texts; the one chosen lasts across restarts as its saved key says.
    engine::Strings& strings() { return strings_; }

    // Called on every developer log line and analytics event, across restarts.
    std::function<void(engine::LogLevel, const std::string&)> onLog;
    std::function<void(const sdk::AnalyticsEvent&)> onEvent;

private:
    GameOptions options_;
    std::string dataDir_;
    std::string error_;
    std::unique_ptr<sdk::Analytics> analytics_;
    // The SDKs outlive the engine: components still call them while the scene's objects go.
    std::unique_ptr<sdk::CrashReporter> crashes_;
    std::unique_ptr<sdk::RemoteConfigService> remoteConfig_;
    std::unique_ptr<sdk::AdService> ads_;
    std::unique_ptr<sdk::ConsentService> consent_;
    std::unique_ptr<engine::DataDirLock> lock_;  // held from Boot to the end of Shutdown
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<physics::PhysicsWorld> physics_;  // goes before the engine
    int session_ = 0;
    engine::Strings strings_;
    std::vector<std::string> langProblems_;
    gamestate::Tuning tuning_;
};

// Where the scene files are: ./scenes when there is such a folder, else the source tree's.
std::string DefaultSceneDir();
// The build list's scene files that `sceneDir` lacks, comma-separated; empty when it has them all.
// Where the language files are: ./lang when there is such a folder, else the source tree's.
std::string DefaultLangDir();
std::string MissingSceneFiles(const std::string& sceneDir, const std::vector<std::string>& buildList);

}  // namespace app
