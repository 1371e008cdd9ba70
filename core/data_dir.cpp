#include "store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

// Where the game keeps its data, and the lock that gives one running game each folder.
namespace engine {

namespace {

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// mkdir -p; the folders it makes are the player's alone (0700). Fills `error` naming the folder
// that failed.
bool MakeDirs(const std::string& path, std::string& error) {
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        std::string part = path.substr(0, pos);
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0700) != 0 &&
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

std::unique_ptr<DataDirLock> DataDirLock::Acquire(const std::string& dir, std::string& error,
                                                  bool* inUse) {
    if (inUse) *inUse = false;
#ifdef __EMSCRIPTEN__
    // One page's files are its own; a second tab is the page's to notice.
    (void)dir;
    (void)error;
    return std::unique_ptr<DataDirLock>(new DataDirLock(-1));
#endif
    const std::string path = dir + "/citydrive.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        char pid[32] = {};
        const ssize_t n = pread(fd, pid, sizeof pid - 1, 0);
        std::string holder = n > 0 ? std::string(pid, static_cast<size_t>(n)) : "";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        close(fd);
        if (inUse) *inUse = why == EWOULDBLOCK;
        if (why == EWOULDBLOCK)
            error = "the data folder " + dir + " is in use by another running copy of the game" +
                    (holder.empty() ? "" : " (process " + holder + ")") +
                    "; close that one first, or give this one another --data-dir";
        else
            error = "cannot lock " + path + ": " + std::strerror(why);
        return nullptr;
    }
    // Who holds it, for the message a second copy prints.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // Only the message would lack the number; the lock holds.
    }
    return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace engine
