#pragma once

// The remote configuration's placement switches; true withdraws a placement. The remote
// configuration keeps what it fetched and hands the set to the advertising manager, which
// consults its own; both register the same field names from `kPlacementSwitches`.
struct PlacementSwitches {
    bool stopappopenad = false;
    bool stopmainmenurightbanner = false;
    bool stopmainmenuleftbanner = false;
    bool stopgameplayrightbanner = false;
    bool stopgameplayleftbanner = false;
    bool stopmainmenuinterad = false;
    bool stopgameplayinterad = false;
    bool stopmainmenusmartbanner = false;
    bool stopgameplaysmartbanner = false;
    bool stopbottomleftbanner = false;
};

// Each switch: its registered field name and its remote key, in the order the fields are
// registered.
struct PlacementSwitchName {
    const char* field;
    const char* key;
    bool PlacementSwitches::*member;
};

inline constexpr PlacementSwitchName kPlacementSwitches[] = {
    {"stopappopenad", "appopenad", &PlacementSwitches::stopappopenad},
    {"stopmainmenurightbanner", "mainmenurightbanner", &PlacementSwitches::stopmainmenurightbanner},
    {"stopmainmenuleftbanner", "mainmenuleftbanner", &PlacementSwitches::stopmainmenuleftbanner},
    {"stopgameplayrightbanner", "gameplayrightbanner", &PlacementSwitches::stopgameplayrightbanner},
    {"stopgameplayleftbanner", "gameplayleftbanner", &PlacementSwitches::stopgameplayleftbanner},
    {"stopmainmenuinterad", "mainmenuinterad", &PlacementSwitches::stopmainmenuinterad},
    {"stopgameplayinterad", "gameplayinterad", &PlacementSwitches::stopgameplayinterad},
    {"stopmainmenusmartbanner", "mainmenusmartbanner", &PlacementSwitches::stopmainmenusmartbanner},
    {"stopgameplaysmartbanner", "gameplaysmartbanner", &PlacementSwitches::stopgameplaysmartbanner},
    {"stopbottomleftbanner", "bottomleftbanner", &PlacementSwitches::stopbottomleftbanner},
};
