/*
 * Scales the turn by frame time, so a speed of 90 makes a quarter turn per second at any frame
 * rate.
 */
#include "garage/rotate.h"

#include "platform/engine/engine.h"

void rotate::Update() {
    transform().Rotate({0, speed * engine().deltaTime(), 0});
}
