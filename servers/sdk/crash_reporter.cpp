/*
 * Writes a text report when the process dies of a fatal signal or an uncaught exception. Install
 * opens the crashes folder and fills fixed global buffers with the header and file-name prefix,
 * then puts the signal and terminate handlers in place; the signal path works from those buffers
 * alone. OnTerminate may write its own report first and marks it done, so the abort it ends in
 * adds no second one. Uninstall brings back the previous handlers, and one global owner pointer
 * limits the process to a single installed reporter.
 */
#include "crash_reporter.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <typeinfo>

#include "core/log.h"

namespace sdk {

namespace {

// gPrevious keeps each replaced action at the same index, so Uninstall can restore them by
// position.
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Everything the signal path needs is formatted here beforehand: it may not allocate.
char gPathPrefix[1024];
// The crashes folder, opened once without following a link; reports are created inside it.
int gDirFd = -1;
char gHeader[512];
size_t gHeaderLength = 0;
struct sigaction gPrevious[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;
stack_t gPreviousAltStack;
alignas(16) char gAltStack[64 * 1024];

// Null means free. Install claims it atomically, and its later failure paths give it back.
std::atomic<const CrashReporter*> gOwner{nullptr};
std::atomic<bool> gFatalExceptions{false};
// Set once a report is written, so the abort that follows an exception report adds none.
volatile sig_atomic_t gReported = 0;
volatile sig_atomic_t gInHandler = 0;

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGBUS:
            return "SIGBUS";
    }
    return "signal";
}

// Async-signal-safe building blocks: plain copies into fixed buffers.
size_t Append(char* out, size_t at, size_t cap, const char* text) {
    while (*text && at + 1 < cap) out[at++] = *text++;
    // Text that does not fit is cut, leaving room for the terminator: a cap of 8 keeps 7
    // characters. The returned end is where the next Append continues; at must be below cap on
    // entry.
    out[at] = '\0';
    return at;
}

// Formats by hand because snprintf is not async-signal-safe. Digits come out last first, so 407 is
// stored as 7, 0, 4 and copied out backwards.
size_t AppendNumber(char* out, size_t at, size_t cap, long value) {
    char digits[24];
    size_t n = 0;
    bool negative = value < 0;
    // Negated as unsigned, since the lowest long has no positive counterpart.
    unsigned long v =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // The body runs once even for zero, which gives "0".
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < sizeof(digits));
    if (negative && at + 1 < cap) out[at++] = '-';
    while (n && at + 1 < cap) out[at++] = digits[--n];
    out[at] = '\0';
    return at;
}

void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        // write may take only part of the data, so the loop goes on with the rest; a failure ends
        // it and leaves the report short.
        ssize_t n = write(fd, data, length);
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// DIR/crashes/crash-SESSION-PID-KIND.txt; the pid keeps forked children apart.
int OpenReport(const char* kind) {
    char path[sizeof(gPathPrefix) + 64];
    // The name is relative, and openat resolves it inside gDirFd. Session "run1", pid 42 and
    // SIGSEGV give "crash-run1-42-SIGSEGV.txt".
    size_t at = Append(path, 0, sizeof(path), gPathPrefix);
    at = AppendNumber(path, at, sizeof(path), static_cast<long>(getpid()));
    at = Append(path, at, sizeof(path), "-");
    at = Append(path, at, sizeof(path), kind);
    Append(path, at, sizeof(path), ".txt");
    // O_TRUNC replaces a report left under the same name by an earlier process with this pid;
    // O_NOFOLLOW refuses a link there.
    return openat(gDirFd, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void WriteCommonLines(int fd) {
    char line[96];
    size_t at = Append(line, 0, sizeof(line), "pid: ");
    at = AppendNumber(line, at, sizeof(line), static_cast<long>(getpid()));
    at = Append(line, at, sizeof(line), "\ntime: ");
    at = AppendNumber(line, at, sizeof(line), static_cast<long>(time(nullptr)));
    at = Append(line, at, sizeof(line), "\n");
    WriteAll(fd, line, at);
    WriteAll(fd, gHeader, gHeaderLength);
}

extern "C" void OnFatalSignal(int sig, siginfo_t*, void*) {
    // A fault inside the handler itself ends the process at once.
    if (gInHandler) _exit(128 + sig);
    // Set before any other work, so that a fault in the lines below reaches the exit above instead
    // of looping.
    gInHandler = 1;
    if (!gReported) {
        int fd = OpenReport(SignalName(sig));
        if (fd >= 0) {
            char text[128];
            size_t at = Append(text, 0, sizeof(text), "kind: fatal_signal\nsignal: ");
            at = Append(text, at, sizeof(text), SignalName(sig));
            at = Append(text, at, sizeof(text), "\nsignal_number: ");
            at = AppendNumber(text, at, sizeof(text), sig);
            at = Append(text, at, sizeof(text), "\n");
            WriteAll(fd, text, at);
            WriteCommonLines(fd);
            close(fd);
        }
        gReported = 1;
    }
    // Die of the same signal, so the parent and the shell see what happened.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A signal is blocked while its own handler runs. Without unblocking it, raise would leave it
    // pending and the process would end by _exit, hiding the signal from the parent.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
    // Reached only if raise returns. The code follows the shell convention: signal 11 gives 139.
    _exit(128 + sig);
}

std::string Demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : name;
    // The demangled name is allocated with malloc and belongs to the caller; freeing null is
    // harmless when demangling failed.
    std::free(readable);
    return out;
}

// One line per field: a message's own line breaks must not forge fields of the report.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// Runs as an ordinary function, not in a signal handler, so strings and allocation are allowed.
// With gFatalExceptions off it writes nothing, and the final abort is reported by OnFatalSignal as
// SIGABRT.
void OnTerminate() {
    if (gFatalExceptions && !gReported) {
        std::string type = "none";
        std::string message = "std::terminate was called without an active exception";
        if (std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing is how the type and message of a captured exception_ptr are reached.
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                type = Demangle(typeid(e).name());
                message = e.what();
            } catch (...) {
                type = "unknown";
                message = "an exception not derived from std::exception";
            }
        }
        int fd = OpenReport("exception");
        if (fd >= 0) {
            std::string text = "kind: fatal_exception\nexception_type: " + OneLine(type) +
                               "\nmessage: " + OneLine(message) + "\n";
            WriteAll(fd, text.data(), text.size());
            WriteCommonLines(fd);
            close(fd);
        }
        gReported = 1;
    }
    // The earlier handler gets its turn, unless it is this function, which would recurse without
    // end. If it returns, abort still ends the process.
    if (gPreviousTerminate && gPreviousTerminate != OnTerminate) gPreviousTerminate();
    std::abort();
}

// Keeps file names to plain characters whatever the session text holds.
std::string FileSafe(const std::string& text) {
    std::string out;
    // The cast matters because isalnum is undefined for negative char values. "a b/c" becomes
    // "a_b_c".
    for (char c : text)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.substr(0, 64);
}

}  // namespace

CrashReporter::~CrashReporter() {
    Uninstall();
}

namespace {
// The browser has no signal stacks (a WebAssembly trap is a JavaScript exception there).
void SwapAltStack(const stack_t* next, stack_t* previous) {
#if defined(__EMSCRIPTEN__)
    (void)next;
    (void)previous;
#else
    sigaltstack(next, previous);
#endif
}
}  // namespace

bool CrashReporter::Install(const std::string& dataDir, engine::Log& log,
                            const std::string& session, const std::string& version) {
    // A repeated call keeps the first folder, session and version; the new arguments are ignored.
    if (installed_) return true;
    if (dataDir.empty()) {
        log.Error("crash reporter: no data folder; crashes will not be reported");
        return false;
    }
    const CrashReporter* expected = nullptr;
    if (!gOwner.compare_exchange_strong(expected, this)) {
        log.Error("crash reporter: another reporter is already installed in this process");
        return false;
    }
    std::string dir = dataDir + "/crashes";
    // The player's alone (0700), and never reached through a link someone put in its place.
    bool made = true;
    // Creates each level in turn: "/a/b/crashes" makes "/a", "/a/b", then the whole path.
    // Searching from index 1 skips a leading slash, and a level that already exists is accepted.
    for (size_t pos = dir.find('/', 1); made; pos = dir.find('/', pos + 1)) {
        const std::string part = dir.substr(0, pos);
        made = mkdir(part.c_str(), 0700) == 0 || errno == EEXIST;
        // The last pass has npos and used the whole path. Without this break, npos + 1 would wrap
        // to 0 and start the walk again.
        if (pos == std::string::npos) break;
    }
    if (!made) {
        log.Error("crash reporter: cannot create " + dir + ": " + std::strerror(errno) +
                  "; crashes will not be reported");
        gOwner = nullptr;
        return false;
    }
    // mkdir also reports EEXIST for a plain file or a link; O_DIRECTORY and O_NOFOLLOW turn those
    // away here.
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        log.Error("crash reporter: " + dir + " is not a folder of its own (" + std::strerror(errno) +
                  "); crashes will not be reported");
        gOwner = nullptr;
        return false;
    }
    // Uninstall leaves the descriptor open, so a later Install closes the old one here.
    if (gDirFd >= 0) close(gDirFd);
    gDirFd = dirFd;
    std::string prefix = "crash-" + (session.empty() ? "" : FileSafe(session) + "-");
    std::string header = "session: " + OneLine(session) + "\nversion: " + OneLine(version) + "\n";
    // Tested first because snprintf would cut the text silently. The terminator needs a place: a
    // header of 511 characters fits, one of 512 does not.
    if (prefix.size() >= sizeof(gPathPrefix) || header.size() >= sizeof(gHeader)) {
        log.Error("crash reporter: the path " + dir + " is too long; crashes will not be reported");
        gOwner = nullptr;
        return false;
    }
    std::snprintf(gPathPrefix, sizeof(gPathPrefix), "%s", prefix.c_str());
    std::snprintf(gHeader, sizeof(gHeader), "%s", header.c_str());
    gHeaderLength = header.size();
    gReported = 0;
    gInHandler = 0;

    // A stack of its own, so a stack overflow can still be reported.
    stack_t alt;
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof(gAltStack);
    alt.ss_flags = 0;
    // sigaltstack applies to the calling thread only, so this stack serves the thread that calls
    // Install.
    SwapAltStack(&alt, &gPreviousAltStack);

    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnFatalSignal;
    // SA_ONSTACK makes the handler use the alternate stack, and SA_SIGINFO selects sa_sigaction.
    // The handlers go in last, once the buffers they read are filled.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
    gPreviousTerminate = std::set_terminate(OnTerminate);

    crashDir_ = dir;
    installed_ = true;
    return true;
}

void CrashReporter::Uninstall() {
    if (!installed_) return;
    std::set_terminate(gPreviousTerminate);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    // Done after the signal actions are restored, so OnFatalSignal is no longer installed when its
    // stack is withdrawn. crashDir_ is kept, so Reports still works afterwards.
    SwapAltStack(&gPreviousAltStack, nullptr);
    installed_ = false;
    gFatalExceptions = false;
    gOwner = nullptr;
}

void CrashReporter::SetReportUncaughtExceptionsAsFatal(bool on) {
    // The flag is global and can be set before Install, but Uninstall clears it.
    gFatalExceptions = on;
}

bool CrashReporter::reportUncaughtExceptionsAsFatal() const {
    return gFatalExceptions;
}

std::vector<std::string> CrashReporter::Reports() const {
    std::vector<std::string> out;
    // Empty until an Install has succeeded.
    if (crashDir_.empty()) return out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(crashDir_, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) out.push_back(it->path().string());
    // Directory iteration has no defined order, so the names are sorted.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace sdk
