#pragma once

#include "core/object.h"

// A pace note on a stunt level's racing line: the speed to carry past this point, in km/h. A
// level's "Guide" object lists them in driving order, for drivers that follow the line (the
// tests' scripted driver among them).
class stuntpace : public engine::Component {
public:
    float speed = 60;
};
