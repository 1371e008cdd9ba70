#pragma once

#include <vector>

#include "core/math.h"
#include "core/object.h"

namespace engine {
class MeshRenderer;
}

namespace traffic {

enum class Aspect { Green, Amber, Red };

// The traffic lights of one junction: a box on the ground centred on the object (`size` on x and
// z) where roads cross, and two groups of lights that take turns, one for traffic travelling
// along z (north-south) and one for traffic along x (east-west). A cycle runs: north-south green,
// amber, all red, east-west green, amber, all red. The clock is the physics world's step count,
// so the lights, the traffic that obeys them and a replay all agree to the step.
class TrafficSignal : public engine::Component {
public:
    engine::Vec3 size{14, 0, 14};
    float green = 10, amber = 3, allRed = 2;  // seconds
    float offset = 0;                         // seconds into the cycle at the first step

    float cycle() const;
    // What traffic travelling along z (`alongX` false) or along x sees `seconds` into the run.
    Aspect AspectAt(bool alongX, double seconds) const;
    // The same at the physics world's current step (north-south green without a world).
    Aspect aspect(bool alongX) const;
    // Whether `p` lies inside the junction box grown by `margin` on every side.
    bool Contains(const engine::Vec3& p, float margin = 0) const;

    void Awake() override;
    void Update() override;

private:
    void BuildPoles();

    engine::MeshRenderer* lamps_[2][3] = {};  // [along x][red, amber, green], children's
    Aspect shown_[2] = {Aspect::Red, Aspect::Red};
    bool shownValid_[2] = {false, false};
    bool built_ = false;
};

}  // namespace traffic
