#pragma once

#include "core/components.h"

// Shows a garage object exactly while its own object is shown.
class garageenable : public engine::Component {
public:
    engine::Ref<engine::GameObject> garage;
    void OnEnable() override;
    void OnDisable() override;
};
