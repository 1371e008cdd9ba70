/*
 * Hands a web address to the user's browser: through window.open under Emscripten, elsewhere by
 * starting xdg-open as a child process. Both builds check the address first and put the reason for
 * a refusal in `error`. On the desktop the ids of started processes stay in one list, which each
 * new opening prunes before adding its own.
 */
#include "url.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace render {

namespace {

bool CleanWebAddress(const std::string& url, std::string& error) {
    std::string lower;
    for (char ch : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool schemeOk = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    bool clean = std::none_of(url.begin(), url.end(), [](char ch) {
        return std::iscntrl(static_cast<unsigned char>(ch)) || ch == ' ';
    });
    if (!schemeOk || !clean) {
        error = "refused \"" + url + "\": only http and https addresses are opened";
        return false;
    }
    return true;
}

}  // namespace

#if defined(__EMSCRIPTEN__)

// In the browser a link opens in a new tab, with no hold on this page.
bool OpenUrlOnDesktop(const std::string& url, std::string& error) {
    if (!CleanWebAddress(url, error)) return false;
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
    return true;
}

void ReapUrlOpeners() {}

#else

namespace {
std::vector<pid_t>& Children() {
    static std::vector<pid_t> children;
    return children;
}
}  // namespace

bool OpenUrlOnDesktop(const std::string& url, std::string& error) {
    if (!CleanWebAddress(url, error)) return false;
    ReapUrlOpeners();
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // Returns the error number itself rather than setting errno; 0 means the process started, not
    // that a page opened.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = "cannot start xdg-open: " + std::string(std::strerror(rc));
        return false;
    }
    Children().push_back(pid);
    return true;
}

void ReapUrlOpeners() {
    auto& children = Children();
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](pid_t pid) {
                                      int status = 0;
                                      pid_t r = waitpid(pid, &status, WNOHANG);
                                      // A child still running gives 0 and stays listed; ECHILD
                                      // means it was already collected elsewhere, so its id would
                                      // otherwise never leave.
                                      return r == pid || (r < 0 && errno == ECHILD);
                                  }),
                   children.end());
}

#endif

}  // namespace render
