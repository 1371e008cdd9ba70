/*
 * Registers the four shop records with the engine, giving each the same four named fields.
 */
#include "garage/register.h"

#include "garage/shop_record.h"
#include "platform/engine/registry.h"

namespace garage {

namespace {
// R must have members with these four names; a record that lacks one does not compile.
template <class R>
void Record(engine::Registry& r, const char* name) {
    r.record<R>(name)
        .field("name", &R::name)
        .field("index", &R::index)
        .field("price", &R::price)
        .field("isunlock", &R::isunlock);
}
}  // namespace

void register_records(engine::Registry& r) {
    Record<buycar>(r, "buycar");
    Record<buycargameplay>(r, "buycargameplay");
    Record<buywheel>(r, "buywheel");
    Record<buyspoiler>(r, "buyspoiler");
}

void register_types(engine::Registry&) {}

}  // namespace garage
