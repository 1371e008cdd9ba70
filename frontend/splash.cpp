/*
 * Delays the switch to the menu by invoking load by name.
 */
#include "frontend/splash.h"

#include "platform/engine/engine.h"

void splash::Start() { Invoke("load", 5.0f); }

void splash::load() { engine().LoadScene("mainmenu"); }
