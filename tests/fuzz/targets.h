#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz targets: each takes one input and must return without crashing, hanging or tripping a
// sanitizer. libFuzzer drives them in `make fuzz`; the replay test runs the kept crash inputs in
// every ordinary `make test`.
namespace fuzz {

// A scene file and, after a line "@@prefab@@", a prefab it may use as "prefabs/fuzz.json"; the
// scene is loaded as the program loads its first scene and runs two frames.
int Scene(const uint8_t* data, size_t size);
// A scenario file, read as the runner reads one.
int Scenario(const uint8_t* data, size_t size);
// A saved loadout or customization record: what reads is written, and what is written reads back
// as the same text.
int Loadout(const uint8_t* data, size_t size);
// The remote configuration server's document, fetched, activated and read.
int RemoteConfig(const uint8_t* data, size_t size);
// The ad network settings, loaded and used by the ad service for a load and a show.
int AdNetwork(const uint8_t* data, size_t size);
// A level's saved best run, read as the level reads its ghost: what reads is played through and
// written again, and what is written reads back the same.
int Ghost(const uint8_t* data, size_t size);
// The tuning file: every number read lies within its range, whatever the text.
int Tuning(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};
inline constexpr Target kTargets[] = {
    {"scene", &Scene},
    {"scenario", &Scenario},
    {"loadout", &Loadout},
    {"remote_config", &RemoteConfig},
    {"ad_network", &AdNetwork},
    {"ghost", &Ghost},
    {"tuning", &Tuning},
};

}  // namespace fuzz
