#pragma once

// The save's files on disk, apart from what they hold: companions SQLite keeps beside a
// database, moving a damaged save aside, refusing what is not a plain file, and a -wal left by
// another save. Used by the save store only.

#include <cstddef>
#include <string>

namespace engine::savefiles {

// SQLite's files beside a database: they move with it, or the fresh file would replay them.
inline constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
inline constexpr std::size_t kCompanionCount = 3;

// Something stands at `path` (a file, a link, anything).
bool Exists(const std::string& path);
// `base` or any of its companions exists.
bool AnyExists(const std::string& base);

// Which companions were beside the file before this run touched it.
struct Companions {
    explicit Companions(const std::string& path);
    bool present[kCompanionCount] = {};
};

// Local time as "YYYYmmdd-HHMMSS", for the names of files moved aside.
std::string TimeStamp();

// Renames `path` and the companions it came with to a "<path>.corrupt-<time>" name no earlier
// file holds; companions only this run's failed open created are just removed.
bool MoveAside(const std::string& path, const Companions& found, std::string& dest, std::string& error);

// What stands at `path` when it is there but is not a plain file ("" when it is one or is absent).
std::string NotPlain(const std::string& path);

// True when `path`-wal was written for another database than the one at `path`: its first frame,
// the stamp the store writes there, names another file's stamp. A -wal that cannot be read this
// way (no stamp, an older save, torn) is left to SQLite's own checks.
bool StaleWal(const std::string& path);

}  // namespace engine::savefiles
