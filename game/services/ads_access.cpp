#include "game/services/ads_access.h"

#include "game/services/AdsManager.h"

namespace ads {

namespace {
AdsManager* Live() {
    return AdsManager::instance.get();
}
}  // namespace

namespace {
std::function<bool()>& MotionQuestion() {
    static std::function<bool()> question;
    return question;
}
}  // namespace

void SetPlayerInMotion(std::function<bool()> inMotion) { MotionQuestion() = std::move(inMotion); }

bool PlayerInMotion() {
    const std::function<bool()>& q = MotionQuestion();
    return q && q();
}

bool InterstitialReady() {
    AdsManager* m = Live();
    return m && m->interstitialAd0;
}

bool RewardedVideoReady() {
    AdsManager* m = Live();
    return m && m->videoAD;
}

bool StopMainMenuInterstitial() {
    return Live() && Live()->stopmainmenuinterad;
}
bool StopMainMenuLeftBanner() {
    return Live() && Live()->stopmainmenuleftbanner;
}
bool StopMainMenuRightBanner() {
    return Live() && Live()->stopmainmenurightbanner;
}
bool StopGameplayLeftBanner() {
    return Live() && Live()->stopgameplayleftbanner;
}
bool StopGameplayRightBanner() {
    return Live() && Live()->stopgameplayrightbanner;
}
bool StopGameplayInterstitial() {
    return Live() && Live()->stopgameplayinterad;
}
bool StopBottomLeftBanner() {
    return Live() && Live()->stopbottomleftbanner;
}

void ShowInterstitial() {
    if (AdsManager* m = Live()) m->showAdmobInterstitial();
}
void ShowBannerTopLeft() {
    if (AdsManager* m = Live()) m->showAdMobBannerTopLeft();
}
void ShowBannerTopRight() {
    if (AdsManager* m = Live()) m->showAdMobBannerTopRight();
}
void ShowRectangleBannerBottomLeft() {
    if (AdsManager* m = Live()) m->showAdMobRectangleBannerBottomLeft();
}
void HideBannerBottomLeft() {
    if (AdsManager* m = Live()) m->hideAdmobBottomLeftBanner();
}

void ShowRewardedVideoUnlockCar() {
    if (AdsManager* m = Live()) m->ShowAdmobRewardedVideoAdsunlockcar();
}
void ShowRewardedVideoUnlockPaint() {
    if (AdsManager* m = Live()) m->ShowAdmobRewardedVideoAdsunlockpaint();
}
void ShowRewardedVideoUnlockWheel() {
    if (AdsManager* m = Live()) m->ShowAdmobRewardedVideoAdsunlockwheel();
}
void ShowRewardedVideoCoins() {
    if (AdsManager* m = Live()) m->ShowAdmobRewardedVideoAd();
}
void ShowRewardedVideoSkipLevel() {
    if (AdsManager* m = Live()) m->ShowAdmobRewardedVideoAdskiplevel();
}

}  // namespace ads
