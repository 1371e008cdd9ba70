/*
 * The stored flag is inverted: nonzero means no buzz. Show rereads the preference, so the label
 * follows what was saved.
 */
#include "game/frontend/vibration_setting.h"

#include "game/gamestate/prefs.h"

void vibrationsetting::Show() {
    if (label) label->text = prefs::Get(engine(), keys::novibration) ? "BUZZ OFF" : "BUZZ ON";
}

void vibrationsetting::Start() { Show(); }

void vibrationsetting::toggle() {
    prefs::Set(engine(), keys::novibration, prefs::Get(engine(), keys::novibration) ? 0 : 1);
    Show();
}
