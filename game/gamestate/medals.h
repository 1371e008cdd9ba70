#pragma once

#include <string>

#include "core/engine.h"

// Medals and best times of the levels: what a finish earns, what is kept of it, what it pays.
namespace medals {

enum class Medal { None = 0, Bronze = 1, Silver = 2, Gold = 3 };

// The three kinds of level, each with its own key names and its own rule for a medal.
enum class Mode { Checkpoint, Parking, Stunt };

// A medal pays once per level, the first time it (or a better one) is earned, on top of the
// level's own reward; the amounts are the tuning's.
int PayFor(const engine::Engine& e, Medal m);

// A level's targets, from the level's data. Checkpoint and parking levels count the countdown's
// seconds left at the finish (at least this many), stunt levels the seconds taken (at most).
// Parking levels also ask the car to stand square in its bay: for gold within `angle` degrees of
// the bay's direction (either way round) and `offset` metres of its centre, for silver within
// twice those.
struct Targets {
    float gold = 0, silver = 0;  // seconds left (checkpoint, parking) or taken (stunt)
    float angle = 0, offset = 0; // parking only; 0 asks nothing
};

// How a won run ended.
struct Finish {
    float taken = 0;   // seconds from the start to the finish
    float left = 0;    // countdown seconds left at the finish (checkpoint, parking)
    float angle = 0;   // degrees between the car and its bay (parking)
    float offset = 0;  // metres from the bay's centre (parking)
};

// The medal a win earns: bronze for any win, silver and gold by the level's targets.
Medal Grade(Mode mode, const Targets& targets, const Finish& finish);

// What is kept of a level and what the win panel shows of a finish.
struct Award {
    Medal medal = Medal::None;      // earned by this run
    Medal best = Medal::None;       // the best held for the level, this run included
    bool newBest = false;           // this run's time is the level's best
    float bestTime = 0;             // seconds
    int paid = 0;                   // coins the medal pays (0 when the level held it already)
};

// Pays a finish's medal into the wallet.
void Pay(engine::Engine& e, const Award& award);

// Saved keys of a level: its best time (milliseconds taken) and its best medal (0 none .. 3 gold).
std::string BestTimeKey(Mode mode, int level);
std::string MedalKey(Mode mode, int level);
// The key of a level's recorded best run (in the store's tracks).
std::string TrackKey(Mode mode, int level);

// Keeps a won run: a better time becomes the best, a better medal is kept. Answers what changed,
// with the coins the medal pays (only the first time the level earns it or a better one); the
// caller pays them where the level's outcome is paid.
Award Record(engine::Engine& e, Mode mode, int level, Medal medal, float taken);

// The best medal held for a level.
Medal Held(engine::Engine& e, Mode mode, int level);

// "0:41.3": minutes, seconds and tenths.
std::string FormatTime(float seconds);
const char* Name(Medal m);
// The colour of a medal's badge and name.
engine::Color MedalColor(Medal m);
// What the next medal asks, for the win panel ("SILVER: finish with 0:20.0 left"), or empty at
// gold.
std::string NextTarget(Mode mode, const Targets& targets, Medal held);

}  // namespace medals
