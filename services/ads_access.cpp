#include "services/ads_access.h"

// The advertising manager joins the start scene with the services work; until then no manager
// exists and every placement is skipped.
namespace ads {

bool InterstitialReady() { return false; }
bool RewardedVideoReady() { return false; }
bool StopMainMenuInterstitial() { return false; }
bool StopMainMenuLeftBanner() { return false; }
bool StopMainMenuRightBanner() { return false; }
bool StopGameplayLeftBanner() { return false; }
bool StopGameplayRightBanner() { return false; }
void ShowInterstitial() {}
void ShowBannerTopLeft() {}
void ShowBannerTopRight() {}
void ShowRewardedVideoUnlockCar() {}
void ShowRewardedVideoUnlockPaint() {}
void ShowRewardedVideoUnlockWheel() {}

}  // namespace ads
