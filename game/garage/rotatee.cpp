/*
 * Scales the three turning rates by frame time, so the speed does not depend on the frame rate.
 */
#include "game/garage/rotatee.h"

#include "core/engine.h"

void rotatee::LateUpdate() {
    transform().Rotate(axis * engine().deltaTime());
}
