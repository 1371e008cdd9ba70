/*
 * Carries its object across scene loads; the splash branch leaves `created` unset, so one later
 * copy persists too.
 */
#include "game/services/DonotDestroyFirebase.h"

#include "core/engine.h"

bool DonotDestroyFirebase::created = false;

void DonotDestroyFirebase::Awake() {
    if (isThisSplashScreenScene) {
        engine().DontDestroyOnLoad(&gameObject());
    } else if (!created) {
        engine().DontDestroyOnLoad(&gameObject());
        created = true;
    }
}
