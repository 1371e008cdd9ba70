#pragma once

#include "game/garage/shop.h"

// The four garage shops side by side: the only place where they differ.
namespace garage {

extern const ShopRules kShowroom;
extern const ShopRules kPaintShop;
extern const ShopRules kWheelShop;
extern const ShopRules kSpoilerShop;

}  // namespace garage
