/*
 * Moves the object along its circle by speed times frame time, and leaves it still while no target
 * is set.
 */
#include "game/garage/rotatearoundobject.h"

#include "core/engine.h"

void rotatearoundobject::Update() {
    engine::GameObject* pivot = target.get();
    if (!pivot) return;
    transform().RotateAround(pivot->transform.position(), {0, 1, 0}, speed * engine().deltaTime());
}
