#pragma once

#include <string>

#include "core/components.h"

// Puts the stunt car on the shown level's start point and points the follow camera at it,
// right after the stunt manager has chosen the car and the level.
class stuntstart : public engine::Component {
public:
    // The child of a level object where its car starts.
    std::string startpointName = "StartPoint";
    engine::Ref<engine::GameObject> camera;
    void Start() override;
};
