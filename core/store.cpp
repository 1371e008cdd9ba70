#include "store.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "log.h"
#include "save_files.h"

namespace engine {

namespace {

using savefiles::Companions;
using savefiles::Exists;
using savefiles::MoveAside;
using savefiles::NotPlain;
using savefiles::StaleWal;
using savefiles::TimeStamp;

// A stored value that fits neither type (an integer beyond 32 bits, a fraction, a blob): it reads
// as absent for both types, so each reader gets its key's fallback, and stays in the file as it is
// until the game writes the key.
struct Unusable {
    bool operator==(const Unusable&) const { return true; }
};
using Value = std::variant<int, std::string, Unusable>;

// Exactly one of ival/sval is set; one b-tree keyed by name, as every read and write is by key.
constexpr const char* kSchemaSql =
    "CREATE TABLE IF NOT EXISTS kv("
    "key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT, "
    "CHECK ((ival IS NULL) <> (sval IS NULL))) WITHOUT ROWID";
// Recorded runs: bytes by key, apart from the keys so that no reader of those meets a blob.
constexpr const char* kTrackSchemaSql =
    "CREATE TABLE IF NOT EXISTS tracks(key TEXT PRIMARY KEY NOT NULL, data BLOB NOT NULL) WITHOUT ROWID";
constexpr const char* kUpsertTrackSql =
    "INSERT INTO tracks(key, data) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET data = excluded.data";
constexpr const char* kUpsertIntSql =
    "INSERT INTO kv(key, ival, sval) VALUES (?1, ?2, NULL) "
    "ON CONFLICT(key) DO UPDATE SET ival = excluded.ival, sval = NULL";
constexpr const char* kUpsertStringSql =
    "INSERT INTO kv(key, ival, sval) VALUES (?1, NULL, ?2) "
    "ON CONFLICT(key) DO UPDATE SET ival = NULL, sval = excluded.sval";
constexpr const char* kReadIntSql = "SELECT ival FROM kv WHERE key = ?1";

// Opening may wait this long on another writer, once at start; commits never wait on one, but
// quitting's last try waits this long per attempt.
constexpr int kBusyTimeoutMs = 200;
constexpr int kQuitBusyTimeoutMs = 500;
// The -wal is folded into the file once it holds this many pages (SQLite's own default).
constexpr int kCheckpointFrames = 1000;

// Keys, values and the dirty list shared by both stores; only Commit() differs.
class MapStore : public SaveStore {
public:
    int GetInt(const std::string& key, int def) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        const int* v = std::get_if<int>(&it->second.value);
        return v ? *v : def;
    }

    std::string GetString(const std::string& key, const std::string& def) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        const std::string* v = std::get_if<std::string>(&it->second.value);
        return v ? *v : def;
    }

    bool HasKey(const std::string& key) const override { return values_.count(key) != 0; }
    std::string GetTrack(const std::string& key) const override {
        auto it = tracks_.find(key);
        return it == tracks_.end() ? std::string() : it->second;
    }
    void SetTrack(const std::string& key, const std::string& bytes) override {
        auto [it, inserted] = tracks_.try_emplace(key, bytes);
        if (!inserted) {
            if (it->second == bytes && !dirtyTracks_.count(key)) return;
            it->second = bytes;
        }
        dirtyTracks_.insert(key);
    }
    void SetInt(const std::string& key, int value) override { Put(key, Value(value)); }
    void SetString(const std::string& key, const std::string& value) override {
        Put(key, Value(value));
    }
    bool Dirty() const override { return !dirty_.empty() || !dirtyTracks_.empty(); }

protected:
    struct Entry {
        Value value;
        bool dirty = false;
        // The last batch handed to the disk with this key in it (0: none).
        std::uint64_t sentBatch = 0;
        // The integer the disk holds as far as this store knows (what an Add is counted from).
        std::optional<int> disk;
    };
    using Node = std::pair<const std::string, Entry>;

    // Loading from disk: the value is already there, so it is not dirty. A key written since the
    // last load keeps the newer value: dirty, or handed to the disk in a batch after `landed`.
    void Load(std::string key, Value value, std::uint64_t landed = 0) {
        Entry& entry = values_[std::move(key)];
        if (entry.dirty || entry.sentBatch > landed) return;
        const int* i = std::get_if<int>(&value);
        entry.disk = i ? std::optional<int>(*i) : std::nullopt;
        entry.value = std::move(value);
    }

    Entry* Find(const std::string& key) {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }

    void ClearDirty() {
        for (Node* n : dirty_) n->second.dirty = false;
        dirty_.clear();
        dirtyTracks_.clear();
    }

    // A track read from disk; one written since keeps the newer bytes (dirty, or handed to the disk
    // in a batch after `landed`).
    void LoadTrack(std::string key, std::string bytes, std::uint64_t landed = 0) {
        if (dirtyTracks_.count(key)) return;
        auto sent = trackSent_.find(key);
        if (sent != trackSent_.end() && sent->second > landed) return;
        tracks_[std::move(key)] = std::move(bytes);
    }

    std::unordered_map<std::string, std::string> tracks_;
    std::set<std::string> dirtyTracks_;
    // The last batch handed to the disk with each track in it.
    std::unordered_map<std::string, std::uint64_t> trackSent_;

    // Map nodes never move or go away, so commits walk these pointers instead of looking keys up.
    std::vector<Node*> dirty_;

private:
    void Put(const std::string& key, Value value) {
        auto [it, inserted] = values_.try_emplace(key);
        // Rewriting the value already on disk (a common per-frame pattern) costs no disk write.
        if (!inserted && !it->second.dirty && it->second.value == value) return;
        it->second.value = std::move(value);
        if (!it->second.dirty) {
            it->second.dirty = true;
            dirty_.push_back(&*it);
        }
    }

    std::unordered_map<std::string, Entry> values_;
};

class MemoryStore final : public MapStore {
public:
    explicit MemoryStore(std::string problem) { problem_ = std::move(problem); }
    bool Commit() override {
        ClearDirty();
        return true;
    }
};

// Why opening failed. Only `damaged` (the content failed its check) lets the file be moved aside;
// a full disk, an I/O error, a lock or missing permissions say nothing about the file itself.
struct OpenFailure {
    std::string reason;
    bool damaged = false;
};

// "file:" address of `path` for SQLite's URI form, with the characters it would read specially
// escaped.
std::string FileUri(const std::string& path, const char* query) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?" + query;
}

int SaturatingAdd(int a, long long b) {
    return static_cast<int>(std::clamp<long long>(a + b, INT_MIN, INT_MAX));
}

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(seconds));
}

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

// One key's write on its way to the disk. Writes of one key handed over one after another fold
// into one: the newest value, the changes of an Add summed.
struct Write {
    std::string key;
    bool track = false;  // a recorded run's bytes (the tracks table), not a key
    Value value;
    Merge merge = Merge::Replace;
    long long delta = 0;  // Add: the change since the disk value this store knew
    int expected = 0;     // Add: what this store holds once the change lands
};

// The SQLite store. The game's thread keeps the keys in memory (MapStore) and hands each commit's
// dirty keys over as a numbered batch; the writer (a thread of its own, or the game's thread
// inline when there is none) folds batches into its pending writes and writes them in one
// transaction, retrying while the disk or another program refuses. What the writer learns (keys
// read again, a wallet another copy changed, log lines) comes back through `shared_` and is taken
// in on the game's thread, so the log and the keys are only ever touched there.
class SqliteStore final : public MapStore {
public:
    SqliteStore(std::string path, Log& log, SqliteStoreOptions options = {})
        : path_(std::move(path)), log_(log), options_(options) {}

    ~SqliteStore() override {
        TakeIn();
        Handover();
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                shared_.stop = true;
            }
            wake_.notify_all();
            thread_.join();
        }
        // Quitting is the last chance to save: a detached store tries once more, however
        // recently, and a lock held by another program is waited for a little.
        lastReopen_.reset();
        const auto deadline = After(options_.quitSeconds);
        while (!Drain(true) && lastFailureBusy_ && Clock::now() < deadline) {
        }
        TakeIn();
        if (!pending_.empty())
            log_.Error("save store: quitting with " + std::to_string(pending_.size()) +
                       (pending_.size() == 1 ? " key" : " keys") + " not written to " + path_);
        Close();
    }

    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Opens, checks and loads the file. On failure the caller drops this object, which closes it.
    bool Open(OpenFailure& failure) {
        int rc = sqlite3_open_v2(path_.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        if (rc != SQLITE_OK) return Fail(failure, rc);
        if (!Setup(failure)) return false;
        Restamp();
        return true;
    }

    // Reads the file's keys without writing anything to it or beside it, then lets go of it; the
    // store is left detached (see Commit). `immutable` reads the main file alone, for when even a
    // read-only connection cannot set up its shared files.
    bool ReadOnly(OpenFailure& failure, bool immutable, const std::string& problem) {
        Close();
        const std::string uri = FileUri(path_, immutable ? "immutable=1" : "mode=ro");
        int rc = sqlite3_open_v2(uri.c_str(), &db_,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
        bool ok = rc == SQLITE_OK || Fail(failure, rc);
        if (ok) {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_busy_timeout(db_, kBusyTimeoutMs);
            std::string check;
            ok = QueryText("PRAGMA quick_check(1)", check, failure);
            if (ok && check != "ok") {
                failure.reason = "integrity check failed";
                failure.damaged = true;
                ok = false;
            }
            std::string hasTable;
            if (ok)
                ok = QueryText("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'kv'",
                               hasTable, failure);
            if (ok && !hasTable.empty()) ok = LoadAll(failure);
            std::string hasTracks;
            if (ok)
                ok = QueryText("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'tracks'",
                               hasTracks, failure);
            if (ok && !hasTracks.empty()) ok = LoadTracks(failure);
        }
        Close();
        if (!ok) return false;
        detached_ = true;
        SetProblem(problem, Clock::now());
        lastReopen_ = Clock::now();
        return true;
    }

    // Takes in the keys the open read. Then, with a writer thread asked for, starts it.
    void Start() {
        for (auto& [key, value] : loaded_) Load(std::move(key), std::move(value));
        loaded_.clear();
        for (auto& [key, bytes] : loadedTracks_) LoadTrack(std::move(key), std::move(bytes));
        loadedTracks_.clear();
        if (kThreads && options_.writerThread) {
            threaded_ = true;
            thread_ = std::thread([this] { WriterLoop(); });
        }
    }

    // Checks the freshly opened file, sets it up for this store and loads its keys.
    bool Setup(OpenFailure& failure) {
        int rc;
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // A save file is user-editable input: keep a crafted schema from damaging the file.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Until the file proves sound, closing leaves its -wal as found (no checkpoint, no delete).
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

        // Checked before anything writes to the file (switching to WAL rewrites its header).
        std::string check;
        if (!QueryText("PRAGMA quick_check(1)", check, failure)) return false;
        if (check != "ok") {
            for (char& c : check)
                if (c == '\n') c = ' ';
            failure.reason = "integrity check failed: " + check;
            failure.damaged = true;
            return false;
        }
        std::string mode;
        if (!QueryText("PRAGMA journal_mode=WAL", mode, failure)) return false;
        if (mode != "wal")
            Say(LogLevel::Warning, "save store: " + path_ + " runs in journal mode \"" + mode +
                                       "\", not WAL");
        std::string ignored;
        if (!QueryText("PRAGMA synchronous=NORMAL", ignored, failure)) return false;
        if ((rc = sqlite3_exec(db_, kSchemaSql, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return Fail(failure, rc);
        if ((rc = sqlite3_exec(db_, kTrackSchemaSql, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return Fail(failure, rc);
        // Kept for the life of the store: every frame's commit reuses them.
        const unsigned keep = SQLITE_PREPARE_PERSISTENT;
        if (!Prepare("BEGIN IMMEDIATE", begin_, failure, keep) ||
            !Prepare("COMMIT", commit_, failure, keep) ||
            !Prepare("ROLLBACK", rollback_, failure, keep) ||
            !Prepare(kUpsertIntSql, upsertInt_, failure, keep) ||
            !Prepare(kUpsertStringSql, upsertString_, failure, keep) ||
            !Prepare(kReadIntSql, readInt_, failure, keep) ||
            !Prepare(kUpsertTrackSql, upsertTrack_, failure, keep))
            return false;
        if (!LoadAll(failure) || !LoadTracks(failure)) return false;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        // The store checkpoints itself (see Restamp), so the -wal always opens with its stamp.
        sqlite3_wal_hook(
            db_,
            [](void* self, sqlite3*, const char*, int frames) {
                static_cast<SqliteStore*>(self)->walFrames_ = frames;
                return SQLITE_OK;
            },
            this);
        return true;
    }

    // The file's stamp (its user_version, a random number given once) is copied into the main
    // file and then written again as the first frame of an empty -wal, so a -wal found at the next
    // start shows which file it was written for (see StaleWal). A checkpoint another reader
    // holds up leaves the -wal unstamped for now, which only means it cannot be checked.
    void Restamp() {
        walFrames_ = 0;
        std::string text;
        OpenFailure ignored;
        if (!QueryText("PRAGMA user_version", text, ignored)) return;
        long stamp = std::strtol(text.c_str(), nullptr, 10);
        if (stamp == 0) {
            std::random_device random;
            stamp = static_cast<long>(random() & 0x7fffffff) | 1;
            if (!SetStamp(stamp)) return;
        }
        int log = -1, done = -1;
        if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done) !=
                SQLITE_OK ||
            log != 0)
            return;
        SetStamp(stamp);
        walFrames_ = 0;
    }

    bool SetStamp(long stamp) {
        const std::string sql = "PRAGMA user_version = " + std::to_string(stamp);
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    bool Dirty() const override { return MapStore::Dirty() || handedOver_ > landed_; }

    void SetMerge(const std::string& key, Merge merge) override {
        if (merge == Merge::Replace)
            merges_.erase(key);
        else
            merges_[key] = merge;
    }

    bool Commit() override {
        TakeIn();
        Handover();
        if (!threaded_) {
            Drain(false);
            TakeIn();
            return handedOver_ == landed_;
        }
        if (handedOver_ > landed_) wake_.notify_one();
        std::lock_guard<std::mutex> lock(mutex_);
        return !shared_.failing;
    }

    bool Flush(double seconds) override {
        TakeIn();
        Handover();
        if (!threaded_) {
            const auto deadline = After(seconds);
            while (!Drain(true) && lastFailureBusy_ && Clock::now() < deadline) {
            }
            TakeIn();
            return handedOver_ == landed_;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            shared_.urgent = true;
            wake_.notify_one();
            landedWake_.wait_until(lock, After(seconds),
                                   [&] { return shared_.landed >= handedOver_; });
            shared_.urgent = false;
        }
        TakeIn();
        return handedOver_ == landed_;
    }

    std::string SaveProblem() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shared_.problem.empty() || Clock::now() < shared_.problemFrom) return "";
        return shared_.problem;
    }

private:
    // ---- the game's side ----

    // This commit's dirty keys become the next batch.
    void Handover() {
        if (dirty_.empty() && dirtyTracks_.empty()) return;
        const std::uint64_t batch = handedOver_ + 1;
        std::vector<Write> writes;
        writes.reserve(dirty_.size() + dirtyTracks_.size());
        for (const std::string& key : dirtyTracks_) {
            Write w;
            w.key = key;
            w.track = true;
            w.value = tracks_[key];
            trackSent_[key] = batch;
            writes.push_back(std::move(w));
        }
        for (Node* n : dirty_) {
            Entry& e = n->second;
            Write w;
            w.key = n->first;
            w.value = e.value;
            auto rule = merges_.find(n->first);
            const int* i = std::get_if<int>(&e.value);
            if (rule != merges_.end() && i) {
                w.merge = rule->second;
                if (w.merge == Merge::Add) {
                    w.delta = static_cast<long long>(*i) - e.disk.value_or(0);
                    w.expected = *i;
                }
            }
            e.disk = i ? std::optional<int>(*i) : std::nullopt;
            e.sentBatch = batch;
            writes.push_back(std::move(w));
        }
        ClearDirty();
        handedOver_ = batch;
        std::lock_guard<std::mutex> lock(mutex_);
        shared_.batches.push_back(std::move(writes));
    }

    // Takes in what the writer reported.
    void TakeIn() {
        Reports reports;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(reports, shared_.reports);
            landed_ = shared_.landed;
        }
        for (auto& [level, text] : reports.lines) log_.Write(level, text);
        for (auto& [key, value, landed] : reports.reloaded) Load(std::move(key), std::move(value), landed);
        for (auto& [key, value, landed] : reports.reloadedTracks)
            LoadTrack(std::move(key), std::get<std::string>(std::move(value)), landed);
        for (const Fixup& f : reports.fixups) {
            Entry* e = Find(f.key);
            const int* have = e ? std::get_if<int>(&e->value) : nullptr;
            if (!have) continue;
            if (f.merge == Merge::Add) {
                // Another writer moved the count: this store's value moves with it.
                e->value = SaturatingAdd(*have, f.drift);
                e->disk = SaturatingAdd(e->disk.value_or(0), f.drift);
            } else if (*have < f.onDisk) {
                e->value = f.onDisk;
                if (!e->dirty) e->disk = f.onDisk;
            }
        }
    }

    // ---- the writer's side: the thread, or the game's thread when there is none ----

    void WriterLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!shared_.stop) {
            const bool fresh = !shared_.batches.empty();
            const bool due = !pending_.empty() &&
                             (Clock::now() >= nextTry_ || (shared_.urgent && lastFailureBusy_));
            if (!fresh && !due) {
                if (pending_.empty())
                    wake_.wait(lock);
                else
                    wake_.wait_until(lock, nextTry_);
                continue;
            }
            const bool urgent = shared_.urgent;
            lock.unlock();
            Drain(urgent);
            lock.lock();
        }
    }

    // Folds the batches handed over into the pending writes, and writes them when it is time.
    // True when nothing is left pending.
    bool Drain(bool urgent) {
        std::uint64_t through = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& batch : shared_.batches) {
                for (Write& w : batch) Fold(std::move(w));
                ++pendingThrough_;
            }
            shared_.batches.clear();
            through = pendingThrough_;
        }
        if (pending_.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            shared_.landed = through;
            return true;
        }
        if (!urgent && Clock::now() < nextTry_) return false;
        const bool ok = WritePending(urgent);
        std::lock_guard<std::mutex> lock(mutex_);
        if (ok) shared_.landed = through;
        for (auto& line : said_) shared_.reports.lines.push_back(std::move(line));
        said_.clear();
        landedWake_.notify_all();
        return ok;
    }

    void Fold(Write w) {
        // Keys and tracks are names of two tables.
        const std::string index = (w.track ? "t:" : "k:") + w.key;
        auto it = pendingIndex_.find(index);
        if (it == pendingIndex_.end()) {
            pendingIndex_.emplace(index, pending_.size());
            pending_.push_back(std::move(w));
            return;
        }
        Write& p = pending_[it->second];
        if (w.merge == Merge::Add && p.merge == Merge::Add) w.delta += p.delta;
        p = std::move(w);
    }

    bool WritePending(bool urgent) {
        if (detached_ && !Reattach(urgent)) {
            lastFailureBusy_ = false;
            nextTry_ = *lastReopen_ + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(options_.reopenSeconds));
            return false;
        }
        // A lock held by another program is never waited on here, except when quitting.
        sqlite3_busy_timeout(db_, urgent ? kQuitBusyTimeoutMs : 0);
        std::vector<Fixup> fixups;
        int rc = Step(begin_);
        if (!Done(rc)) return CommitFailed(rc);
        for (Write& w : pending_) {
            sqlite3_stmt* s = nullptr;
            if (w.track) {
                const std::string& bytes = std::get<std::string>(w.value);
                s = upsertTrack_;
                sqlite3_bind_blob(s, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
            } else if (const int* i = std::get_if<int>(&w.value)) {
                int value = *i;
                if (w.merge != Merge::Replace) {
                    std::optional<int> disk;
                    if (!ReadInt(w.key, disk, rc)) return CommitFailed(rc);
                    if (w.merge == Merge::Add) {
                        value = SaturatingAdd(disk.value_or(0), w.delta);
                        if (value != w.expected)
                            fixups.push_back({w.key, w.merge, static_cast<long long>(value) - w.expected, value});
                    } else if (disk && *disk > value) {
                        value = *disk;
                        fixups.push_back({w.key, w.merge, 0, value});
                    }
                }
                s = upsertInt_;
                sqlite3_bind_int(s, 2, value);
            } else {
                const std::string& text = std::get<std::string>(w.value);
                s = upsertString_;
                sqlite3_bind_text(s, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            }
            sqlite3_bind_text(s, 1, w.key.data(), static_cast<int>(w.key.size()), SQLITE_STATIC);
            rc = Step(s);
            if (!Done(rc)) return CommitFailed(rc);
        }
        rc = Step(commit_);
        if (!Done(rc)) return CommitFailed(rc);
        if (walFrames_ >= kCheckpointFrames) Restamp();
        pending_.clear();
        pendingIndex_.clear();
        lastFailureBusy_ = false;
        nextTry_ = {};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (Fixup& f : fixups) shared_.reports.fixups.push_back(std::move(f));
            if (shared_.failing) {
                shared_.failing = false;
                shared_.problem.clear();
                said_.emplace_back(LogLevel::Info, "save store: commits to " + path_ + " work again");
            }
        }
        return true;
    }

    bool ReadInt(const std::string& key, std::optional<int>& out, int& rc) {
        sqlite3_bind_text(readInt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        rc = sqlite3_step(readInt_);
        if (rc == SQLITE_ROW) {
            if (sqlite3_column_type(readInt_, 0) == SQLITE_INTEGER) {
                const sqlite3_int64 v = sqlite3_column_int64(readInt_, 0);
                if (v >= INT_MIN && v <= INT_MAX) out = static_cast<int>(v);
            }
            rc = SQLITE_DONE;
        }
        sqlite3_reset(readInt_);
        return rc == SQLITE_DONE;
    }

    void Close() {
        for (sqlite3_stmt** s :
             {&begin_, &commit_, &rollback_, &upsertInt_, &upsertString_, &readInt_, &upsertTrack_}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        sqlite3_close(db_);
        db_ = nullptr;
    }

    // A detached store opens its file again, at most every reopenSeconds (any time when
    // `urgent`). The keys read then replace the ones read at start-up, except those the game has
    // written since.
    bool Reattach(bool urgent) {
        const auto now = Clock::now();
        if (!urgent && lastReopen_ &&
            std::chrono::duration<double>(now - *lastReopen_).count() < options_.reopenSeconds)
            return false;
        lastReopen_ = now;
        Close();
        OpenFailure failure;
        loaded_.clear();
        if (!Open(failure)) {
            Close();
            return false;
        }
        detached_ = false;
        std::lock_guard<std::mutex> lock(mutex_);
        // Every batch up to the ones pending now had not reached the file this was read from.
        const std::uint64_t landedBefore = shared_.landed;
        for (auto& [key, value] : loaded_)
            shared_.reports.reloaded.push_back({std::move(key), std::move(value), landedBefore});
        loaded_.clear();
        for (auto& [key, bytes] : loadedTracks_)
            shared_.reports.reloadedTracks.push_back({std::move(key), Value(std::move(bytes)), landedBefore});
        loadedTracks_.clear();
        shared_.problem.clear();
        said_.emplace_back(LogLevel::Info, "save store: " + path_ +
                                               " can be written again; saving the progress kept so far");
        return true;
    }

    bool Fail(OpenFailure& failure, int rc) {
        failure.reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        int primary = rc & 0xff;
        failure.damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
        return false;
    }

    bool Prepare(const char* sql, sqlite3_stmt*& stmt, OpenFailure& failure, unsigned flags = 0) {
        int rc = sqlite3_prepare_v3(db_, sql, -1, flags, &stmt, nullptr);
        return rc == SQLITE_OK || Fail(failure, rc);
    }

    // Runs a statement that returns one text row (a pragma) and hands back that text.
    bool QueryText(const char* sql, std::string& out, OpenFailure& failure) {
        sqlite3_stmt* s = nullptr;
        if (!Prepare(sql, s, failure)) return false;
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(s, 0);
            out = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_DONE;
        } else if (rc == SQLITE_DONE) {
            out.clear();
        }
        bool ok = rc == SQLITE_DONE || Fail(failure, rc);
        sqlite3_finalize(s);
        return ok;
    }

    // Reads every key into loaded_ (taken in by Start, or reported by Reattach).
    bool LoadAll(OpenFailure& failure) {
        loaded_.clear();
        sqlite3_stmt* s = nullptr;
        if (!Prepare("SELECT key, ival, sval FROM kv", s, failure)) return false;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const char* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            std::string k(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            if (sqlite3_column_type(s, 1) != SQLITE_NULL) {
                Value v = IntColumn(s, 1, k);
                loaded_.emplace_back().first = std::move(k);
                loaded_.back().second = std::move(v);
            } else if (sqlite3_column_type(s, 2) != SQLITE_NULL) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
                loaded_.emplace_back().first = std::move(k);
                loaded_.back().second.emplace<std::string>(
                    text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 2)));
            }
        }
        bool ok = rc == SQLITE_DONE || Fail(failure, rc);
        sqlite3_finalize(s);
        return ok;
    }

    // Every recorded run into loadedTracks_; a row whose data is not bytes (another program's) is
    // left where it is.
    bool LoadTracks(OpenFailure& failure) {
        loadedTracks_.clear();
        sqlite3_stmt* s = nullptr;
        if (!Prepare("SELECT key, data FROM tracks", s, failure)) return false;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (sqlite3_column_type(s, 1) != SQLITE_BLOB) continue;
            const char* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            std::string k(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            const void* data = sqlite3_column_blob(s, 1);
            const int n = sqlite3_column_bytes(s, 1);
            loadedTracks_.emplace_back(std::move(k), data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n))
                                                          : std::string());
        }
        bool ok = rc == SQLITE_DONE || Fail(failure, rc);
        sqlite3_finalize(s);
        return ok;
    }

    // Only whole numbers within 32 bits are integers of this store; anything else another program
    // put there reads as unusable (each reader's fallback), never as a wrapped or rounded number.
    Value IntColumn(sqlite3_stmt* s, int column, const std::string& key) {
        const int type = sqlite3_column_type(s, column);
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(s, column);
            if (v >= INT_MIN && v <= INT_MAX) return Value(static_cast<int>(v));
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(s, column);
            if (std::isfinite(d) && d == std::floor(d) && d >= INT_MIN && d <= INT_MAX)
                return Value(static_cast<int>(d));
        }
        const unsigned char* text = sqlite3_column_text(s, column);
        Say(LogLevel::Warning,
            "save store: " + path_ + ": key \"" + key + "\" holds " +
                (text ? std::string(reinterpret_cast<const char*>(text)).substr(0, 40) : "a value") +
                ", outside the 32-bit integers; it reads as unset");
        return Value(Unusable{});
    }

    static bool Done(int rc) { return rc == SQLITE_DONE || rc == SQLITE_ROW; }

    int Step(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc;
    }

    bool CommitFailed(int rc) {
        std::string reason = sqlite3_errmsg(db_);
        // Some errors already roll the transaction back; ROLLBACK then would only fail again.
        if (!sqlite3_get_autocommit(db_)) Step(rollback_);
        const int primary = rc & 0xff;
        lastFailureBusy_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        // Another program's lock is tried again on a timer; other failures at the next commit
        // (a writer thread of its own waits the same timer rather than spin).
        nextTry_ = lastFailureBusy_ || threaded_ ? After(options_.lockRetrySeconds) : Clock::time_point{};
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shared_.failing) {
            // A lock is often let go within moments: the player hears of it once it lasts.
            SetProblemLocked("Progress cannot be saved right now (" + reason + "); the game keeps trying.",
                             lastFailureBusy_ ? After(options_.lockNoticeSeconds) : Clock::now());
            said_.emplace_back(LogLevel::Error,
                               "save store: commit to " + path_ + " failed (" + reason + "); " +
                                   std::to_string(pending_.size()) +
                                   (pending_.size() == 1 ? " key stays" : " keys stay") +
                                   " pending; retrying, quietly until a commit succeeds");
        }
        shared_.failing = true;
        return false;
    }

    void SetProblem(const std::string& text, Clock::time_point from) {
        std::lock_guard<std::mutex> lock(mutex_);
        SetProblemLocked(text, from);
    }
    void SetProblemLocked(const std::string& text, Clock::time_point from) {
        shared_.problem = text;
        shared_.problemFrom = from;
    }

    // A log line from either side: the writer's wait for the game's thread to take them in.
    void Say(LogLevel level, const std::string& text) {
        if (threaded_)
            said_.emplace_back(level, text);
        else
            log_.Write(level, text);
    }

    struct Fixup {
        std::string key;
        Merge merge;
        long long drift;  // Add: how far the disk's count was from this store's
        int onDisk;       // Max: the larger value the disk held
    };
    struct Reload {
        std::string key;
        Value value;
        std::uint64_t landed;
    };
    struct Reports {
        std::vector<std::pair<LogLevel, std::string>> lines;
        std::vector<Reload> reloaded;
        std::vector<Reload> reloadedTracks;
        std::vector<Fixup> fixups;
    };

    std::string path_;
    Log& log_;
    SqliteStoreOptions options_;
    std::unordered_map<std::string, Merge> merges_;
    // Batches numbered from 1: the last handed over, and the last known to be on disk.
    std::uint64_t handedOver_ = 0;
    std::uint64_t landed_ = 0;

    // Between the two sides, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_, landedWake_;
    struct Shared {
        std::vector<std::vector<Write>> batches;
        Reports reports;
        std::uint64_t landed = 0;
        bool failing = false;
        bool stop = false;
        bool urgent = false;  // the game waits (background, quit): write now, wait on locks
        std::string problem;
        Clock::time_point problemFrom;
    } shared_;
    std::thread thread_;
    bool threaded_ = false;

    // The writer's own.
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsertInt_ = nullptr;
    sqlite3_stmt* upsertString_ = nullptr;
    sqlite3_stmt* readInt_ = nullptr;
    sqlite3_stmt* upsertTrack_ = nullptr;
    std::vector<Write> pending_;
    std::unordered_map<std::string, size_t> pendingIndex_;
    std::uint64_t pendingThrough_ = 0;  // the last batch folded into pending_
    std::vector<std::pair<std::string, Value>> loaded_;
    std::vector<std::pair<std::string, std::string>> loadedTracks_;
    std::vector<std::pair<LogLevel, std::string>> said_;
    bool lastFailureBusy_ = false;
    int walFrames_ = 0;
    Clock::time_point nextTry_{};
    // The file could not be opened for writing: keys were read from it, writes wait for Reattach.
    bool detached_ = false;
    std::optional<Clock::time_point> lastReopen_;
};


std::unique_ptr<SqliteStore> TryOpen(const std::string& path, Log& log, OpenFailure& failure,
                                     const SqliteStoreOptions& options = {}) {
    auto store = std::make_unique<SqliteStore>(path, log, options);
    if (!store->Open(failure)) return nullptr;
    store->Start();
    return store;
}

}  // namespace

std::unique_ptr<SaveStore> MakeMemoryStore(const std::string& problem) {
    return std::make_unique<MemoryStore>(problem);
}

std::unique_ptr<SaveStore> OpenSqliteStore(const std::string& path, Log& log,
                                           const SqliteStoreOptions& options) {
    const std::string memoryOnly = "; progress this run is kept in memory only";
    const std::string notSaved = "Progress cannot be saved";
    // A FIFO would hang the open for good, a folder or a device fail it obscurely, and a link may
    // lead anywhere: none of them is touched.
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        if (std::string what = NotPlain(file); !what.empty()) {
            log.Error("save store: " + file + " is " + what + ", not a file; it is left alone" +
                      memoryOnly);
            return MakeMemoryStore(notSaved + ": " + file + " is " + what + ", not a save file.");
        }
    }
    if (StaleWal(path)) {
        std::string dest = path + "-wal.stale-" + TimeStamp();
        for (int n = 1; Exists(dest); ++n) dest = path + "-wal.stale-" + TimeStamp() + "-" + std::to_string(n);
        if (std::rename((path + "-wal").c_str(), dest.c_str()) == 0) {
            std::remove((path + "-shm").c_str());
            log.Warning("save store: " + path + "-wal was written for another save than the " + path +
                        " now there (one copied in after a run stopped without closing?); moved it to " +
                        dest + " and opened " + path + " without it");
        } else {
            log.Error("save store: " + path + "-wal belongs to another save and cannot be moved aside (" +
                      std::strerror(errno) + "); the file is kept as it is" + memoryOnly);
            return MakeMemoryStore(notSaved + ": a leftover " + path + "-wal cannot be moved aside.");
        }
    }
    const Companions found(path);
    // A save the game creates is the player's alone; SQLite gives its -wal and -shm the same mode.
    if (!Exists(path)) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    OpenFailure failure;
    if (auto store = TryOpen(path, log, failure, options)) return store;

    if (!Exists(path)) {
        log.Error("save store: cannot create " + path + " (" + failure.reason + ")" + memoryOnly);
        return MakeMemoryStore(notSaved + ": the save file cannot be created (" + failure.reason + ").");
    }
    // A full disk, an I/O error, a lock or permissions: the file is fine, only this run cannot
    // write it. Read what it holds and keep it where it is.
    if (!failure.damaged) {
        const std::string problem = notSaved + " right now (" + failure.reason +
                                    "); the game keeps trying.";
        auto store = std::make_unique<SqliteStore>(path, log, options);
        OpenFailure readFailure;
        if (store->ReadOnly(readFailure, false, problem) ||
            store->ReadOnly(readFailure, true, problem)) {
            store->Start();
            log.Error("save store: cannot write " + path + " (" + failure.reason +
                      "); read it without writing, progress is saved once it can be written");
            return store;
        }
        log.Error("save store: cannot open " + path + " (" + failure.reason + "; reading: " +
                  readFailure.reason + "); the file is kept as it is" + memoryOnly);
        return MakeMemoryStore(notSaved + ": the save file cannot be read (" + failure.reason +
                               "). It is kept as it is for the next start.");
    }
    std::string dest, moveError;
    if (!MoveAside(path, found, dest, moveError)) {
        log.Error("save store: " + path + " is unusable (" + failure.reason + ") and " + moveError +
                  memoryOnly);
        return MakeMemoryStore(notSaved + ": the damaged save file cannot be moved aside.");
    }
    log.Error("save store: " + path + " is unusable (" + failure.reason + "); moved it to " + dest +
              " and started a fresh one");

    OpenFailure fresh;
    if (auto store = TryOpen(path, log, fresh, options)) return store;
    log.Error("save store: cannot create a fresh " + path + " (" + fresh.reason + ")" + memoryOnly);
    return MakeMemoryStore(notSaved + ": the save file cannot be created (" + fresh.reason + ").");
}

}  // namespace engine
