/*
 * Adds a yaw step scaled by frame time: speed 90 over 0.02 s turns 1.8 degrees.
 */
#include "game/garage/rotate.h"

#include "core/engine.h"

void rotate::Update() {
    transform().Rotate({0, speed * engine().deltaTime(), 0});
}
