#pragma once

#include "core/object.h"

// Logs the app-open event when its object starts, and checks the analytics service once more.
class firebase : public engine::Component {
public:
    void Start() override;
};
