#include "garage/shop_rules.h"

#include "platform/vehicle/customization.h"
#include "services/ads_access.h"

namespace garage {

namespace {
// An owned spoiler goes on the car on show and stays there: it is written into the car's saved
// loadout at once, as a chosen rim is.
void FitSpoiler(engine::Engine& engine, int index) {
    vehicle::CustomizationManager::Get(engine).FitSpoiler(index);
}
}  // namespace

const ShopRules kShowroom{
    .shop = "carselection",
    .selection = keys::selectedcar,
    .balance = keys::coine,
    .shortfallLog = "enough coine",
    .purchaseLog = "purchased",
    .refreshAfterPurchase = true,
    .refreshAfterReward = true,
    .rewardEvent = "rewarded_ad_carunlock",
    .showRewardedVideo = &ads::ShowRewardedVideoUnlockCar,
    .fit = nullptr,
};

const ShopRules kPaintShop{
    .shop = "paintselection",
    .selection = keys::selectedpaint,
    .balance = keys::coine,
    .shortfallLog = nullptr,
    .purchaseLog = nullptr,
    .refreshAfterPurchase = false,
    .refreshAfterReward = false,
    .rewardEvent = nullptr,
    .showRewardedVideo = &ads::ShowRewardedVideoUnlockPaint,
    .fit = nullptr,
};

const ShopRules kWheelShop{
    .shop = "wheelselection",
    .selection = keys::selectedwheel,
    .balance = keys::coine,
    .shortfallLog = nullptr,
    .purchaseLog = nullptr,
    .refreshAfterPurchase = false,
    .refreshAfterReward = false,
    .rewardEvent = nullptr,
    .showRewardedVideo = &ads::ShowRewardedVideoUnlockWheel,
    .fit = nullptr,
};

// Spoilers are paid from the coin wallet like everything else, so one above price 0 can be bought.
const ShopRules kSpoilerShop{
    .shop = "spoilerselection",
    .selection = keys::selectedspoiler,
    .balance = keys::coine,
    .shortfallLog = "no money",
    .purchaseLog = nullptr,
    .refreshAfterPurchase = false,
    .refreshAfterReward = false,
    .rewardEvent = nullptr,
    .showRewardedVideo = nullptr,
    .fit = &FitSpoiler,
};

}  // namespace garage
