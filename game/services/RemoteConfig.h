#pragma once

#include <string>

#include "core/object.h"
#include "game/services/placement_switches.h"
#include "game/services/register.h"
#include "servers/sdk/remote_config.h"

// Reads the version and the placement switches from the remote configuration once per run,
// hands the switches to the advertising manager, opens the main menu's top banners and raises
// the update prompt when the installed version differs. Started by the analytics bootstrap.
class RemoteConfig : public engine::Component {
public:
    // Status flags no other part of the game consults.
    static bool isRemoteConfig;
    static bool dataFetched;
    // Declared for the scene's sake; no operation assigns or reads it.
    static engine::Ref<RemoteConfig> instance;
    static std::string updateVersion;

private:
    bool showUpdatePopup = false;

public:
    // What the last fetch delivered; handed whole to the advertising manager.
    PlacementSwitches switches;
    engine::Ref<engine::GameObject> updatePanel;
    // No operation reads or writes it.
    std::string appversion;
    // The update prompt was raised in this run.
    static bool AppUpdateRequire;

private:
    float deltaTime = 0;

public:
    // The game's own page in the platform's store, opened by the update prompt (scene
    // configuration).
    std::string storePageUrl;

    void Awake() override;
    void Update() override;

    void InitializeFirebaseRemoteConfig();
    void FetchDataAsync();
    void ShowUpdatePanel();
    void UpdateGame();
    void NotNow();
    void adInit() {}  // empty: registered by its name, and nothing calls it

private:
    friend void services::register_types(engine::Registry&);
    void FetchComplete(const sdk::FetchTask& task);
    void OnActivated();
};
