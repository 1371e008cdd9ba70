#pragma once

#include "core/components.h"

// The phone's buzz on crashes and wins, on the settings screen: `toggle` turns it off or on and
// saves the choice (on for a fresh installation); the label says which it is.
class vibrationsetting : public engine::Component {
public:
    engine::Ref<engine::Text> label;
    void Start() override;
    void toggle();

private:
    void Show();
};
