#include "game/garage/shop_rules.h"

#include "world/vehicle/customization.h"
#include "game/services/ads_access.h"

namespace garage {

namespace {
// An owned spoiler goes on the car on show and stays there: it is written into the car's saved
// loadout at once, as a chosen rim is.
void FitSpoiler(engine::Engine& engine, int index) {
    vehicle::CustomizationManager::Get(engine).FitSpoiler(index);
}
}  // namespace

// Each shop names only where it differs from ShopRules' defaults: the coin wallet, no log
// lines, no refresh, no analytics event, no advertisement and nothing fitted.
const ShopRules kShowroom{
    .shop = "carselection",
    .selection = keys::selectedcar,
    .shortfallLog = "enough coine",
    .purchaseLog = "purchased",
    .refreshAfterPurchase = true,
    .refreshAfterReward = true,
    .rewardEvent = "rewarded_ad_carunlock",
    .showRewardedVideo = &ads::ShowRewardedVideoUnlockCar,
};

const ShopRules kPaintShop{
    .shop = "paintselection",
    .selection = keys::selectedpaint,
    .showRewardedVideo = &ads::ShowRewardedVideoUnlockPaint,
};

const ShopRules kWheelShop{
    .shop = "wheelselection",
    .selection = keys::selectedwheel,
    .showRewardedVideo = &ads::ShowRewardedVideoUnlockWheel,
};

// Spoilers are paid from the coin wallet like everything else, so one above price 0 can be bought.
const ShopRules kSpoilerShop{
    .shop = "spoilerselection",
    .selection = keys::selectedspoiler,
    .shortfallLog = "no money",
    .fit = &FitSpoiler,
};

}  // namespace garage
