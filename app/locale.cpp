#include "app/locale.h"

#include <cstdlib>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace app {

#if defined(__EMSCRIPTEN__)
namespace {
// navigator.language ("pt-BR"), and under node (the headless build) its environment's LANG;
// written into the caller's buffer, so no memory changes hands.
EM_JS(int, citydrive_browser_language, (char* out, int size), {
    var lang = "";
    if (typeof navigator !== "undefined" && navigator.language)
        lang = navigator.language;
    else if (typeof process !== "undefined" && process.env)
        lang = process.env.LC_ALL || process.env.LANG || "";
    if (!lang) return 0;
    stringToUTF8(lang, out, size);
    return 1;
});
}  // namespace

std::vector<std::string> SystemLocales() {
    char text[64] = {};
    if (!citydrive_browser_language(text, sizeof text)) return {};
    return {std::string(text)};
}
#else
std::vector<std::string> SystemLocales() {
    std::vector<std::string> out;
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    // GNU's LANGUAGE is a list ("de:en"), read only when a locale is set at all.
    std::string all = env("LC_ALL"), messages = env("LC_MESSAGES"), lang = env("LANG");
    std::string chosen = !all.empty() ? all : !messages.empty() ? messages : lang;
    if (!chosen.empty() && chosen != "C" && chosen != "POSIX") {
        std::string list = env("LANGUAGE");
        for (size_t start = 0; start < list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) out.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    out.push_back(chosen);
    return out;
}
#endif

}  // namespace app
