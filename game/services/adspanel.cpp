#include "game/services/adspanel.h"

#include "game/services/AdsManager.h"

void adspanel::OnEnable() {
    // A break cut short and opened again lasts its full 6 seconds, not what the first one had left.
    CancelInvoke("off");
    Invoke("off", 6.0f);
    AdsManager* ads = AdsManager::instance.get();
    if (ads && !ads->stopbottomleftbanner) ads->showAdMobRectangleBannerBottomLeft();
}

void adspanel::OnDisable() {
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;
    ads->hideAdmobBottomLeftBanner();
    if (ads->interstitialAd0 && !ads->stopmainmenuinterad) ads->showAdmobInterstitial();
}

void adspanel::off() {
    gameObject().SetActive(false);
}
