#include "world/character/register.h"

#include "world/character/character_controller.h"
#include "world/character/first_person_input.h"
#include "world/character/footsteps.h"
#include "world/character/touch_walk.h"

namespace character {

void register_types(engine::Registry& r) {
    using C = CharacterController;
    // The capsule's fields are listed here rather than inherited, so this does not depend on the
    // order in which the folders register.
    r.type<C>("CharacterController")
        .field<bool>("isTrigger", &C::isTrigger)
        .field<engine::Vec3>("center", &C::center)
        .field<float>("radius", &C::radius)
        .field<float>("height", &C::height)
        .field("walkSpeed", &C::walkSpeed)
        .field("turnSpeed", &C::turnSpeed)
        .field("gravity", &C::gravity)
        .field("stepOffset", &C::stepOffset)
        .field("slopeLimit", &C::slopeLimit);
    r.type<FirstPersonInput>("FirstPersonInput")
        .field("autoSchemeSwitching", &FirstPersonInput::autoSchemeSwitching)
        .field("scheme", &FirstPersonInput::scheme)
        .field("view", &FirstPersonInput::view)
        .field("maxPitch", &FirstPersonInput::maxPitch);
    r.type<Footsteps>("Footsteps").field("source", &Footsteps::source).field("stride", &Footsteps::stride);
    register_touch_walk(r);
}

}  // namespace character
