#pragma once

#include <memory>
#include <string>

namespace engine {

class Log;

// The saved-state store: one namespace of keys, each an int32 or a string.
// Reads come from memory; writes land in memory at once and are marked dirty;
// Commit() writes every dirty key in one transaction (called once per frame by the engine,
// and on background and quit).
class SaveStore {
public:
    virtual ~SaveStore() = default;

    // An absent key, or a key holding the other type, reads the default.
    virtual int GetInt(const std::string& key, int def = 0) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& def = "") const = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;

    // True while some write has not reached the disk yet.
    virtual bool Dirty() const = 0;
    // Writes all dirty keys atomically. Returns false (and reports on the log) on failure;
    // the keys stay dirty so the next commit tries again.
    virtual bool Commit() = 0;
};

// In-memory store with the same interface (unit tests, and the fallback when no disk store opens).
std::unique_ptr<SaveStore> MakeMemoryStore();

// SQLite store at `path` (WAL, synchronous NORMAL). A database that cannot be opened or is
// corrupt is reported on `log` as an error, moved aside as "<path>.corrupt-<timestamp>", and a
// fresh one is started. Never returns null: when even a fresh file cannot be created, it reports
// that and returns a memory store.
std::unique_ptr<SaveStore> OpenSqliteStore(const std::string& path, Log& log);

// The data folder: `override` when not empty, else $XDG_DATA_HOME/citydrive, else
// ~/.local/share/citydrive. Creates it (and parents). Returns empty and sets `error` when the
// folder cannot be created or written.
std::string ResolveDataDir(const std::string& override, std::string& error);

}  // namespace engine
