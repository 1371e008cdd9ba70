#pragma once

#include <vector>

#include "core/components.h"

// The cars left in a car park and the cones set out in it, dressed when the level is first shown:
// each child of `cars` is a parked car's place (a bay, facing in), wearing one of the `models`'
// looks in turn with a paint from `colors`, solid and standing still; each child of `cones` a
// traffic cone that a car can knock aside.
class ParkedCars : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> models;
    std::vector<engine::Color> colors;
    engine::Ref<engine::GameObject> cars;
    engine::Ref<engine::GameObject> cones;

    void Awake() override;

    int parkedCount() const { return parked_; }
    int coneCount() const { return coneCount_; }

    // A parked car's box and a cone's, from the ground up.
    static constexpr engine::Vec3 kCarBox{1.9f, 1.5f, 4.5f};
    static constexpr engine::Vec3 kConeBox{0.4f, 0.7f, 0.4f};

private:
    int parked_ = 0, coneCount_ = 0;
    bool dressed_ = false;
};
