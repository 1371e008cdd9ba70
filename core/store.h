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

    // Recorded runs (a level's best drive), bytes by key, kept in a table of their own beside the
    // keys: read from memory, written with the frame's commit like the keys. An absent track reads
    // empty.
    virtual std::string GetTrack(const std::string& key) const = 0;
    virtual void SetTrack(const std::string& key, const std::string& bytes) = 0;

    // True while some write has not reached the disk yet.
    virtual bool Dirty() const = 0;
    // Writes all dirty keys atomically. Returns false (and reports on the log) on failure;
    // the keys stay dirty so the next commit tries again.
    virtual bool Commit() = 0;

    // Why progress is not being saved right now, in words for the player; empty while it is.
    virtual std::string SaveProblem() const { return problem_; }

protected:
    std::string problem_;
};

// In-memory store with the same interface (unit tests, and the fallback when no disk store opens).
// `problem`, when given, is what SaveProblem() tells the player.
std::unique_ptr<SaveStore> MakeMemoryStore(const std::string& problem = "");

struct SqliteStoreOptions {
    // While the file cannot be written, a commit tries to open it again at most this often.
    double reopenSeconds = 5;
};

// SQLite store at `path` (WAL, synchronous NORMAL). Never returns null.
// - A file whose content fails its check (corrupt, not a database) is reported on `log` as an
//   error, moved aside as "<path>.corrupt-<timestamp>", and a fresh one is started.
// - A file that cannot be opened for writing for any other reason (disk full, I/O error, a lock,
//   permissions, a read-only folder) stays where it is: its keys are read without writing when
//   that works, SaveProblem() says progress cannot be saved, and commits keep the writes pending
//   and try to open the file again. When nothing could be read, the session runs in memory and
//   never writes that file, so the progress in it is still there next time.
// - A file that does not exist and cannot be created gives a memory store.
std::unique_ptr<SaveStore> OpenSqliteStore(const std::string& path, Log& log,
                                           const SqliteStoreOptions& options = {});

// The data folder: `override` when not empty, else $XDG_DATA_HOME/citydrive, else
// ~/.local/share/citydrive. Creates it (and parents). Returns empty and sets `error` when the
// folder cannot be created, or cannot be written and `readOnly` is null; with `readOnly` given,
// a folder that exists but cannot be written is returned and `*readOnly` says why.
std::string ResolveDataDir(const std::string& override, std::string& error,
                           std::string* readOnly = nullptr);

}  // namespace engine
