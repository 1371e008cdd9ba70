/*
 * Start only schedules load; the scene change happens in that delayed call.
 */
#include "game/frontend/splash.h"

#include "core/engine.h"

void splash::Start() { Invoke(&splash::load, 5.0f); }

void splash::load() { engine().LoadScene("mainmenu"); }
