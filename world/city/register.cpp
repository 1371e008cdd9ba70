/*
 * Binds text names to the public data members of the city's two components, so the registry can
 * reach them without knowing the classes. Each name is spelled like its member. Nothing is built
 * here: the members only hold settings, and RouteMarking reads its own once, in Awake.
 */
#include "world/city/register.h"

#include "world/city/city_grid.h"
#include "world/city/route_marking.h"

namespace city {

void register_types(engine::Registry& r) {
    using C = CityGrid;
    // Counters and built meshes are private, so they stay out of this list. A new setting needs
    // its own line here to be reachable by name.
    r.type<C>("CityGrid")
        .field("seed", &C::seed)
        .field("roadsX", &C::roadsX)
        .field("roadsZ", &C::roadsZ)
        .field("roadWidth", &C::roadWidth)
        .field("laneWidth", &C::laneWidth)
        .field("pavement", &C::pavement)
        .field("kerbHeight", &C::kerbHeight)
        .field("minBuildings", &C::minBuildings)
        .field("maxBuildings", &C::maxBuildings)
        .field("minFloors", &C::minFloors)
        .field("maxFloors", &C::maxFloors)
        .field("floorHeight", &C::floorHeight)
        .field("parks", &C::parks)
        .field("parkingLots", &C::parkingLots)
        .field("bayWidth", &C::bayWidth)
        .field("bayDepth", &C::bayDepth)
        .field("bayRows", &C::bayRows)
        .field("lampSpacing", &C::lampSpacing)
        .field("treeSpacing", &C::treeSpacing)
        .field("crossingOffset", &C::crossingOffset)
        .field("cell", &C::cell)
        .field("groundSize", &C::groundSize);
    // Values have to be in place before the first Awake, because later changes lay no new arrows.
    r.type<RouteMarking>("RouteMarking")
        .field("route", &RouteMarking::route)
        .field("spacing", &RouteMarking::spacing)
        .field("offset", &RouteMarking::offset)
        .field("clear", &RouteMarking::clear)
        .field("height", &RouteMarking::height)
        .field("color", &RouteMarking::color);
}

}  // namespace city
