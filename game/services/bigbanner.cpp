/*
 * Shows the rectangle by slot on enabling and hides it by screen position on disabling; without a
 * manager neither does anything.
 */
#include "game/services/bigbanner.h"

#include "game/services/AdsManager.h"

void bigbanner::OnEnable() {
    if (AdsManager* ads = AdsManager::instance.get()) ads->Show(BannerSlot::RectangleBottomLeft);
}

void bigbanner::OnDisable() {
    if (AdsManager* ads = AdsManager::instance.get()) ads->Hide(sdk::AdPosition::BottomLeft);
}
