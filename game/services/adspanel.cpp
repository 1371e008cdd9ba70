#include "game/services/adspanel.h"

#include "game/services/AdsManager.h"

void adspanel::OnEnable() {
    // A break cut short and opened again lasts its full 6 seconds, not what the first one had left.
    CancelInvoke(&adspanel::off);
    Invoke(&adspanel::off, 6.0f);
    AdsManager* ads = AdsManager::instance.get();
    if (ads && !ads->switches.stopbottomleftbanner) ads->Show(BannerSlot::RectangleBottomLeft);
}

void adspanel::OnDisable() {
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;
    ads->Hide(sdk::AdPosition::BottomLeft);
    if (ads->interstitial(0) && !ads->switches.stopmainmenuinterad) ads->showAdmobInterstitial();
}

void adspanel::off() {
    gameObject().SetActive(false);
}
