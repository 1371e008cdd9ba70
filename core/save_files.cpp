#include "save_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

namespace engine::savefiles {

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool ReadAt(int fd, void* out, size_t size, off_t at) {
    return pread(fd, out, size, at) == static_cast<ssize_t>(size);
}

}  // namespace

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

Companions::Companions(const std::string& path) {
    for (size_t i = 0; i < std::size(kCompanionSuffixes); ++i)
        present[i] = Exists(path + kCompanionSuffixes[i]);
}

std::string TimeStamp() {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// Renames `path` and the companions it came with to a "<path>.corrupt-<time>" name no earlier
// file holds; companions only this run's failed open created are just removed.
bool MoveAside(const std::string& path, const Companions& found, std::string& dest,
               std::string& error) {
    const std::string base = path + ".corrupt-" + TimeStamp();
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

// What stands at `path` when it is there but is not a plain file ("" when it is one or is absent).
std::string NotPlain(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

// True when `path`-wal was written for another database than the one at `path`: its first frame,
// the stamp the store writes there (see Restamp), names another file's stamp. A -wal that cannot
// be read this way (no stamp, an older save, torn) is left to SQLite's own checks.
bool StaleWal(const std::string& path) {
    const int wal = open((path + "-wal").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (wal < 0) return false;
    unsigned char header[32], frame[24], page[100];
    bool stale = false;
    if (ReadAt(wal, header, sizeof header, 0) && ReadAt(wal, frame, sizeof frame, 32)) {
        const std::uint32_t magic = BigEndian32(header);
        const std::uint32_t pageSize = BigEndian32(header + 8);
        const bool framed = (magic == 0x377f0682 || magic == 0x377f0683) && pageSize >= 512 &&
                            std::memcmp(frame + 8, header + 16, 8) == 0;
        if (framed && BigEndian32(frame) == 1 && ReadAt(wal, page, sizeof page, 32 + 24) &&
            std::memcmp(page, "SQLite format 3", 16) == 0) {
            const std::uint32_t walStamp = BigEndian32(page + 60);
            const int db = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            unsigned char dbHeader[100];
            if (db >= 0) {
                // An empty file is a fresh start the -wal may well belong to.
                if (ReadAt(db, dbHeader, sizeof dbHeader, 0) &&
                    std::memcmp(dbHeader, "SQLite format 3", 16) == 0)
                    stale = walStamp != 0 && BigEndian32(dbHeader + 60) != walStamp;
                close(db);
            }
        }
    }
    close(wal);
    return stale;
}

}  // namespace engine::savefiles
