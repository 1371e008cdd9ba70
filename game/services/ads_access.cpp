/*
 * Forwards the controllers' questions and requests to the live AdsManager, looked up afresh on
 * every call, so no pointer to it is kept here between calls. The switches are read from the
 * manager's own copy. The one state held here is the motion question, which SetPlayerInMotion
 * stores and PlayerInMotion asks.
 */
#include "game/services/ads_access.h"

#include "game/services/AdsManager.h"

namespace ads {

namespace {
AdsManager* Live() {
    return AdsManager::instance.get();
}
}  // namespace

namespace {
// A static inside the function is built on first use, so setting or asking works however early in
// start-up it happens.
std::function<bool()>& MotionQuestion() {
    static std::function<bool()> question;
    return question;
}
}  // namespace

// Each call replaces the earlier question; an empty function takes it away and brings the answer
// back to no.
void SetPlayerInMotion(std::function<bool()> inMotion) {
    MotionQuestion() = std::move(inMotion);
}

bool PlayerInMotion() {
    const std::function<bool()>& q = MotionQuestion();
    // Calling an empty std::function throws, hence the test before the call.
    return q && q();
}

bool InterstitialReady() {
    AdsManager* m = Live();
    return m && m->interstitial(0);
}

bool RewardedVideoReady() {
    AdsManager* m = Live();
    return m && m->videoAD;
}

// False stands both for a switch that is off and for a missing manager; a caller cannot tell the
// two apart from this answer.
bool StopMainMenuInterstitial() {
    return Live() && Live()->switches.stopmainmenuinterad;
}
bool StopMainMenuLeftBanner() {
    return Live() && Live()->switches.stopmainmenuleftbanner;
}
bool StopMainMenuRightBanner() {
    return Live() && Live()->switches.stopmainmenurightbanner;
}
bool StopGameplayLeftBanner() {
    return Live() && Live()->switches.stopgameplayleftbanner;
}
bool StopGameplayRightBanner() {
    return Live() && Live()->switches.stopgameplayrightbanner;
}
bool StopGameplayInterstitial() {
    return Live() && Live()->switches.stopgameplayinterad;
}
bool StopBottomLeftBanner() {
    return Live() && Live()->switches.stopbottomleftbanner;
}

void ShowInterstitial() {
    if (AdsManager* m = Live()) m->showAdmobInterstitial();
}
void ShowBannerTopLeft() {
    if (AdsManager* m = Live()) m->Show(BannerSlot::TopLeft);
}
void ShowBannerTopRight() {
    if (AdsManager* m = Live()) m->Show(BannerSlot::TopRight);
}
void ShowRectangleBannerBottomLeft() {
    if (AdsManager* m = Live()) m->Show(BannerSlot::RectangleBottomLeft);
}
void HideBannerBottomLeft() {
    if (AdsManager* m = Live()) m->Hide(sdk::AdPosition::BottomLeft);
}

void ShowRewardedVideoUnlockCar() {
    if (AdsManager* m = Live()) m->ShowRewardedVideo(AdsManager::Reward::Car);
}
void ShowRewardedVideoUnlockPaint() {
    if (AdsManager* m = Live()) m->ShowRewardedVideo(AdsManager::Reward::Paint);
}
void ShowRewardedVideoUnlockWheel() {
    if (AdsManager* m = Live()) m->ShowRewardedVideo(AdsManager::Reward::Wheel);
}
void ShowRewardedVideoCoins() {
    if (AdsManager* m = Live()) m->ShowRewardedVideo(AdsManager::Reward::Coins);
}
void ShowRewardedVideoSkipLevel() {
    if (AdsManager* m = Live()) m->ShowRewardedVideo(AdsManager::Reward::SkipLevel);
}

}  // namespace ads
