/*
 * Tests the price first, so a free item never reads the store.
 */
#include "game/garage/shop_record.h"

#include "core/store.h"

bool IsUnlocked(const ShopRecord& record, const engine::SaveStore& store) {
    return record.price == 0 || store.GetInt(record.name, 0) != 0;
}
