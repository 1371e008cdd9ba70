#pragma once

#include <memory>

#include "core/math.h"
#include "core/mesh.h"
#include "core/object.h"

namespace city {

// Arrows painted on the road along a route: `route`'s children are its points in driving order
// (road centre lines, turning at junctions); an arrow every `spacing` metres, `offset` metres to
// the right of the line (in the lane a driver keeps to), none within `clear` metres of a turn
// or an end, where junctions are. Built when its object is first shown, as one mesh on a child.
class RouteMarking : public engine::Component {
public:
    engine::Ref<engine::GameObject> route;
    float spacing = 12;
    float offset = 3.5f;
    float clear = 12;
    float height = 0.05f;  // above the route points' ground
    engine::Color color{1, 0.82f, 0.15f, 1};

    int arrowCount() const { return arrows_; }

    void Awake() override;

private:
    int arrows_ = 0;
    bool built_ = false;
};

}  // namespace city
