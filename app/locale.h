#pragma once

#include <string>
#include <vector>

namespace app {

// The languages the system asks for, most wanted first: on the desktop LANGUAGE's list, then
// LC_ALL, LC_MESSAGES and LANG; in the browser, the browser's own language.
std::vector<std::string> SystemLocales();

}  // namespace app
