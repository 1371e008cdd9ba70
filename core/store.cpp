#include "store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "log.h"

namespace engine {

namespace {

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

// A frame may stall this long on another writer; a commit that still fails is retried next frame.
constexpr int kBusyTimeoutMs = 200;

// SQLite's files beside a database: they move with it, or the fresh file would replay them.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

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
    };
    using Node = std::pair<const std::string, Entry>;

    // Loading from disk: the value is already there, so it is not dirty. A key written since the
    // last load keeps the newer value and stays dirty.
    void Load(std::string key, Value value) {
        Entry& entry = values_[std::move(key)];
        if (!entry.dirty) entry.value = std::move(value);
    }

    void ClearDirty() {
        for (Node* n : dirty_) n->second.dirty = false;
        dirty_.clear();
        dirtyTracks_.clear();
    }

    // A track read from disk; one written since keeps the newer bytes.
    void LoadTrack(std::string key, std::string bytes) {
        if (!dirtyTracks_.count(key)) tracks_[std::move(key)] = std::move(bytes);
    }

    std::unordered_map<std::string, std::string> tracks_;
    std::set<std::string> dirtyTracks_;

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

class SqliteStore final : public MapStore {
public:
    SqliteStore(std::string path, Log& log, SqliteStoreOptions options = {})
        : path_(std::move(path)), log_(log), options_(options) {}

    ~SqliteStore() override {
        // Quitting is the last chance to save: a detached store tries once more, however recently.
        lastReopen_.reset();
        Commit();
        Close();
    }

    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Opens, checks and loads the file. On failure the caller drops this object, which closes it.
    bool Open(OpenFailure& failure) {
        int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc != SQLITE_OK) return Fail(failure, rc);
        return Setup(failure);
    }

    // Reads the file's keys without writing anything to it or beside it, then lets go of it; the
    // store is left detached (see Commit). `immutable` reads the main file alone, for when even a
    // read-only connection cannot set up its shared files.
    bool ReadOnly(OpenFailure& failure, bool immutable, const std::string& problem) {
        Close();
        const std::string uri = FileUri(path_, immutable ? "immutable=1" : "mode=ro");
        int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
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
        problem_ = problem;
        lastReopen_ = std::chrono::steady_clock::now();
        return true;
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
            log_.Warning("save store: " + path_ + " runs in journal mode \"" + mode +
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
            !Prepare(kUpsertTrackSql, upsertTrack_, failure, keep))
            return false;
        if (!LoadAll(failure) || !LoadTracks(failure)) return false;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return true;
    }

    bool Commit() override {
        if (dirty_.empty() && dirtyTracks_.empty()) return true;
        if (detached_ && !Reattach()) return false;
        if (!Step(begin_)) return CommitFailed();
        for (Node* n : dirty_) {
            const std::string& key = n->first;
            const Value& value = n->second.value;
            sqlite3_stmt* s = nullptr;
            if (const int* i = std::get_if<int>(&value)) {
                s = upsertInt_;
                sqlite3_bind_int(s, 2, *i);
            } else {
                const std::string& text = std::get<std::string>(value);
                s = upsertString_;
                sqlite3_bind_text(s, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            }
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (!Step(s)) return CommitFailed();
        }
        for (const std::string& key : dirtyTracks_) {
            const std::string& bytes = tracks_[key];
            sqlite3_bind_text(upsertTrack_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_blob(upsertTrack_, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
            if (!Step(upsertTrack_)) return CommitFailed();
        }
        if (!Step(commit_)) return CommitFailed();
        ClearDirty();
        if (failing_) {
            failing_ = false;
            problem_.clear();
            log_.Info("save store: commits to " + path_ + " work again");
        }
        return true;
    }

private:
    void Close() {
        for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &upsertInt_, &upsertString_, &upsertTrack_}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        sqlite3_close(db_);
        db_ = nullptr;
    }

    // A detached store opens its file again, at most every reopenSeconds. The keys read then
    // replace the ones read at start-up, except those the game has written since.
    bool Reattach() {
        const auto now = std::chrono::steady_clock::now();
        if (lastReopen_ &&
            std::chrono::duration<double>(now - *lastReopen_).count() < options_.reopenSeconds)
            return false;
        lastReopen_ = now;
        Close();
        OpenFailure failure;
        if (!Open(failure)) {
            Close();
            return false;
        }
        detached_ = false;
        problem_.clear();
        log_.Info("save store: " + path_ + " can be written again; saving the progress kept so far");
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

    bool LoadAll(OpenFailure& failure) {
        sqlite3_stmt* s = nullptr;
        if (!Prepare("SELECT key, ival, sval FROM kv", s, failure)) return false;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const char* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            std::string k(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            if (sqlite3_column_type(s, 1) != SQLITE_NULL) {
                Value v = IntColumn(s, 1, k);
                Load(std::move(k), std::move(v));
            } else if (sqlite3_column_type(s, 2) != SQLITE_NULL) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
                Load(std::move(k),
                     Value(std::string(text ? text : "",
                                       static_cast<size_t>(sqlite3_column_bytes(s, 2)))));
            }
        }
        bool ok = rc == SQLITE_DONE || Fail(failure, rc);
        sqlite3_finalize(s);
        return ok;
    }

    // Every recorded run; a row whose data is not bytes (another program's) is left where it is.
    bool LoadTracks(OpenFailure& failure) {
        sqlite3_stmt* s = nullptr;
        if (!Prepare("SELECT key, data FROM tracks", s, failure)) return false;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (sqlite3_column_type(s, 1) != SQLITE_BLOB) continue;
            const char* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            std::string k(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            const void* data = sqlite3_column_blob(s, 1);
            const int n = sqlite3_column_bytes(s, 1);
            LoadTrack(std::move(k), data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n))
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
        log_.Warning("save store: " + path_ + ": key \"" + key + "\" holds " +
                     (text ? std::string(reinterpret_cast<const char*>(text)).substr(0, 40) : "a value") +
                     ", outside the 32-bit integers; it reads as unset");
        return Value(Unusable{});
    }

    bool Step(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }

    bool CommitFailed() {
        std::string reason = sqlite3_errmsg(db_);
        // Some errors already roll the transaction back; ROLLBACK then would only fail again.
        if (!sqlite3_get_autocommit(db_)) Step(rollback_);
        problem_ = "Progress cannot be saved right now (" + reason + "); the game keeps trying.";
        if (!failing_)
            log_.Error("save store: commit to " + path_ + " failed (" + reason + "); " +
                       std::to_string(dirty_.size()) +
                       (dirty_.size() == 1 ? " key stays" : " keys stay") +
                       " pending; retrying every commit, quietly until one succeeds");
        failing_ = true;
        return false;
    }

    std::string path_;
    Log& log_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsertInt_ = nullptr;
    sqlite3_stmt* upsertString_ = nullptr;
    sqlite3_stmt* upsertTrack_ = nullptr;
    SqliteStoreOptions options_;
    // Commits fail every frame while the disk is full or read-only: the log hears it once.
    bool failing_ = false;
    // The file could not be opened for writing: keys were read from it, writes wait for Reattach.
    bool detached_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastReopen_;
};

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool AnyExists(const std::string& base) {
    if (Exists(base)) return true;
    for (const char* suffix : kCompanionSuffixes)
        if (Exists(base + suffix)) return true;
    return false;
}

// Which companions were beside the file before this run touched it.
struct Companions {
    explicit Companions(const std::string& path) {
        for (size_t i = 0; i < std::size(kCompanionSuffixes); ++i)
            present[i] = Exists(path + kCompanionSuffixes[i]);
    }
    bool present[std::size(kCompanionSuffixes)] = {};
};

// Renames `path` and the companions it came with to a "<path>.corrupt-<time>" name no earlier
// file holds; companions only this run's failed open created are just removed.
bool MoveAside(const std::string& path, const Companions& found, std::string& dest,
               std::string& error) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".corrupt-" + stamp;
    dest = base;
    for (int n = 1; AnyExists(dest); ++n) dest = base + "-" + std::to_string(n);

    if (std::rename(path.c_str(), dest.c_str()) != 0) {
        error = "cannot rename it to " + dest + ": " + std::strerror(errno);
        return false;
    }
    for (size_t i = 0; i < std::size(kCompanionSuffixes); ++i) {
        std::string from = path + kCompanionSuffixes[i];
        if (!Exists(from)) continue;
        if (!found.present[i]) {
            std::remove(from.c_str());
        } else if (std::rename(from.c_str(), (dest + kCompanionSuffixes[i]).c_str()) != 0) {
            error = "cannot rename " + from + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::unique_ptr<SqliteStore> TryOpen(const std::string& path, Log& log, OpenFailure& failure,
                                     const SqliteStoreOptions& options = {}) {
    auto store = std::make_unique<SqliteStore>(path, log, options);
    if (!store->Open(failure)) return nullptr;
    return store;
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// mkdir -p with mode 0755; fills `error` naming the folder that failed.
bool MakeDirs(const std::string& path, std::string& error) {
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        std::string part = path.substr(0, pos);
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0755) != 0 &&
            errno != EEXIST) {
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (pos == std::string::npos) break;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " exists and is not a folder";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<SaveStore> MakeMemoryStore(const std::string& problem) {
    return std::make_unique<MemoryStore>(problem);
}

std::unique_ptr<SaveStore> OpenSqliteStore(const std::string& path, Log& log,
                                           const SqliteStoreOptions& options) {
    const std::string memoryOnly = "; progress this run is kept in memory only";
    const std::string notSaved = "Progress cannot be saved";
    const Companions found(path);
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

std::string ResolveDataDir(const std::string& override, std::string& error, std::string* readOnly) {
    error.clear();
    if (readOnly) readOnly->clear();
    try {
        std::string dir = override;
        if (dir.empty()) {
            const char* xdg = std::getenv("XDG_DATA_HOME");
            // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
            if (xdg && xdg[0] == '/') {
                dir = std::string(xdg) + "/citydrive";
            } else {
                std::string home = HomeDir();
                if (home.empty()) {
                    error = "no home folder: neither XDG_DATA_HOME nor HOME is set";
                    return "";
                }
                dir = home + "/.local/share/citydrive";
            }
        }
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (!MakeDirs(dir, error)) return "";
        if (access(dir.c_str(), W_OK | X_OK) != 0) {
            const std::string why = "cannot write to " + dir + ": " + std::strerror(errno);
            // A save in a folder that can only be read is still the player's progress.
            if (readOnly && access(dir.c_str(), R_OK | X_OK) == 0) {
                *readOnly = why;
                return dir;
            }
            error = why;
            return "";
        }
        return dir;
    } catch (const std::exception& e) {
        error = std::string("data folder: ") + e.what();
        return "";
    }
}

}  // namespace engine
