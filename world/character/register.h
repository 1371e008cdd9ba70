#pragma once

#include "core/registry.h"

namespace character {

// Registers "CharacterController" (walkSpeed, turnSpeed, gravity, stepOffset, slopeLimit and the
// capsule's radius, height, center, isTrigger) and "FirstPersonInput" (autoSchemeSwitching,
// scheme, view, maxPitch).
void register_types(engine::Registry& registry);

}  // namespace character
