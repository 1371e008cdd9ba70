/*
 * Places the player on the start point found under the active level, then aims the camera. A level
 * must already be active when Start runs; otherwise the player stays put and a warning is logged.
 */
#include "game/gameplay/stunt_start.h"

#include "game/gameplay/level_controller.h"
#include "core/engine.h"
#include "world/vehicle/follow_camera.h"

void stuntstart::Start() {
    LevelController* m = LevelController::Of(engine());
    if (!m || !m->player) return;
    engine::GameObject* level = nullptr;
    for (auto& l : m->levels)
        if (l && l->activeSelf()) level = l.get();
    engine::GameObject* point = level ? level->FindChild(startpointName) : nullptr;
    if (point) {
        m->player->transform.SetPosition(point->transform.position());
        m->player->transform.SetRotation(point->transform.rotation());
    } else {
        engine().log().Warning("stuntstart: the stunt level has no " + startpointName);
    }
    if (camera)
        if (auto* follow = camera->GetComponent<vehicle::FollowCamera>()) {
            // The player has already moved, and the target is set before Snap.
            follow->target = m->player;
            follow->Snap();
        }
}
