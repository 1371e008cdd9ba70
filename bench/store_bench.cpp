#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <chrono>
#include <thread>

#include "core/log.h"
#include "core/store.h"
#include "tests/support/fault_vfs.h"

namespace {

// Sizes the key arrays and write loops of both benchmarks, so they stay comparable. The arrays
// name five keys: a smaller value would not compile, and a larger one needs more names.
constexpr int kKeysPerFrame = 5;

// A scratch folder under /tmp for one benchmark run.
class BenchDir {
public:
    BenchDir() {
        // mkdtemp writes the final name over the X's, so this must be a writable array. On failure
        // path_ stays empty, and the destructor then removes nothing.
        char tmpl[] = "/tmp/citydrive-bench-XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing out of the
        // destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One frame's worth of saved state: five counters that change every frame.
void BM_StoreCommit5(benchmark::State& state) {
    // Declared before the store so that it is destroyed after it: the folder goes only once the
    // store has been released.
    BenchDir dir;
    engine::Log log;
    auto store = engine::OpenSqliteStore(dir.File("save.db"), log);
    const std::string keys[kKeysPerFrame] = {"k0", "k1", "k2", "k3", "k4"};
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        // Frame 1 writes 1 to 5 and frame 2 writes 2 to 6, so no key is rewritten with the value
        // it already holds.
        for (int k = 0; k < kKeysPerFrame; ++k) store->SetInt(keys[k], frame + k);
        if (!store->Commit()) {
            state.SkipWithError("commit failed");
            break;
        }
    }
}
BENCHMARK(BM_StoreCommit5);

// The floor for BM_StoreCommit5: the same five upserts written straight against SQLite, with the
// pragmas and table layout the store uses.
void BM_RawSqlite5(benchmark::State& state) {
    BenchDir dir;
    sqlite3* db = nullptr;
    sqlite3_open_v2(dir.File("raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    sqlite3_busy_timeout(db, 200);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT,"
        " CHECK ((ival IS NULL) <> (sval IS NULL))) WITHOUT ROWID",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v3(db, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &begin, nullptr);
    sqlite3_prepare_v3(db, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit, nullptr);
    // Prepared after the table exists, or it would fail to compile. Clearing sval keeps the
    // table's CHECK true: exactly one of ival and sval is set.
    sqlite3_prepare_v3(db,
                       "INSERT INTO kv(key, ival, sval) VALUES (?1, ?2, NULL) "
                       "ON CONFLICT(key) DO UPDATE SET ival = excluded.ival, sval = NULL",
                       -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    const std::string keys[kKeysPerFrame] = {"k0", "k1", "k2", "k3", "k4"};
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        bool ok = sqlite3_step(begin) == SQLITE_DONE;
        sqlite3_reset(begin);
        for (int k = 0; k < kKeysPerFrame; ++k) {
            // SQLITE_STATIC makes SQLite keep the pointer without copying, which works because
            // keys outlives the loop.
            sqlite3_bind_text(upsert, 1, keys[k].data(), static_cast<int>(keys[k].size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(upsert, 2, frame + k);
            // The step stands before `&& ok` so that it still runs after an earlier failure.
            ok = sqlite3_step(upsert) == SQLITE_DONE && ok;
            sqlite3_reset(upsert);
        }
        ok = sqlite3_step(commit) == SQLITE_DONE && ok;
        sqlite3_reset(commit);
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    // Statements are finalized first, since sqlite3_close refuses a connection that still has
    // some.
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_finalize(upsert);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqlite5);

// One frame's commit while another program holds the save's write lock (a database tool inside
// BEGIN EXCLUSIVE): the frame's cost of saving, inline (arg 0) and with the writer thread the game
// runs (arg 1). Each iteration is one frame; frames per second = 1 / the time per iteration.
void BM_StoreCommitWhileLocked(benchmark::State& state) {
    BenchDir dir;
    engine::Log log;
    engine::SqliteStoreOptions options;
    options.writerThread = state.range(0) != 0;
    options.quitSeconds = 0;
    auto store = engine::OpenSqliteStore(dir.File("save.db"), log, options);
    sqlite3* other = nullptr;
    sqlite3_open_v2(dir.File("save.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
    if (sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("the other connection cannot take the lock");
        return;
    }
    const std::string keys[kKeysPerFrame] = {"k0", "k1", "k2", "k3", "k4"};
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int k = 0; k < kKeysPerFrame; ++k) store->SetInt(keys[k], frame + k);
        store->Commit();
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
BENCHMARK(BM_StoreCommitWhileLocked)->Arg(0)->Arg(1);

// A slow disk, every write taking 100 ms: the game thread's cost of a frame's commit, inline
// (arg 0) and with the writer thread (arg 1). 22 frames, as a session's saves.
void BM_StoreCommitOnSlowDisk(benchmark::State& state) {
    BenchDir dir;
    engine::Log log;
    test_support::FaultVfs vfs;
    engine::SqliteStoreOptions options;
    options.writerThread = state.range(0) != 0;
    auto store = engine::OpenSqliteStore(dir.File("save.db"), log, options);
    vfs.beforeWrite = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    const std::string keys[kKeysPerFrame] = {"k0", "k1", "k2", "k3", "k4"};
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int k = 0; k < kKeysPerFrame; ++k) store->SetInt(keys[k], frame + k);
        store->Commit();
    }
    store.reset();  // the writes land (slowly) before the disk goes
}
BENCHMARK(BM_StoreCommitOnSlowDisk)->Arg(0)->Arg(1)->Iterations(22)->UseRealTime();

}  // namespace
