#include "world/character/footsteps.h"

#include <cmath>

#include "world/character/character_controller.h"
#include "core/engine.h"

namespace character {

void Footsteps::OnEnable() {
    // Carried in a car and set down again is no walk.
    known_ = false;
    walked_ = 0;
}

void Footsteps::Update() {
    if (engine().deltaTime() <= 0) return;
    engine::Vec3 at = transform().position();
    if (!known_) {
        last_ = at;
        known_ = true;
        return;
    }
    float dx = at.x - last_.x, dz = at.z - last_.z;
    last_ = at;
    auto* walker = gameObject().GetComponent<CharacterController>();
    float step = std::sqrt(dx * dx + dz * dz);
    // Only walking is heard: not a push from something the walker stands against, nor a jump
    // of the placement (a teleport), nor a fall.
    const engine::InputState& in = engine().input();
    bool walking = in.walkForward != 0 || in.walkStrafe != 0;
    if (!walking || (walker && !walker->isGrounded()) || step > 2.0f) return;
    walked_ += step;
    if (walked_ < stride || stride <= 0) return;
    walked_ = 0;
    if (source) source->Play();
}

}  // namespace character
