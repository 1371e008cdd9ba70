#pragma once

#include "core/object.h"

// Placed in a scene: when the scene starts, re-opens the update panel if the prompt is due.
class GameUpdateChecker : public engine::Component {
public:
    void Start() override;
};
