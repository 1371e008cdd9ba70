#pragma once

#include <functional>

namespace engine {
class Engine;
}

// The one place where game controllers reach the advertising manager. Every question answers
// "not ready" and every request does nothing while no manager exists, so the game's own flow
// never waits on, or breaks for, the advertising service.
namespace ads {

// An interstitial is loaded (the manager's first interstitial slot is filled).
bool InterstitialReady();
// A rewarded video is loaded.
bool RewardedVideoReady();

// The remote switches the controllers read; false (placement allowed) while no manager exists.
bool StopMainMenuInterstitial();
bool StopMainMenuLeftBanner();
bool StopMainMenuRightBanner();
bool StopGameplayLeftBanner();
bool StopGameplayRightBanner();
bool StopGameplayInterstitial();
bool StopBottomLeftBanner();

void ShowInterstitial();

// Whether the player is on the move, faster than walking pace: the level in play answers it (it
// knows its car); with none registered, or the one registered gone, the answer is no.
void SetPlayerInMotion(std::function<bool()> inMotion);
bool PlayerInMotion();
void ShowBannerTopLeft();
void ShowBannerTopRight();
void ShowRectangleBannerBottomLeft();
void HideBannerBottomLeft();

// Rewarded videos whose reward unlocks the current car, paint or wheel item.
void ShowRewardedVideoUnlockCar();
void ShowRewardedVideoUnlockPaint();
void ShowRewardedVideoUnlockWheel();
// A rewarded video that credits the tuned video reward, and one that skips the current stunt level.
void ShowRewardedVideoCoins();
void ShowRewardedVideoSkipLevel();

}  // namespace ads
