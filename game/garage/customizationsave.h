#pragma once

#include <string>

// A car's rim and custom texts, saved as compact JSON under the car's `carnameforsavedata`.
// The saved text keeps the registered names ("currentwheelindex", "mirrortextsave", "noplatetextsave").
struct customizationsave {
    int wheel = 0;  // the rim, by its place in the car's rim lists
    std::string mirrorText;
    std::string plateText;
    // A text never entered is absent, unlike an empty one; only absent plates read the default.
    bool hasMirrorText = false;
    bool hasPlateText = false;
};

namespace garage {

// {"currentwheelindex":N,"mirrortextsave":"...","noplatetextsave":"..."}; absent texts as "".
std::string ToJson(const customizationsave& record);
// Any member order, missing members fresh; false (out untouched) for text that is not the record.
bool FromJson(const std::string& text, customizationsave& out);

}  // namespace garage
