/*
 * Scales all three turning rates by the frame time in one multiplication.
 */
#include "garage/rotatee.h"

#include "platform/engine/engine.h"

void rotatee::LateUpdate() {
    transform().Rotate(axis * engine().deltaTime());
}
