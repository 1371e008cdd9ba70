#pragma once

#include <string>

// A car's rim and custom texts, saved as compact JSON under the car's `carnameforsavedata`.
struct customizationsave {
    int currentwheelindex = 0;
    std::string mirrortextsave;
    std::string noplatetextsave;
    // A text never entered is absent, unlike an empty one; only absent plates read the default.
    bool hasmirrortext = false;
    bool hasplatetext = false;
};

namespace garage {

// {"currentwheelindex":N,"mirrortextsave":"...","noplatetextsave":"..."}; absent texts as "".
std::string ToJson(const customizationsave& record);
// Any member order, missing members fresh; false (out untouched) for text that is not the record.
bool FromJson(const std::string& text, customizationsave& out);

}  // namespace garage
