/*
 * Passes each frame's input to the character controller and the view, choosing the control scheme
 * on the way.
 */
#include "world/character/first_person_input.h"

#include "world/character/character_controller.h"
#include "core/engine.h"

namespace character {

void FirstPersonInput::Update() {
    const engine::InputState& in = engine().input();
    if (autoSchemeSwitching) {
        if (in.pointerHeld)
            scheme = Touch;
        else if (in.walkForward != 0 || in.walkStrafe != 0 || in.lookYaw != 0 || in.lookPitch != 0)
            scheme = KeyboardMouse;
    }
    if (auto* controller = gameObject().GetComponent<CharacterController>()) {
        // Turning comes first, so the walk already follows this frame's heading.
        controller->Turn(in.lookYaw);
        controller->Walk(in.walkForward, in.walkStrafe);
    }
    if (engine::GameObject* v = view.get()) {
        // The pitch accumulates here and overwrites the view's local rotation, so other changes to
        // that rotation are lost.
        pitch_ = engine::Clamp(pitch_ - in.lookPitch, -maxPitch, maxPitch);
        v->transform.localRotation = engine::Quat::Euler(pitch_, 0, 0);
    }
}

}  // namespace character
