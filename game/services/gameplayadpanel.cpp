#include "game/services/gameplayadpanel.h"

#include "game/services/AdsManager.h"

void gameplayadpanel::OnEnable() {
    // A break cut short and opened again lasts its full 6 seconds, not what the first one had left.
    // On the clock, so a break opened by the pause (time scale 0) still ends after 6 seconds.
    CancelInvoke(&gameplayadpanel::off);
    InvokeRealtime(&gameplayadpanel::off, 6.0f);
    AdsManager* ads = AdsManager::instance.get();
    if (ads && ads->interstitial(0)) ads->Show(BannerSlot::RectangleBottomLeft);
}

void gameplayadpanel::OnDisable() {
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;
    ads->Hide(sdk::AdPosition::BottomLeft);
    if (ads->interstitial(0) && !ads->switches.stopgameplayinterad)
        ads->ShowInterstitialWhenStill();
}

void gameplayadpanel::off() {
    gameObject().SetActive(false);
}
