/*
 * Exercises the save stores and the data-folder lookup on real files in a scratch folder, and
 * checks the outcome through a second SQLite connection or the raw bytes on disk. One
 * parameterised suite holds the memory and SQLite stores to the same behaviour; the other store
 * tests open save.db, close it by destroying the store, and often reopen it to see what lasted. A
 * log sink gathers error lines, so tests can demand a report for a fault and silence for a sound
 * file. Damaged files, refused opens and writes, and unusable paths have their own cases. The
 * data-folder tests change the process's environment and working directory and put them back
 * afterwards.
 */
#include "core/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/log.h"
#include "tests/support/fault_vfs.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A scratch folder under /tmp, removed with everything in it.
class TempDir {
public:
    // mkdtemp rewrites the X's in place, so the template has to be a writable array. On failure
    // path_ stays empty, which the fixtures check in SetUp.
    TempDir() {
        char tmpl[] = "/tmp/citydrive-store-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made) path_ = made;
    }
    // The error_code overload reports a failed removal through ec, where the plain one would throw
    // out of a destructor.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, and the first of the two to go would
    // delete files the other still uses.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Collects the error lines a log receives.
struct ErrorLines {
    // The sink captures this, so the object must stay at its address for as long as errors may be
    // logged.
    explicit ErrorLines(Log& log) {
        log.AddSink([this](LogLevel level, const std::string& text) {
            if (level == LogLevel::Error) lines.push_back(text);
        });
    }
    bool Mention(const std::string& part) const {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// mt19937 yields the same sequence for a given seed everywhere, so a failing case can be repeated
// exactly. Different seeds give contents that tests can tell apart.
std::string Garbage(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xff);
    return bytes;
}

// What a second, independent connection sees on disk: key -> "i:<int>" or "s:<text>".
std::map<std::string, std::string> RowsOnDisk(const std::string& path) {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is not created by looking at it. A failed open or
    // a missing table then shows as the "<error>" row, so a test that expects no rows cannot pass
    // by accident.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, ival, sval FROM kv", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            // A row counts as an integer when ival is set, otherwise as text. sqlite3_column_int
            // keeps the low 32 bits and the text is taken up to its first NUL, so compare only
            // values that fit those limits.
            if (sqlite3_column_type(s, 1) != SQLITE_NULL)
                rows[key] = "i:" + std::to_string(sqlite3_column_int(s, 1));
            else
                rows[key] =
                    std::string("s:") + reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        }
    } else {
        rows["<error>"] = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

std::string JournalModeOnDisk(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string mode;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return mode;
}

// Runs on its own connection and takes effect at once, even while a store has the file open. err
// stays null on success, and sqlite3_free accepts null.
void ExecOnDisk(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// ---- Behaviour both stores share -------------------------------------------------------------

struct StoreKind {
    const char* name;
    bool onDisk;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const StoreKind& k, std::ostream* os) {
    *os << k.name;
}

class StoreSemantics : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        store_ = GetParam().onDisk ? OpenSqliteStore(dir_ / "save.db", log_) : MakeMemoryStore();
    }
    TempDir dir_;
    Log log_;
    // Declared last so it is destroyed first: closing may still write, which needs the folder and
    // the log alive.
    std::unique_ptr<SaveStore> store_;
};

TEST_P(StoreSemantics, AbsentKeysReadTheDefault) {
    SaveStore& s = *store_;
    EXPECT_EQ(s.GetInt("missing"), 0);
    EXPECT_EQ(s.GetInt("missing", 42), 42);
    EXPECT_EQ(s.GetString("missing"), "");
    EXPECT_EQ(s.GetString("missing", "fallback"), "fallback");
    // Reading must neither create the key nor count as a write.
    EXPECT_FALSE(s.HasKey("missing"));
    EXPECT_FALSE(s.Dirty());
}

// A key holds one value of one type. Reading it as the other type gives the caller's default and
// converts nothing: after SetInt 5, GetString returns "none" and not "5".
TEST_P(StoreSemantics, AWriteOfTheOtherTypeReplacesTheValue) {
    SaveStore& s = *store_;
    s.SetInt("coins", 5);
    EXPECT_TRUE(s.HasKey("coins"));
    EXPECT_EQ(s.GetInt("coins", -1), 5);
    EXPECT_EQ(s.GetString("coins", "none"), "none");

    s.SetString("coins", "five");
    EXPECT_EQ(s.GetString("coins"), "five");
    EXPECT_EQ(s.GetInt("coins", -1), -1);

    s.SetInt("coins", 6);
    EXPECT_EQ(s.GetInt("coins"), 6);
    EXPECT_EQ(s.GetString("coins", "none"), "none");
    EXPECT_TRUE(s.HasKey("coins"));
}

TEST_P(StoreSemantics, CommitClearsDirtyAndAnEmptyCommitSucceeds) {
    SaveStore& s = *store_;
    EXPECT_TRUE(s.Commit());
    // A new key holding the value a fresh slot would default to is still a write.
    s.SetInt("zero", 0);
    EXPECT_TRUE(s.Dirty());
    EXPECT_TRUE(s.HasKey("zero"));
    EXPECT_TRUE(s.Commit());
    EXPECT_FALSE(s.Dirty());
    s.SetString("name", "");
    EXPECT_TRUE(s.Dirty());
    EXPECT_TRUE(s.Commit());
    EXPECT_FALSE(s.Dirty());
    EXPECT_TRUE(s.Commit());
}

// The name becomes the last part of the test's full name, so it must be unique within the suite
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, StoreSemantics,
                         ::testing::Values(StoreKind{"Memory", false}, StoreKind{"Sqlite", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The SQLite store on disk -----------------------------------------------------------------

class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    std::unique_ptr<SaveStore> Open() { return OpenSqliteStore(path_, log_); }

    // Order matters here: path_ is built from dir_, and errors_ adds its sink to log_, so each
    // must come after the member it uses.
    TempDir dir_;
    std::string path_ = dir_ / "save.db";
    Log log_;
    ErrorLines errors_{log_};
};

TEST_F(SqliteStoreTest, ValuesSurviveCloseAndReopen) {
    using Value = std::variant<int, std::string>;
    // Each entry aims at one way to lose data: the limits of int, an empty string taken for an
    // absent key, quotes that would break SQL joined from text, and a NUL that would cut a C
    // string. "before\0after" is given the length 12, 6 + 1 + 5, because the constructor would
    // otherwise stop at the NUL.
    const std::vector<std::pair<std::string, Value>> cases = {
        {"zero", 0},
        {"negative", -1},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"empty", std::string()},
        {"injection", std::string("x'); DROP TABLE kv; --")},
        {"nul inside", std::string("before\0after", 12)},
        {"utf8", std::string("Stra\xc3\x9f"
                             "e \xe2\x9c\x93")},
        {"long", std::string(200000, 'z')},
        {"", std::string("the empty key")},
        {"key with 'quote' and \"dq\"", 7},
    };
    {
        auto store = Open();
        // Half go through Commit, half only through the destructor: quitting must lose nothing.
        for (size_t i = 0; i < cases.size(); ++i) {
            const auto& [key, value] = cases[i];
            if (const int* v = std::get_if<int>(&value))
                store->SetInt(key, *v);
            else
                store->SetString(key, std::get<std::string>(value));
            // With 11 cases, 11 / 2 is 5, so the entries from "zero" to "injection" are committed
            // here. Those from "nul inside" on are left for the destructor.
            if (i == cases.size() / 2) {
                ASSERT_TRUE(store->Commit());
            }
        }
    }
    auto store = Open();
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE("key \"" + key + "\"");
        EXPECT_TRUE(store->HasKey(key));
        if (const int* v = std::get_if<int>(&value)) {
            // The defaults differ from every stored value, so a lost key cannot pass for a kept
            // one.
            EXPECT_EQ(store->GetInt(key, 12345), *v);
            EXPECT_EQ(store->GetString(key, "default"), "default");
        } else {
            EXPECT_EQ(store->GetString(key, "default"), std::get<std::string>(value));
            EXPECT_EQ(store->GetInt(key, 12345), 12345);
        }
    }
    // The streamed message is evaluated only when the check fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(errors_.lines.empty()) << errors_.lines.front();
}

// Recorded runs live in a table of their own: bytes of any kind survive a reopen, a rewrite
// replaces them, the keys' table never sees them, and a save from before the table existed opens
// with its keys as they were.
TEST_F(SqliteStoreTest, TracksKeepTheirOwnTable) {
    // Length 12 is four letters, NUL, 0x01, 0xff, a space, "run" and the literal's own terminator.
    // A NUL therefore sits both inside and at the end, and 0xff is not valid UTF-8, so treating
    // the track as text would damage it.
    const std::string bytes("CDRT\0\x01\xff run", 12);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        // The CHECK demands that exactly one of ival and sval is set. The row ('coine', 4000,
        // NULL) passes because one side of <> is false and the other true.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, ival INTEGER, sval TEXT, "
                               "CHECK ((ival IS NULL) <> (sval IS NULL))) WITHOUT ROWID;"
                               "INSERT INTO kv VALUES ('coine', 4000, NULL)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    {
        auto store = Open();
        EXPECT_EQ(store->GetInt("coine"), 4000);
        EXPECT_EQ(store->GetTrack("bestrun_stunt_0"), "");
        store->SetTrack("bestrun_stunt_0", bytes);
        store->SetTrack("bestrun_stunt_1", "first");
        EXPECT_TRUE(store->Dirty());
        ASSERT_TRUE(store->Commit());
        EXPECT_FALSE(store->Dirty());
        // Left uncommitted on purpose: closing the store must write it, or the reopen below would
        // still read "first".
        store->SetTrack("bestrun_stunt_1", "second");
    }
    auto store = Open();
    EXPECT_EQ(store->GetTrack("bestrun_stunt_0"), bytes);
    EXPECT_EQ(store->GetTrack("bestrun_stunt_1"), "second");
    EXPECT_FALSE(store->HasKey("bestrun_stunt_0"));
    EXPECT_EQ(store->GetInt("coine"), 4000);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM kv", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    // Only "coine" may be counted. Tracks that landed in kv would raise the number to 2 or 3.
    EXPECT_EQ(sqlite3_column_int(q, 0), 1);
    sqlite3_finalize(q);
    sqlite3_close(db);
    EXPECT_TRUE(errors_.lines.empty());
}

// Both rows already exist when their types change, so the second commit must empty the old column
// as well as fill the new one. A leftover would come back under the old type after the reopen.
TEST_F(SqliteStoreTest, TypeReplacementPersists) {
    {
        auto store = Open();
        store->SetInt("a", 1);
        store->SetString("b", "text");
        ASSERT_TRUE(store->Commit());
        store->SetString("a", "now text");
        store->SetInt("b", 2);
        ASSERT_TRUE(store->Commit());
    }
    auto store = Open();
    EXPECT_EQ(store->GetString("a"), "now text");
    EXPECT_EQ(store->GetInt("a", -1), -1);
    EXPECT_EQ(store->GetInt("b"), 2);
    EXPECT_EQ(store->GetString("b", "none"), "none");
    EXPECT_TRUE(errors_.lines.empty());
}

TEST_F(SqliteStoreTest, WritesReachTheFileOnlyOnCommit) {
    auto store = Open();
    store->SetInt("lap", 3);
    store->SetString("car", "coupe");
    // An empty map also shows that opening already created the kv table, since a missing one would
    // give the "<error>" row.
    EXPECT_TRUE(RowsOnDisk(path_).empty());

    ASSERT_TRUE(store->Commit());
    EXPECT_EQ(JournalModeOnDisk(path_), "wal");
    using Rows = std::map<std::string, std::string>;
    EXPECT_EQ(RowsOnDisk(path_), (Rows{{"lap", "i:3"}, {"car", "s:coupe"}}));

    store->SetInt("lap", 4);
    store->SetInt("best", 61);
    // The store already holds lap 4 in memory, yet the other connection must still see 3 and no
    // "best" until the next commit.
    EXPECT_EQ(RowsOnDisk(path_), (Rows{{"lap", "i:3"}, {"car", "s:coupe"}}));
    ASSERT_TRUE(store->Commit());
    EXPECT_EQ(RowsOnDisk(path_), (Rows{{"lap", "i:4"}, {"car", "s:coupe"}, {"best", "i:61"}}));
}

TEST_F(SqliteStoreTest, AFailedCommitWritesNothingAndIsRetried) {
    auto store = Open();
    store->SetInt("a", 1);
    ASSERT_TRUE(store->Commit());
    std::map<std::string, std::string> onDisk = {{"a", "i:1"}};

    // ABORT leaves the transaction open for the store to roll back; ROLLBACK ends it inside SQLite.
    int round = 0;
    for (const char* how : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(how);
        ++round;
        errors_.lines.clear();
        ExecOnDisk(
            path_,
            std::string("CREATE TRIGGER refuse BEFORE INSERT ON kv WHEN NEW.key LIKE 'boom%' ") +
                "BEGIN SELECT RAISE(" + how + ", 'refused'); END");
        const std::string boom = "boom" + std::to_string(round);
        // Round 1 writes a=10, b=11 and boom1, round 2 writes a=20, b=21 and boom2. If a failed
        // commit kept part of its work, the disk would show a=10 in round 1 where onDisk still
        // expects 1.
        store->SetInt("a", 10 * round);
        store->SetInt("b", 10 * round + 1);
        // Written last so the other keys are already in the transaction when it fails.
        store->SetString(boom, "x");

        EXPECT_FALSE(store->Commit());
        // The values stay pending after a failure, so the commit that follows the dropped trigger
        // writes all three without their being set again.
        EXPECT_TRUE(store->Dirty());
        EXPECT_TRUE(errors_.Mention(path_));
        // The next frames fail the same way; the log hears about it once.
        EXPECT_FALSE(store->Commit());
        EXPECT_EQ(errors_.lines.size(), 1u);
        EXPECT_EQ(RowsOnDisk(path_), onDisk);
        EXPECT_EQ(store->GetInt("a"), 10 * round);

        ExecOnDisk(path_, "DROP TRIGGER refuse");
        EXPECT_TRUE(store->Commit());
        EXPECT_FALSE(store->Dirty());
        onDisk["a"] = "i:" + std::to_string(10 * round);
        onDisk["b"] = "i:" + std::to_string(10 * round + 1);
        onDisk[boom] = "s:x";
        EXPECT_EQ(RowsOnDisk(path_), onDisk);
    }
}

// Damaged files: each case writes save.db (and maybe a -wal beside it) before the store opens.
struct Damage {
    const char* name;
    // Takes the folder because some damages first build a healthy save there and then spoil its
    // bytes.
    std::function<std::string(const TempDir&)> contents;
    std::optional<std::string> wal;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

// The bytes of a healthy save holding key0..key399, closed cleanly.
std::string RealSave(const TempDir& dir) {
    const std::string scratch = dir / "scratch.db";
    {
        Log log;
        auto store = OpenSqliteStore(scratch, log);
        // 400 values of 100 bytes come to about 40 KB, so the rows spread well past the first 4096
        // bytes and there is something for the damage to hit.
        for (int i = 0; i < 400; ++i)
            store->SetString("key" + std::to_string(i), std::string(100, 'v'));
    }
    // Read only after the block has closed the store: SQLite folds the WAL into the main file when
    // the last connection closes, and before that scratch.db alone could lack rows.
    return ReadFile(scratch);
}

// The filler depends only on the position, so every run ruins the file alike: byte 4096 becomes
// 0x5a and byte 4097 becomes 0x5b. It stays between 0x40 and 0x7f, so no ruined byte is zero.
std::string RowPagesRuined(const TempDir& dir) {
    std::string bytes = RealSave(dir);
    // Keep the header page so it still looks like a database.
    for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5a ^ (i & 0x3f));
    return bytes;
}

std::string FreeListMiscounted(const TempDir& dir) {
    // In the SQLite header the free page count is a 4-byte big-endian number at offset 36, so
    // writing 5 to its last byte, 39, claims five free pages. Bytes 18 and 19 are the write and
    // read versions, where 1 means rollback journal and 2 means WAL.
    std::string bytes = RealSave(dir);
    // Every row still reads back; only a structural check notices the header claims free pages.
    bytes[36 + 3] = 5;
    // Marked as a rollback-journal file, which turning on WAL would rewrite before any check.
    bytes[18] = bytes[19] = 1;
    return bytes;
}

// WithParamInterface adds the parameter to a fixture whose base is a plain Test, so the helpers of
// SqliteStoreTest can be shared.
class SqliteCorruptTest : public SqliteStoreTest, public ::testing::WithParamInterface<Damage> {};

// rfind with position 0 is a starts-with test. Companion -wal and -shm files are skipped so that
// one damaged save counts once. Directory order is unspecified, so callers must not rely on which
// copy comes first.
std::vector<std::string> CorruptCopies(const TempDir& dir) {
    std::vector<std::string> found;
    for (auto& e : fs::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        if (name.rfind("save.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            found.push_back(e.path().string());
    }
    return found;
}

TEST_P(SqliteCorruptTest, IsMovedAsideAndAFreshSaveStarts) {
    const std::string bytes = GetParam().contents(dir_);
    WriteFile(path_, bytes);
    if (GetParam().wal) WriteFile(path_ + "-wal", *GetParam().wal);
    {
        auto store = Open();
        ASSERT_EQ(errors_.lines.size(), 1u);
        EXPECT_TRUE(errors_.Mention(path_)) << errors_.lines[0];

        auto copies = CorruptCopies(dir_);
        ASSERT_EQ(copies.size(), 1u);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print kilobytes of binary on a
        // mismatch.
        EXPECT_TRUE(ReadFile(copies[0]) == bytes)
            << "the copy must hold the damaged bytes as they were";
        if (GetParam().wal) {
            EXPECT_TRUE(ReadFile(copies[0] + "-wal") == *GetParam().wal);
        } else {
            EXPECT_FALSE(fs::exists(copies[0] + "-wal"));
        }
        EXPECT_FALSE(fs::exists(copies[0] + "-shm"))
            << "the copy gains no files it did not come with";

        // Two of the damages start from a save that held key0, so finding it here would mean that
        // old rows had leaked into the fresh save.
        EXPECT_FALSE(store->HasKey("key0"));
        EXPECT_EQ(store->GetInt("key0", -1), -1);
        store->SetInt("after", 9);
        EXPECT_TRUE(store->Commit());
    }
    // Drops the report of the first open, so the second is judged alone: the fresh file must open
    // without any error.
    errors_.lines.clear();
    auto store = Open();
    EXPECT_EQ(store->GetInt("after"), 9);
    EXPECT_TRUE(errors_.lines.empty()) << errors_.lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Damages, SqliteCorruptTest,
    ::testing::Values(Damage{"RandomBytes", [](const TempDir&) { return Garbage(8192, 1); },
                             Garbage(4096, 2)},
                      Damage{"HeaderThenGarbage",
                             [](const TempDir&) {
                                 // The 16-byte signature, with its closing NUL, plus 4080 bytes
                                 // makes 4096. A check of the signature alone would accept this
                                 // file, though the rest of its header is noise.
                                 return std::string("SQLite format 3\0", 16) + Garbage(4080, 3);
                             },
                             std::nullopt},
                      Damage{"RowPagesRuined", RowPagesRuined, std::nullopt},
                      Damage{"FreeListMiscounted", FreeListMiscounted, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, RepeatedCorruptionKeepsEveryCopy) {
    const std::string first = Garbage(3000, 10), second = Garbage(3000, 11);
    WriteFile(path_, first);
    // reset closes the store at once, so the file is no longer open when the next damage is
    // written over it. The second copy must then get a name that does not replace the first.
    Open().reset();
    WriteFile(path_, second);
    Open().reset();

    auto copies = CorruptCopies(dir_);
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::string> contents = {ReadFile(copies[0]), ReadFile(copies[1])};
    EXPECT_TRUE(contents == std::vector<std::string>({first, second}) ||
                contents == std::vector<std::string>({second, first}));
}

TEST_F(SqliteStoreTest, AnEmptyFileIsAFreshSaveNotDamage) {
    // What a crash right after the file was created leaves behind.
    WriteFile(path_, "");
    auto store = Open();
    EXPECT_TRUE(errors_.lines.empty());
    EXPECT_TRUE(CorruptCopies(dir_).empty());
    store->SetInt("x", 1);
    EXPECT_TRUE(store->Commit());
}

// Paths that cannot hold a database file at all: the game must still get a store that works.
TEST_F(SqliteStoreTest, UnusablePathsStillGiveAWorkingStore) {
    ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
    // Gives three different obstacles: save.db is itself a folder, its parent is a plain file, or
    // its parent folders do not exist.
    WriteFile(dir_ / "plainfile", "not a folder");
    for (const std::string& path :
         {path_, dir_ / "plainfile/save.db", dir_ / "missing/folder/save.db"}) {
        SCOPED_TRACE(path);
        errors_.lines.clear();
        auto store = OpenSqliteStore(path, log_);
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(errors_.Mention(path));
        store->SetInt("speed", 88);
        store->SetString("car", "van");
        EXPECT_EQ(store->GetInt("speed"), 88);
        EXPECT_EQ(store->GetString("car"), "van");
        // Here a commit succeeds with nothing on disk to write to. That differs from the disk
        // faults below, where a sound file exists and Commit keeps failing until it can be
        // written.
        EXPECT_TRUE(store->Commit());
        EXPECT_FALSE(store->Dirty());
    }
}

// ---- A file that is sound but cannot be written ----------------------------------------------

// The failures of an open that say nothing about the file: each keeps it where it is.
struct DiskFault {
    const char* name;
    int readWriteOpen;
};
void PrintTo(const DiskFault& f, std::ostream* os) {
    *os << f.name;
}

class SqliteDiskFaultTest : public SqliteStoreTest, public ::testing::WithParamInterface<DiskFault> {
protected:
    // No fault is set yet, so this leaves a sound save behind. There is no Commit; the store
    // writes both keys as it closes at the end of the function.
    void SetUp() override {
        SqliteStoreTest::SetUp();
        auto store = Open();
        store->SetInt("coine", 1234);
        store->SetString("mirrortext", "mine");
    }
    // With 0 the next Commit may already try the file again. With 3600 no retry falls due during a
    // test, which leaves closing the store as the only further attempt.
    std::unique_ptr<SaveStore> OpenFaulty(double reopenSeconds) {
        SqliteStoreOptions options;
        options.reopenSeconds = reopenSeconds;
        return OpenSqliteStore(path_, log_, options);
    }
    test_support::FaultVfs vfs_;
};

TEST_P(SqliteDiskFaultTest, TheSaveIsReadKeptAndWrittenOnceTheDiskAllows) {
    vfs_.readWriteOpen = GetParam().readWriteOpen;
    const std::string before = ReadFile(path_);
    // Only read-write opens fail here, and readOnlyOpen is left alone, so the store can still load
    // the values it cannot save.
    auto store = OpenFaulty(0);
    EXPECT_TRUE(CorruptCopies(dir_).empty()) << "a sound file is never moved aside";
    EXPECT_EQ(store->GetInt("coine"), 1234);
    EXPECT_EQ(store->GetString("mirrortext"), "mine");
    EXPECT_FALSE(store->SaveProblem().empty()) << "the player hears that progress is not saved";
    EXPECT_TRUE(errors_.Mention(path_));

    store->SetInt("coine", 1734);
    EXPECT_FALSE(store->Commit());
    EXPECT_TRUE(store->Dirty());
    EXPECT_TRUE(ReadFile(path_) == before) << "nothing is written while the disk refuses";

    vfs_.readWriteOpen = SQLITE_OK;
    EXPECT_TRUE(store->Commit()) << "saving is retried";
    EXPECT_FALSE(store->Dirty());
    EXPECT_EQ(store->SaveProblem(), "");
    store.reset();
    // Just coine was changed while the disk refused; mirrortext must come through the late write
    // untouched.
    EXPECT_EQ(RowsOnDisk(path_), (std::map<std::string, std::string>{{"coine", "i:1734"},
                                                                       {"mirrortext", "s:mine"}}));
}

TEST_P(SqliteDiskFaultTest, QuittingTriesOnceMore) {
    vfs_.readWriteOpen = GetParam().readWriteOpen;
    auto store = OpenFaulty(3600);
    store->SetInt("coine", 99);
    EXPECT_FALSE(store->Commit());
    vfs_.readWriteOpen = SQLITE_OK;
    EXPECT_FALSE(store->Commit()) << "not retried before its time";
    // The destructor must try again even though the 3600 seconds have not passed, since this is
    // the last chance to keep the 99.
    store.reset();
    EXPECT_EQ(RowsOnDisk(path_)["coine"], "i:99");
}

TEST_P(SqliteDiskFaultTest, AnUnreadableFileIsLeftAsItIs) {
    vfs_.readWriteOpen = GetParam().readWriteOpen;
    vfs_.readOnlyOpen = GetParam().readWriteOpen;
    const std::string before = ReadFile(path_);
    auto store = OpenFaulty(0);
    EXPECT_TRUE(CorruptCopies(dir_).empty());
    EXPECT_FALSE(store->SaveProblem().empty());
    EXPECT_EQ(store->GetInt("coine"), 0) << "this run starts from nothing";
    store->SetInt("coine", 5);
    vfs_.readWriteOpen = vfs_.readOnlyOpen = SQLITE_OK;
    // The result is ignored on purpose: what counts is that neither this commit nor closing the
    // store touches the file, although the disk would now allow it.
    store->Commit();
    store.reset();
    // A run that started without the save must not write its fresh start over it.
    EXPECT_TRUE(ReadFile(path_) == before);
    EXPECT_EQ(RowsOnDisk(path_)["coine"], "i:1234");
}

// These codes speak of the disk, permissions or locks and not of damaged contents, so none of them
// may lead to the file being moved aside.
INSTANTIATE_TEST_SUITE_P(Faults, SqliteDiskFaultTest,
                         ::testing::Values(DiskFault{"DiskIoError", SQLITE_IOERR},
                                           DiskFault{"DiskFull", SQLITE_FULL},
                                           DiskFault{"CannotOpen", SQLITE_CANTOPEN},
                                           DiskFault{"Permission", SQLITE_PERM},
                                           DiskFault{"Locked", SQLITE_BUSY}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, AFailingCommitTellsThePlayerUntilOneSucceeds) {
    // Declared before the store so that it outlives it. The write fault is set only after Open, so
    // the commit is what fails and not the opening.
    test_support::FaultVfs vfs;
    auto store = Open();
    vfs.write = SQLITE_FULL;
    store->SetInt("coine", 7);
    EXPECT_FALSE(store->Commit());
    EXPECT_FALSE(store->SaveProblem().empty());
    vfs.write = SQLITE_OK;
    EXPECT_TRUE(store->Commit());
    EXPECT_EQ(store->SaveProblem(), "");
}

// Another program (or a hand with a database tool) may store numbers this store never writes.
TEST_F(SqliteStoreTest, IntegersBeyond32BitsReadAsUnsetNeverWrapped) {
    // Creates the file and its kv table first, because ExecOnDisk neither creates a file nor a
    // table.
    Open().reset();
    ExecOnDisk(path_,
               "INSERT INTO kv(key, ival) VALUES ('max', 2147483647), ('min', -2147483648), "
               "('wide', 2147483648), ('wideneg', -2147483649), ('huge', 9223372036854775807), "
               "('real', 1e20), ('fraction', 3.5), ('whole', 12.0), ('blob', x'0102')");
    std::vector<std::string> warnings;
    log_.AddSink([&](LogLevel level, const std::string& text) {
        if (level == LogLevel::Warning) warnings.push_back(text);
    });
    auto store = Open();
    // Both limits of int must still be read. One step further, 2147483648 would turn into INT_MIN
    // if cut to 32 bits, so it has to read as unset. 12.0 counts as the integer 12, while 3.5 and
    // 1e20 do not.
    EXPECT_EQ(store->GetInt("max", 77), INT_MAX);
    EXPECT_EQ(store->GetInt("min", 77), INT_MIN);
    EXPECT_EQ(store->GetInt("whole", 77), 12);
    for (const char* key : {"wide", "wideneg", "huge", "real", "fraction", "blob"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store->GetInt(key, 77), 77);
        EXPECT_EQ(store->GetString(key, "fallback"), "fallback");
    }
    // One warning for each of the six unusable rows. Each key is read twice above, as int and as
    // string, and those reads must not add more.
    EXPECT_EQ(warnings.size(), 6u);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("\"huge\" holds 9223372036854775807") != std::string::npos;
    })) << ::testing::PrintToString(warnings);
    // Left in the file until the game writes the key; then the game's value counts.
    store->SetInt("wide", 1);
    ASSERT_TRUE(store->Commit());
    store.reset();
    auto rows = RowsOnDisk(path_);
    EXPECT_EQ(rows["wide"], "i:1");
    EXPECT_EQ(rows.count("huge"), 1u) << "the untouched row stays in the file";
}

// ---- The data folder --------------------------------------------------------------------------

class DataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        Save("XDG_DATA_HOME", savedXdg_);
        Save("HOME", savedHome_);
        // A wrongly honoured relative path then lands in the scratch folder, not the source tree.
        savedCwd_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        // dir_ is removed after TearDown, so the process has to leave that folder first.
        fs::current_path(savedCwd_);
        Restore("XDG_DATA_HOME", savedXdg_);
        Restore("HOME", savedHome_);
    }
    static void Save(const char* name, std::optional<std::string>& slot) {
        // A variable that was not set leaves the slot empty, which Restore turns back into unset.
        // An empty but set variable is kept apart from that.
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            setenv(name, slot->c_str(), 1);
        else
            unsetenv(name);
    }
    // "@" in a case stands for the scratch folder.
    std::string At(const std::string& s) const {
        std::string out = s;
        if (auto pos = out.find('@'); pos != std::string::npos) out.replace(pos, 1, dir_.path());
        return out;
    }

    TempDir dir_;
    std::optional<std::string> savedXdg_, savedHome_;
    fs::path savedCwd_;
};

TEST_F(DataDirTest, PicksTheFolderAndCreatesItWithParents) {
    struct Case {
        const char* override;
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    // A given folder is used as it stands, and only the XDG and HOME choices add citydrive. An
    // unset, empty or relative XDG value falls back to HOME. Each expected folder is a new one, so
    // no case can pass on a folder made by an earlier one.
    const Case cases[] = {
        {"@/given/deep/folder", "@/xdg", "@/home", "@/given/deep/folder"},
        {"", "@/xdg/nested", "@/home", "@/xdg/nested/citydrive"},
        {"", nullptr, "@/home", "@/home/.local/share/citydrive"},
        {"", "", "@/home2", "@/home2/.local/share/citydrive"},
        {"", "relative/xdg", "@/home3", "@/home3/.local/share/citydrive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(At(c.expected));
        if (c.xdg)
            setenv("XDG_DATA_HOME", At(c.xdg).c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", At(c.home).c_str(), 1);

        // Starts with text in it to prove that success clears the message.
        std::string error = "stale";
        std::string got = ResolveDataDir(At(c.override), error);
        EXPECT_EQ(got, At(c.expected));
        EXPECT_EQ(error, "");
        EXPECT_TRUE(fs::is_directory(got));
        WriteFile(got + "/probe", "x");
        EXPECT_EQ(ReadFile(got + "/probe"), "x");
    }
    // The working directory is the scratch folder, so honouring "relative/xdg" would have created
    // this folder.
    EXPECT_FALSE(fs::exists(dir_ / "relative"));
}

TEST_F(DataDirTest, AFileInTheWayIsAClearError) {
    WriteFile(dir_ / "file", "x");
    for (const std::string& override : {dir_ / "file", dir_ / "file/sub/folder"}) {
        SCOPED_TRACE(override);
        std::string error;
        EXPECT_EQ(ResolveDataDir(override, error), "");
        EXPECT_NE(error.find(dir_ / "file"), std::string::npos) << error;
    }
}

TEST_F(DataDirTest, AReadOnlyFolderIsAClearError) {
    // Root is not held back by the permission bits, so the refusal this test expects would not
    // happen.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    const std::string locked = dir_ / "locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    // The first folder exists but takes no files; the second cannot be created inside it. Both
    // errors must name the locked folder.
    for (const std::string& override : {locked, locked + "/inner"}) {
        SCOPED_TRACE(override);
        std::string error;
        EXPECT_EQ(ResolveDataDir(override, error), "");
        EXPECT_NE(error.find(locked), std::string::npos) << error;
    }
    // A caller that can run from a save it only reads gets the folder, and why it is read-only.
    std::string error, readOnly;
    EXPECT_EQ(ResolveDataDir(locked, error, &readOnly), locked);
    EXPECT_EQ(error, "");
    EXPECT_NE(readOnly.find(locked), std::string::npos);
    chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace engine
