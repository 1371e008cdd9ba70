// A program with no window to open (the browser build's headless flavour, run under node):
// main() runs its scenarios headless.
#include "app/window_host.h"

namespace app {

int RunWindowed(const GameOptions&, const WindowRunOptions&, std::ostream&) { return kNoWindow; }

}  // namespace app
