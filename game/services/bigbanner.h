#pragma once

#include "core/object.h"

// Keeps the bottom-left medium rectangle on screen for as long as its object is visible.
class bigbanner : public engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
};
