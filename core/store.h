#pragma once

#include <memory>
#include <string>

namespace engine {

class Log;

// How a key's commit meets the value on disk when something else changed that value since this
// store read it (another copy of the game, a hand with a database tool).
enum class Merge {
    Replace,  // this store's value is written
    Add,      // this run's change is applied to what the disk holds (a wallet)
    Max,      // the larger stays (items owned, progress that only grows)
};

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
    // the keys stay pending so the next commit tries again. A store with a writer thread hands
    // the keys over and returns at once; false then says the last write it tried failed.
    virtual bool Commit() = 0;
    // Commits and waits up to `seconds` until every write so far is on disk; true when it is.
    virtual bool Flush(double seconds) {
        (void)seconds;
        return Commit();
    }
    // How commits of `key` meet the disk (Replace unless set). A store held in memory only
    // has no other writer to meet.
    virtual void SetMerge(const std::string& key, Merge merge) {
        (void)key;
        (void)merge;
    }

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
    // Commits are written by a thread of the store's own, so no frame waits on the disk or on
    // another program's lock. Without it (and always in the single-threaded browser build) the
    // caller's thread writes, still never waiting on a lock.
    bool writerThread = false;
    // A commit that meets another program's lock is tried again this often...
    double lockRetrySeconds = 0.25;
    // ...and SaveProblem() speaks of it once it has lasted this long.
    double lockNoticeSeconds = 5;
    // Quitting waits at most this long for a lock to clear before giving the writes up.
    double quitSeconds = 3;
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
// - Something other than a plain file in its place (a folder, a FIFO, a device), or a -wal or
//   -shm beside it that is not a plain file, is left alone: the session runs in memory.
// - A -wal left beside it that was written for another database (a save copied in over the
//   one a killed run left) is moved aside as "<path>-wal.stale-<timestamp>" with a notice,
//   never applied to the file now there.
std::unique_ptr<SaveStore> OpenSqliteStore(const std::string& path, Log& log,
                                           const SqliteStoreOptions& options = {});

// The data folder: `override` when not empty, else $XDG_DATA_HOME/citydrive, else
// ~/.local/share/citydrive. Creates it (and the parents it lacks) private to the user (0700). Returns empty and sets `error` when the
// folder cannot be created, or cannot be written and `readOnly` is null; with `readOnly` given,
// a folder that exists but cannot be written is returned and `*readOnly` says why.
std::string ResolveDataDir(const std::string& override, std::string& error,
                           std::string* readOnly = nullptr);

// One running game per data folder: an advisory lock on "<dir>/citydrive.lock", held while the
// object lives (and let go by the system when the process dies, however it dies).
class DataDirLock {
public:
    // Null, with `error` saying who holds it or what failed, when the folder is not ours;
    // `inUse` then says whether another running game holds it (rather than the lock failing).
    static std::unique_ptr<DataDirLock> Acquire(const std::string& dir, std::string& error,
                                                bool* inUse = nullptr);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace engine
