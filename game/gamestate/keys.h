#pragma once

// Every saved-state key of the game with a fixed name, its type and what a fresh installation
// reads. Keys named by scene data (shop record names, per-car save names) are not listed here.
namespace keys {

struct IntKey {
    const char* name;
    int fresh;
};
struct StringKey {
    const char* name;
};

inline constexpr IntKey coine{"coine", 0};              // the coin wallet
inline constexpr IntKey money{"money", 0};              // the spoiler shop's own balance
inline constexpr IntKey mute{"mute", 0};                // 0 sound on, else muted
inline constexpr IntKey controller{"controller", 0};    // 0 steering wheel, 1 tilt, 2 touch
inline constexpr IntKey fps{"fps", 0};                  // 0 sixty, else thirty
inline constexpr IntKey graphic{"graphic", 0};          // 0 low, 1 mid, 2 high
inline constexpr IntKey black{"black", 0};              // 1: black body colour bought
inline constexpr IntKey nardo{"nardo", 0};              // 1: nardo body colour bought
inline constexpr IntKey selectedcar{"selectedcar", 0};  // car index 0..6
inline constexpr IntKey selectedpaint{"selectedpaint", 0};
inline constexpr IntKey selectedwheel{"selectedwheel", 0};
inline constexpr IntKey selectedspoiler{"selectedspoiler", 0};
inline constexpr IntKey rim{"rim", 0};                  // rim chosen last in the garage
inline constexpr IntKey levels{"levels", 0};            // checkpoint progress; only grows
inline constexpr IntKey steersensitivity{"steersensitivity", 100};  // tilt steering, percent
inline constexpr IntKey novibration{"novibration", 0};  // 1: no buzz on crashes and wins
inline constexpr IntKey ghosts{"ghosts", 1};            // 1: a level's best run drives beside the car

// The player's answer on the consent form, kept as a consent service keeps it: 0 none yet,
// 1 given, 2 refused; the day it was given ("YYYY-MM-DD", UTC) and the form's version then.
inline constexpr IntKey consent{"consent", 0};
inline constexpr StringKey consentdate{"consentdate"};
inline constexpr StringKey consentform{"consentform"};

inline constexpr StringKey mirrortext{"mirrortext"};
inline constexpr StringKey noplatetext{"noplatetext"};
// The language chosen on the settings screen ("de", "pt-BR"); absent: the system's own.
inline constexpr StringKey language{"language"};

}  // namespace keys
