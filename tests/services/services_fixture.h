#pragma once

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scenario.h"
#include "core/engine.h"
#include "servers/sdk/ads.h"
#include "game/services/AdsManager.h"

namespace servicestest {

constexpr float kFrame = 1 / 60.f;

// A fresh folder of its own, removed with the object.
class TempDir : public test_support::TempDir {
public:
    TempDir() : test_support::TempDir("citydrive-services") {}
};

// Runs a scenario against the real scenes; the output holds every failed check with its line.
struct ScenarioOutcome {
    app::RunResult result;
    std::string output;
};

// The game's ad network without its interstitial frequency cap, so the advertisements these
// cases ask for in their first minute come at once.
inline std::string UncappedAdNetwork() {
    static TempDir dir;
    static const std::string path = [] {
        std::ifstream in(app::DefaultConfigPath("ad_network.json"));
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        auto zero = [&s](const std::string& key) {
            size_t at = s.find("\"" + key + "\"");
            if (at == std::string::npos) return;
            size_t colon = s.find(':', at), end = s.find_first_of(",}\n", colon);
            s.replace(colon + 1, end - colon - 1, " 0");
        };
        zero("interstitial_min_gap_s");
        zero("interstitial_first_after_s");
        return dir.Write("ad_network.json", s);
    }();
    return path;
}

inline ScenarioOutcome RunScenarioText(const std::string& text, app::GameOptions options = {}) {
    if (options.adNetworkPath == app::GameOptions{}.adNetworkPath) options.adNetworkPath = UncappedAdNetwork();
    app::Scenario s;
    std::vector<std::string> errors;
    ScenarioOutcome outcome;
    if (!app::ParseScenario("case.scn", text, s, errors)) {
        for (auto& e : errors) outcome.output += e + "\n";
        outcome.result.sceneError = true;
        return outcome;
    }
    options.memoryStore = true;
    std::ostringstream out;
    outcome.result = app::RunScenario(s, options, out, false);
    outcome.output = out.str();
    return outcome;
}

// An advertising manager on its own object in a bare engine, with the simulated ad service and
// a scene folder whose "mainmenu" is empty (start-up ends by loading it).
class AdsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllTypes();
        log.clear();
        scenes.Write("mainmenu.json", R"({"name": "mainmenu", "objects": []})");
        engine::EngineConfig config;
        config.sceneDir = scenes.path();
        config.deviceMemoryMB = deviceMemoryMB;
        engine = std::make_unique<engine::Engine>(config);
        engine->log().AddSink([this](engine::LogLevel level, const std::string& text) {
            log.push_back(std::string(engine::LogLevelName(level)) + ": " + text);
        });
        ads = std::make_unique<sdk::AdService>(*engine, network);
        engine->SetService<sdk::AdService>(ads.get());
        managerObject = engine->CreateObject("AdsManager");
        manager = managerObject->AddComponent<AdsManager>();
        manager->admobBannerIds = {"pub-1/banner-a", "pub-1/banner-b", "pub-1/banner-c"};
        manager->admobInterstitialIds = {"pub-1/inter-0", "pub-1/inter-1", "pub-1/inter-2",
                                         "pub-1/inter-3", "pub-1/inter-4"};
        manager->admobRewardedInterstitialID = "pub-1/rewarded-inter";
        manager->admobRewardedVideoID = "pub-1/video";
        manager->appOpenAdID = "pub-1/app-open";
    }

    void TearDown() override {
        engine.reset();
        ads.reset();
        engine::GlobalRegistry().ResetShared();
    }

    void Wait(double seconds) {
        for (double t = 0; t + 1e-6 < seconds; t += kFrame) engine->RunFrame(kFrame);
    }

    // Consent given: the manager starts the service and the loads of every format.
    void StartAds() {
        manager->InitializeAdmob();
        Wait(network.initLatencySeconds + 0.05);
    }

    bool Logged(const std::string& text) const {
        for (auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    TempDir scenes;
    int deviceMemoryMB = 4096;
    sdk::AdNetworkSettings network;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<sdk::AdService> ads;
    engine::GameObject* managerObject = nullptr;
    AdsManager* manager = nullptr;
    std::vector<std::string> log;
};

}  // namespace servicestest
