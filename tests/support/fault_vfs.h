#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

namespace test_support {

// Puts itself in front of SQLite's default file layer while it lives and makes chosen operations
// fail the way a full disk, a read-only folder or a locked file does; everything else passes
// through to the real files.
class FaultVfs {
public:
    // What a read-write open of a database file answers (SQLITE_OK: open as usual).
    int readWriteOpen = SQLITE_OK;
    // What a read-only open answers (SQLITE_OK: open as usual).
    int readOnlyOpen = SQLITE_OK;
    // What every write to an open file answers.
    int write = SQLITE_OK;
    // Runs before every write goes through (a slow disk); set it before any file opens.
    std::function<void()> beforeWrite;
    // How often SQLite slept waiting for a lock (its busy handler sleeps through the file layer).
    std::atomic<int> sleeps{0};

    FaultVfs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "citydrive-fault";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &FaultVfs::Open;
        vfs_.xSleep = [](sqlite3_vfs* vfs, int us) {
            auto* self = static_cast<FaultVfs*>(vfs->pAppData);
            ++self->sleeps;
            return self->real_->xSleep(self->real_, us);
        };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~FaultVfs() { sqlite3_vfs_unregister(&vfs_); }
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

private:
    // The base must stay the first member, because SQLite passes a sqlite3_file pointer that Of
    // and Real cast back to File. The real pointer leads into the same allocation and is not freed
    // separately.
    struct File {
        sqlite3_file base;
        FaultVfs* owner;
        sqlite3_file* real;
    };

    static FaultVfs& Of(sqlite3_file* f) { return *reinterpret_cast<File*>(f)->owner; }
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<FaultVfs*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        std::memset(f, 0, sizeof(File));
        const int refuse = (flags & SQLITE_OPEN_READWRITE) ? self->readWriteOpen : self->readOnlyOpen;
        if (refuse != SQLITE_OK) return refuse;
        f->owner = self;
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        int rc = self->real_->xOpen(self->real_, name, f->real, flags, outFlags);
        if (rc != SQLITE_OK || !f->real->pMethods) {
            f->real = nullptr;
            return rc;
        }
        self->methods_ = *f->real->pMethods;
        self->methods_.xClose = [](sqlite3_file* x) { return Real(x)->pMethods->xClose(Real(x)); };
        self->methods_.xRead = [](sqlite3_file* x, void* b, int n, sqlite3_int64 o) {
            return Real(x)->pMethods->xRead(Real(x), b, n, o);
        };
        self->methods_.xWrite = [](sqlite3_file* x, const void* b, int n, sqlite3_int64 o) {
            if (Of(x).write != SQLITE_OK) return Of(x).write;
            if (Of(x).beforeWrite) Of(x).beforeWrite();
            return Real(x)->pMethods->xWrite(Real(x), b, n, o);
        };
        self->methods_.xTruncate = [](sqlite3_file* x, sqlite3_int64 n) {
            if (Of(x).write != SQLITE_OK) return Of(x).write;
            return Real(x)->pMethods->xTruncate(Real(x), n);
        };
        self->methods_.xSync = [](sqlite3_file* x, int fl) { return Real(x)->pMethods->xSync(Real(x), fl); };
        self->methods_.xFileSize = [](sqlite3_file* x, sqlite3_int64* n) {
            return Real(x)->pMethods->xFileSize(Real(x), n);
        };
        self->methods_.xLock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xLock(Real(x), l); };
        self->methods_.xUnlock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xUnlock(Real(x), l); };
        self->methods_.xCheckReservedLock = [](sqlite3_file* x, int* r) {
            return Real(x)->pMethods->xCheckReservedLock(Real(x), r);
        };
        self->methods_.xFileControl = [](sqlite3_file* x, int op, void* a) {
            return Real(x)->pMethods->xFileControl(Real(x), op, a);
        };
        self->methods_.xSectorSize = [](sqlite3_file* x) { return Real(x)->pMethods->xSectorSize(Real(x)); };
        self->methods_.xDeviceCharacteristics = [](sqlite3_file* x) {
            return Real(x)->pMethods->xDeviceCharacteristics(Real(x));
        };
        self->methods_.xShmMap = [](sqlite3_file* x, int p, int s, int e, void volatile** out) {
            return Real(x)->pMethods->xShmMap(Real(x), p, s, e, out);
        };
        self->methods_.xShmLock = [](sqlite3_file* x, int o, int n, int fl) {
            return Real(x)->pMethods->xShmLock(Real(x), o, n, fl);
        };
        self->methods_.xShmBarrier = [](sqlite3_file* x) { Real(x)->pMethods->xShmBarrier(Real(x)); };
        self->methods_.xShmUnmap = [](sqlite3_file* x, int d) { return Real(x)->pMethods->xShmUnmap(Real(x), d); };
        self->methods_.xFetch = [](sqlite3_file* x, sqlite3_int64 o, int n, void** p) {
            return Real(x)->pMethods->xFetch(Real(x), o, n, p);
        };
        self->methods_.xUnfetch = [](sqlite3_file* x, sqlite3_int64 o, void* p) {
            return Real(x)->pMethods->xUnfetch(Real(x), o, p);
        };
        // Only what the real layer offers: an older version of its methods lacks the later ones.
        if (f->real->pMethods->iVersion < 3) self->methods_.xFetch = nullptr, self->methods_.xUnfetch = nullptr;
        if (f->real->pMethods->iVersion < 2) {
            self->methods_.xShmMap = nullptr;
            self->methods_.xShmLock = nullptr;
            self->methods_.xShmBarrier = nullptr;
            self->methods_.xShmUnmap = nullptr;
        }
        f->base.pMethods = &self->methods_;
        return SQLITE_OK;
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
};

}  // namespace test_support
