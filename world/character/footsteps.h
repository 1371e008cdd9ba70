#pragma once

#include "core/components.h"
#include "core/math.h"
#include "core/object.h"

namespace character {

// On the walking character: a step sound each `stride` metres walked on the ground (a jog's
// stride at the walker's 4 m/s: about three steps a second).
class Footsteps : public engine::Component {
public:
    engine::Ref<engine::AudioSource> source;
    float stride = 1.3f;

    void OnEnable() override;
    void Update() override;

private:
    engine::Vec3 last_;
    bool known_ = false;
    float walked_ = 0;
};

}  // namespace character
