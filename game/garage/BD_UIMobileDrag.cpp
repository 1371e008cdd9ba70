/*
 * Looks up the showroom camera in Awake and passes drags on to it; without a camera they do
 * nothing.
 */
#include "game/garage/BD_UIMobileDrag.h"

#include "game/garage/BD_ShowroomCamera.h"
#include "core/engine.h"

void BD_UIMobileDrag::Awake() {
    camera_ = engine().FindFirst<BD_ShowroomCamera>(true);
}

void BD_UIMobileDrag::OnDrag(const engine::PointerData& data) {
    if (BD_ShowroomCamera* camera = camera_.get()) camera->OnDrag(data);
}
