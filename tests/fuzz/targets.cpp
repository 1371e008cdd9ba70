#include "targets.h"

#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scenario.h"
#include "game/garage/customizationsave.h"
#include "game/gamestate/tuning.h"
#include "game/gameplay/pose_track.h"
#include "core/engine.h"
#include "core/scene_loader.h"
#include "servers/sdk/ad_types.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/remote_config.h"
#include "world/vehicle/customization.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A folder of this process for the files an input becomes; the real prefabs are copied in once,
// so an input can use them as the game's scenes do.
const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("citydrive-fuzz-" + std::to_string(getpid()));
        std::error_code ec;
        fs::remove_all(d, ec);
        fs::create_directories(d / "scenes" / "prefabs");
        const fs::path real = fs::path(CITYDRIVE_SOURCE_DIR) / "scenes" / "prefabs";
        for (const auto& e : fs::directory_iterator(real, ec))
            fs::copy_file(e.path(), d / "scenes" / "prefabs" / e.path().filename(),
                          fs::copy_options::overwrite_existing, ec);
        for (const char* other : {"mainmenu", "gameplay", "stuntgameplay"})
            std::ofstream(d / "scenes" / (std::string(other) + ".json"))
                << R"({"name": ")" << other << R"(", "objects": []})";
        std::atexit([] {
            std::error_code e2;
            fs::remove_all(fs::temp_directory_path() / ("citydrive-fuzz-" + std::to_string(getpid())), e2);
        });
        return d;
    }();
    return dir;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A broken round trip is a crash for the fuzzer: the record would be lost at the next load.
void Require(bool condition) {
    if (!condition) std::abort();
}

// Text that reads as a record writes out text that reads back, and writes out the same again.
template <class Record, class Read, class Write>
void RoundTrip(const std::string& text, Read read, Write write) {
    Record record;
    if (!read(text, record)) return;
    const std::string written = write(record);
    Record back;
    Require(read(written, back));
    Require(write(back) == written);
}

// The input as the file `name` of the work folder.
fs::path InputFile(const char* name, const uint8_t* data, size_t size) {
    const fs::path path = WorkDir() / name;
    WriteFile(path, Text(data, size));
    return path;
}

// An engine whose every frame lasts `seconds`, so a few frames cover a service's latency.
engine::EngineConfig FixedFrames(float seconds) {
    engine::EngineConfig config;
    config.fixedFrameDuration = seconds;
    return config;
}

}  // namespace

int Scene(const uint8_t* data, size_t size) {
    const std::string input = Text(data, size);
    const std::string marker = "\n@@prefab@@\n";
    const size_t at = input.find(marker);
    const fs::path scenes = WorkDir() / "scenes";
    WriteFile(scenes / "start.json", input.substr(0, at));
    WriteFile(scenes / "prefabs" / "fuzz.json", at == std::string::npos ? "" : input.substr(at + marker.size()));
    // Each input is a new file: nothing kept from the last one may stand in for it.
    engine::ClearSceneCache();

    app::GameOptions options;
    options.memoryStore = true;
    options.sceneDir = scenes.string();
    app::Game game(options);
    if (game.Boot("start")) {
        game.engine().RunFrame();
        game.engine().RunFrame();
    }
    return 0;
}

int Scenario(const uint8_t* data, size_t size) {
    app::Scenario scenario;
    std::vector<std::string> errors;
    app::ParseScenario("fuzz.scn", Text(data, size), scenario, errors);
    return 0;
}

int Loadout(const uint8_t* data, size_t size) {
    const std::string text = Text(data, size);
    RoundTrip<vehicle::CustomizationLoadout>(text, &vehicle::LoadoutFromJson, &vehicle::LoadoutToJson);
    RoundTrip<customizationsave>(text, &garage::FromJson, &garage::ToJson);
    return 0;
}

int RemoteConfig(const uint8_t* data, size_t size) {
    const fs::path path = InputFile("remote_config.json", data, size);
    engine::Engine e(FixedFrames(0.1f));
    sdk::RemoteConfigSettings settings;
    settings.documentPath = path.string();
    settings.latencySeconds = 0.1;
    sdk::RemoteConfigService service(e, settings);
    service.SetDefaultsAsync({{"appversion", "1.0.0"}}, nullptr);
    bool answered = false;
    service.FetchAsync(0, [&](const sdk::FetchTask&) { answered = true; });
    for (int i = 0; i < 5 && !answered; ++i) e.RunFrame();
    service.ActivateAsync(nullptr);
    e.RunFrame();
    service.GetString("appversion");
    service.GetBool("appversion");
    return 0;
}

int AdNetwork(const uint8_t* data, size_t size) {
    const fs::path path = InputFile("ad_network.json", data, size);
    engine::Engine e(FixedFrames(0.5f));
    sdk::AdNetworkSettings settings;
    sdk::LoadAdNetworkSettings(path.string(), e.log(), settings);
    sdk::AdService ads(e, settings);
    ads.Initialize(nullptr);
    std::shared_ptr<sdk::RewardedAd> rewarded;
    ads.LoadRewarded(sdk::TestAdUnits::kRewarded, {},
                     [&](std::shared_ptr<sdk::RewardedAd> ad, std::optional<sdk::AdError>) { rewarded = ad; });
    for (int i = 0; i < 8; ++i) e.RunFrame();
    if (rewarded) {
        rewarded->Show([](const sdk::Reward&) {});
        for (int i = 0; i < 4; ++i) e.RunFrame();
        ads.EarnReward();
        ads.CloseFullScreen();
        e.RunFrame();
    }
    return 0;
}

}  // namespace fuzz

namespace fuzz {

namespace {

// The CRC-32 a packed run ends with, so inputs can be sealed and reach the decoder's body.
uint32_t Crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void GhostOnce(const std::string& bytes) {
    // The level the seeds were recorded on; any other level's run is foreign and refused.
    track::PoseTrack run;
    std::string why;
    if (!track::Decode(bytes, "bestrun_stunt_0", run, why)) {
        Require(run.poses.empty() && !why.empty());
        return;
    }
    for (float t = -1; t < run.Duration() + 2; t += 0.37f) {
        const track::Pose p = run.At(t);
        Require(std::isfinite(p.position.x) && std::isfinite(p.rotation.w));
    }
    // Written again it reads back as the same run, to the packing's own steps (1 cm, a
    // 1/16384 of a turn's quaternion unit, 0.1 degree of steer, a millisecond).
    const std::string written = track::Encode(run);
    track::PoseTrack back;
    Require(track::Decode(written, "bestrun_stunt_0", back, why));
    Require(back.poses.size() == run.poses.size() && back.splits.size() == run.splits.size());
    for (size_t i = 0; i < run.poses.size(); ++i) {
        const track::Pose &a = run.poses[i], &b = back.poses[i];
        Require(engine::Distance(a.position, b.position) < 0.01f);
        Require(std::fabs(a.rotation.Dot(b.rotation)) > 0.9999f);
        Require(std::fabs(a.steer - b.steer) < 0.06f && a.airborne == b.airborne);
    }
    for (size_t i = 0; i < run.splits.size(); ++i) Require(std::fabs(run.splits[i] - back.splits[i]) < 0.0011f);
}

}  // namespace

int Ghost(const uint8_t* data, size_t size) {
    const std::string bytes = Text(data, size);
    GhostOnce(bytes);
    // The same bytes with a check sum that matches them: damage the check sum would catch is
    // read as far as the decoder's own checks.
    if (bytes.size() > 4) {
        std::string sealed = bytes.substr(0, bytes.size() - 4);
        const uint32_t crc = Crc32(sealed);
        for (int i = 0; i < 4; ++i) sealed.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
        GhostOnce(sealed);
    }
    return 0;
}

int Tuning(const uint8_t* data, size_t size) {
    std::vector<std::string> warnings;
    const gamestate::Tuning t = gamestate::ReadTuning(Text(data, size), "tuning.json", warnings);
    for (int amount : {t.videoReward, t.levelReward, t.goldMedalPay, t.silverMedalPay, t.bronzeMedalPay,
                       t.testCoins, t.blackBodyPrice, t.nardoBodyPrice})
        Require(amount >= 0);
    Require(t.levelCount >= 1);
    return 0;
}

}  // namespace fuzz
