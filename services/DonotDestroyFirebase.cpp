/*
 * Persists its object at Awake; the splash branch leaves `created` false, so one later non-splash
 * copy persists too.
 */
#include "services/DonotDestroyFirebase.h"

#include "platform/engine/engine.h"

bool DonotDestroyFirebase::created = false;

void DonotDestroyFirebase::Awake() {
    if (isThisSplashScreenScene) {
        engine().DontDestroyOnLoad(&gameObject());
    } else if (!created) {
        engine().DontDestroyOnLoad(&gameObject());
        created = true;
    }
}
