#pragma once

#include <string>

namespace render {

// Only clean http and https addresses reach xdg-open, and never through a shell.
bool OpenUrlOnDesktop(const std::string& url, std::string& error);

// Collects openers that have exited, so none lingers as a zombie; never waits.
void ReapUrlOpeners();

}  // namespace render
