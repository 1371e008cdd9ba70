/*
 * Holds the one shared settings object, built on first use.
 */
#include "settings.h"

namespace vehicle {

VehicleSettings& VehicleSettings::Instance() {
    static VehicleSettings settings;
    return settings;
}

}  // namespace vehicle
