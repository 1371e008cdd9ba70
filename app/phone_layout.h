#pragma once

#include <string>

#include "core/engine.h"

namespace app {

// The phone's own placements of the UI (scenes/phone_layout.json), put on the widgets of each
// scene as it loads; the renderer uses them in a phone-sized window. The file maps a scene's name
// to object paths, each with any of "anchor", "offset", "size" ([x, y]), "fontSize" and, for a
// text, the "text" a phone shows instead:
//   {"mainmenu": {"/Canvas/MainMenuPanel/Play": {"offset": [0, -110], "size": [360, 110]}}}
// A file that is missing changes nothing; one that cannot be used, or a path no object has, is
// reported on the log and the scene keeps its own placement there.
void InstallPhoneLayout(engine::Engine& e, const std::string& path);

}  // namespace app
