#pragma once

// What the player chose for this run of the program, shared by the menu and the levels and never
// saved: the mode and the level numbers. The main menu registers them by name (`mainmenu.lvno`,
// `mainmenu.stuntlvno`, `mainmenu.modecount`).
namespace gamestate {

struct RunState {
    int lvno = 0;       // checkpoint or parking level number
    int stuntlvno = 0;  // stunt level number
    int modecount = 0;  // 0 free roam, 1 parking, 2 checkpoint
};

extern RunState run;

}  // namespace gamestate
