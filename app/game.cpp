#include "app/game.h"
#include "app/phone_layout.h"

#include <chrono>
#include <filesystem>

#include "game/frontend/language_setting.h"
#include "game/frontend/register.h"
#include "game/gamestate/prefs.h"
#include "game/gameplay/register.h"
#include "game/garage/register.h"
#include "world/character/register.h"
#include "servers/physics/physics_world.h"
#include "servers/physics/register.h"
#include "world/traffic/register.h"
#include "world/city/register.h"
#include "world/vehicle/driving_register.h"
#include "core/components.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/consent.h"
#include "servers/sdk/crash_reporter.h"
#include "servers/sdk/remote_config.h"
#include "world/vehicle/settings.h"
#include "game/services/register.h"

namespace app {

void RegisterAllTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::Registry& r = engine::GlobalRegistry();
    // Records first: fields that hold them look them up while their types register.
    garage::register_records(r);
    engine::register_types(r);
    physics::register_types(r);
    vehicle::register_driving_types(r);
    character::register_types(r);
    traffic::register_types(r);
    city::register_types(r);
    frontend::register_types(r);
    garage::register_types(r);
    gameplay::register_types(r);
    services::register_types(r);
}

std::string DefaultSceneDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A scenes folder here is the one meant, complete or not; Boot says when it is not.
    if (fs::is_directory("scenes", ec)) return "scenes";
    return std::string(CITYDRIVE_SOURCE_DIR) + "/scenes";
}

std::string DefaultLangDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory("lang", ec)) return "lang";
    return std::string(CITYDRIVE_SOURCE_DIR) + "/lang";
}

std::string MissingSceneFiles(const std::string& sceneDir, const std::vector<std::string>& buildList) {
    namespace fs = std::filesystem;
    std::string missing;
    for (const std::string& name : buildList) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(sceneDir) / (name + ".json"), ec))
            missing += (missing.empty() ? "" : ", ") + name + ".json";
    }
    return missing;
}

std::string DefaultConfigPath(const std::string& file) {
    namespace fs = std::filesystem;
    fs::path local = fs::path("config") / file;
    std::error_code ec;
    if (fs::exists(local, ec)) return fs::absolute(local, ec).string();
    return std::string(CITYDRIVE_SOURCE_DIR) + "/config/" + file;
}

Game::Game(GameOptions options) : options_(std::move(options)) {
    RegisterAllTypes();
    // Read once: a language file that cannot be used is left out, and said at every start.
    strings_.LoadFolder(options_.langDir.empty() ? DefaultLangDir() : options_.langDir,
                        langProblems_);
}

Game::~Game() { Shutdown(); }

bool Game::Boot(const std::string& startScene, const std::function<void(engine::Engine&)>& prepare) {
    error_.clear();
    engine::EngineConfig config;
    config.sceneDir = options_.sceneDir.empty() ? DefaultSceneDir() : options_.sceneDir;
    config.seed = options_.seed;
    config.version = CITYDRIVE_VERSION;
    config.fixedFrameDuration = options_.fixedFrameDuration;
    config.canQuit = options_.canQuit;
    engine_ = std::make_unique<engine::Engine>(config);
    engine::Engine& e = *engine_;
    physics_ = physics::PhysicsWorld::Attach(e);
    e.log().AddSink([this](engine::LogLevel level, const std::string& text) {
        if (onLog) onLog(level, text);
    });
    e.log().Info("scenes: " + config.sceneDir);
    // Every scene of the build list must be there before anything starts: a half-copied folder
    // fails here, naming what is missing, rather than at some later load.
    if (std::string missing = MissingSceneFiles(config.sceneDir, config.buildList); !missing.empty()) {
        error_ = "the scene folder " + config.sceneDir + " is incomplete: no " + missing;
        e.log().Error(error_);
        return false;
    }

    if (!options_.memoryStore) {
        std::string dirError, readOnly;
        dataDir_ = engine::ResolveDataDir(options_.dataDir, dirError, &readOnly);
        if (dataDir_.empty()) {
            // Progress cannot be kept; the game still runs, and says so.
            e.log().Error("data folder unusable: " + dirError + "; progress will not be saved");
            e.SetStore(engine::MakeMemoryStore("Progress cannot be saved: the data folder cannot be used (" +
                                               dirError + ")."));
        } else {
            // A folder that can only be read still holds the player's save: it is read, and the
            // store says that progress cannot be saved.
            if (!readOnly.empty()) e.log().Error("data folder is read-only: " + readOnly);
            // One running game per data folder: two copies each keeping its own wallet in memory
            // would write over each other's purchases.
            std::string lockError;
            bool inUse = false;
            lock_ = engine::DataDirLock::Acquire(dataDir_, lockError, &inUse);
            if (inUse) {
                error_ = "citydrive: " + lockError + "\n";
                e.log().Error(lockError);
                return false;
            }
            // A lock that cannot be taken at all (a read-only folder) keeps no one from playing.
            if (!lock_) e.log().Warning("data folder: " + lockError);
            engine::SqliteStoreOptions store;
            store.writerThread = true;  // frames never wait on the disk
            e.SetStore(engine::OpenSqliteStore(dataDir_ + "/save.db", e.log(), store));
            prefs::DeclareMerges(e.store());
        }
    }
    ++session_;
    std::string session = std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) +
                          "-" + std::to_string(session_);
    std::string eventLog = dataDir_.empty() ? "" : dataDir_ + "/analytics.jsonl";
    if (std::string problem = sdk::EventLogProblem(eventLog); !eventLog.empty() && !problem.empty()) {
        e.log().Error("analytics: " + problem);
        eventLog.clear();
    }
    analytics_ = std::make_unique<sdk::Analytics>(eventLog, session);
    analytics_->SetObserver([this](const sdk::AnalyticsEvent& ev) {
        if (onEvent) onEvent(ev);
    });
    e.SetService<sdk::Analytics>(analytics_.get());
    // Dependency checks are timed by this engine's frames, so their worker never races a frame.
    analytics_->Attach(&e);

    crashes_ = std::make_unique<sdk::CrashReporter>();
    if (!options_.memoryStore) crashes_->Install(dataDir_, e.log(), session, CITYDRIVE_VERSION);
    e.SetService<sdk::CrashReporter>(crashes_.get());
    sdk::RemoteConfigSettings remote;
    remote.documentPath = options_.remoteConfigPath;
    remoteConfig_ = std::make_unique<sdk::RemoteConfigService>(e, remote);
    e.SetService<sdk::RemoteConfigService>(remoteConfig_.get());
    sdk::AdNetworkSettings network;
    // A file that cannot be used is reported on the log, and the defaults stand.
    if (!options_.adNetworkPath.empty()) sdk::LoadAdNetworkSettings(options_.adNetworkPath, e.log(), network);
    ads_ = std::make_unique<sdk::AdService>(e, network);
    e.SetService<sdk::AdService>(ads_.get());
    consent_ = std::make_unique<sdk::ConsentService>(e);
    e.SetService<sdk::ConsentService>(consent_.get());

    // Read at every boot, so a restart picks up an edited file.
    std::vector<std::string> tuningProblems;
    tuning_ = gamestate::LoadTuning(options_.tuningPath, tuningProblems);
    for (const std::string& problem : tuningProblems) e.log().Warning("tuning: " + problem);
    e.SetService<gamestate::Tuning>(&tuning_);

    InstallPhoneLayout(e, config.sceneDir + "/phone_layout.json");
    e.SetService<engine::Strings>(&strings_);
    for (const std::string& problem : langProblems_) e.log().Warning("language file " + problem);

    if (prepare) prepare(e);
    // After the set-up, so a scenario's saved language counts as a player's would.
    strings_.Choose(StartLanguage(e, strings_, options_.systemLocales));
    e.log().Info("language: " + strings_.language());
    std::string first = startScene.empty() ? e.buildList().front() : startScene;
    if (!e.LoadSceneNow(first)) {
        error_ = e.sceneError();
        return false;
    }
    return true;
}

void Game::Shutdown() {
    if (!engine_) return;
    physics_.reset();  // the world first: the bodies let go of it, then the objects go
    if (analytics_) analytics_->Attach(nullptr);
    engine_.reset();   // objects go, the store commits and closes
    lock_.reset();     // and only then may another copy have the folder
    consent_.reset();
    ads_.reset();
    remoteConfig_.reset();
    crashes_.reset();
    analytics_.reset();
    // A new run of the program starts every shared value afresh.
    engine::GlobalRegistry().ResetShared();
    vehicle::VehicleSettings::Instance().Reset();
}

bool Game::Restart(const std::string& startScene, const std::function<void(engine::Engine&)>& prepare) {
    Shutdown();
    return Boot(startScene, prepare);
}

}  // namespace app
