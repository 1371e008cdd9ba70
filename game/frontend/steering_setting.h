#pragma once

#include "core/components.h"

// The tilt steering's sensitivity on the settings screen: `less` and `more` step it within its
// range and save it; at the scene's start the saved value (100 % on a fresh installation, the
// vehicle package's own feel) reaches the vehicle settings, and the label shows it.
class steeringsensitivity : public engine::Component {
public:
    engine::Ref<engine::Text> label;
    int step = 25, lowest = 25, highest = 300;  // percent
    void Start() override;
    void less();
    void more();
    int percent() const { return percent_; }

private:
    void Apply(int percent);
    int percent_ = 100;
};
