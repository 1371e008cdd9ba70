/*
 * Turns remotely served settings into advertising switches and an update prompt. Work passes
 * through a chain of continuations: empty defaults are set, a fetch is made, its result is checked
 * and activated, and the values are then copied into fields. A missing service or a failed fetch
 * ends the chain early and leaves the switches as they were. After activation the switches go to
 * the advertising manager before any banner is opened, and the version check comes last. Apart
 * from this chain, the component keeps the screen in whichever landscape orientation the device
 * reports.
 */
#include "services/RemoteConfig.h"

#include <sstream>

#include "platform/engine/engine.h"
#include "platform/sdk/analytics.h"
#include "services/AdsManager.h"

bool RemoteConfig::isRemoteConfig = false;
bool RemoteConfig::dataFetched = false;
engine::Ref<RemoteConfig> RemoteConfig::instance;
std::string RemoteConfig::updateVersion;
bool RemoteConfig::AppUpdateRequire = false;

namespace {
const char* TrueFalse(bool b) {
    return b ? "True" : "False";
}
}  // namespace

void RemoteConfig::Awake() {
    engine().screenOrientation = engine::ScreenOrientation::AutoRotation;
}

// Any reading other than the two landscape ones changes nothing, so a device turned upright or
// laid flat keeps the last landscape side.
void RemoteConfig::Update() {
    engine::Engine& e = engine();
    if (e.deviceOrientation == engine::DeviceOrientation::LandscapeLeft)
        e.screenOrientation = engine::ScreenOrientation::LandscapeLeft;
    else if (e.deviceOrientation == engine::DeviceOrientation::LandscapeRight)
        e.screenOrientation = engine::ScreenOrientation::LandscapeRight;
}

// May run on the analytics worker: it only hands work to the service, which answers on main.
void RemoteConfig::InitializeFirebaseRemoteConfig() {
    sdk::RemoteConfigService* remote = engine().service<sdk::RemoteConfigService>();
    if (!remote) {
        // The log call is posted because this may be the worker thread; the lambda captures the
        // engine rather than this component, so it doesn't depend on the component surviving.
        engine::Engine* e = &engine();
        e->PostToMainThread([e] {
            e->log().Error(
                "RemoteConfig: no remote configuration service; every placement stays allowed");
        });
        return;
    }
    // The continuation runs on a later frame, when the component may be gone, hence the null test
    // on the reference before use.
    engine::Ref<RemoteConfig> self(this);
    remote->SetDefaultsAsync({}, [self] {
        RemoteConfig* rc = self.get();
        if (!rc) return;
        rc->engine().log().Info("RemoteConfig configured and ready!");
        isRemoteConfig = true;
        rc->FetchDataAsync();
    });
}

void RemoteConfig::FetchDataAsync() {
    engine().log().Info("Fetching data...");
    sdk::RemoteConfigService* remote = engine().service<sdk::RemoteConfigService>();
    if (!remote) return;
    engine::Ref<RemoteConfig> self(this);
    // With an expiry of 0, even a fetch that has just succeeded doesn't answer this one from the
    // cache.
    remote->FetchAsync(0, [self](const sdk::FetchTask& task) {
        if (RemoteConfig* rc = self.get()) rc->FetchComplete(task);
    });
}

void RemoteConfig::FetchComplete(const sdk::FetchTask& task) {
    engine::Engine& e = engine();
    // A timed-out request arrives here with its status still Pending; nothing is retried, and
    // dataFetched keeps its value.
    if (!task.completed) {
        e.log().Info("Retrieval hasn't finished.");
        return;
    }
    sdk::RemoteConfigService* remote = e.service<sdk::RemoteConfigService>();
    if (!remote) return;
    sdk::FetchStatus status = remote->LastFetchStatus();
    if (status != sdk::FetchStatus::Success) {
        e.log().Info(std::string("FetchComplete was unsuccessful\nLastFetchStatus: ") +
                     sdk::FetchStatusName(status));
        return;
    }
    engine::Ref<RemoteConfig> self(this);
    // The flag is ignored, so the values are read again even when activation brought nothing new.
    remote->ActivateAsync([self](bool) {
        if (RemoteConfig* rc = self.get()) rc->OnActivated();
    });
}

void RemoteConfig::OnActivated() {
    engine::Engine& e = engine();
    sdk::RemoteConfigService* remote = e.service<sdk::RemoteConfigService>();
    if (!remote) return;
    std::ostringstream time;
    // This is engine time, not a calendar date: a fetch completed 12.5 seconds in prints 12.5.
    time << remote->LastFetchTime();
    e.log().Info("Remote data loaded and ready for use. Last fetch time " + time.str() + ".");
    dataFetched = true;

    updateVersion = remote->GetString("appversion");
    updatepopup = remote->GetBool("updatepopupshow");
    stopappopenad = remote->GetBool("appopenad");
    stopmainmenuleftbanner = remote->GetBool("mainmenuleftbanner");
    stopmainmenurightbanner = remote->GetBool("mainmenurightbanner");
    stopmainmenuinterad = remote->GetBool("mainmenuinterad");
    stopgameplayrightbanner = remote->GetBool("gameplayrightbanner");
    stopgameplayleftbanner = remote->GetBool("gameplayleftbanner");
    stopgameplayinterad = remote->GetBool("gameplayinterad");
    stopmainmenusmartbanner = remote->GetBool("mainmenusmartbanner");
    stopgameplaysmartbanner = remote->GetBool("gameplaysmartbanner");
    stopbottomleftbanner = remote->GetBool("bottomleftbanner");

    e.log().Info(updateVersion);
    // These lines carry no key names, so they can be told apart only by position: updatepopup
    // first, stopbottomleftbanner eleventh.
    for (bool b :
         {updatepopup, stopappopenad, stopmainmenurightbanner, stopmainmenuleftbanner,
          stopgameplayrightbanner, stopgameplayleftbanner, stopgameplayinterad, stopmainmenuinterad,
          stopmainmenusmartbanner, stopgameplaysmartbanner, stopbottomleftbanner})
        e.log().Info(TrueFalse(b));

    if (AdsManager* ads = AdsManager::instance.get()) {
        ads->stopappopenad = stopappopenad;
        ads->stopmainmenurightbanner = stopmainmenurightbanner;
        ads->stopmainmenuleftbanner = stopmainmenuleftbanner;
        ads->stopgameplayrightbanner = stopgameplayrightbanner;
        ads->stopgameplayleftbanner = stopgameplayleftbanner;
        ads->stopmainmenuinterad = stopmainmenuinterad;
        ads->stopgameplayinterad = stopgameplayinterad;
        ads->stopmainmenusmartbanner = stopmainmenusmartbanner;
        ads->stopgameplaysmartbanner = stopgameplaysmartbanner;
        ads->stopbottomleftbanner = stopbottomleftbanner;
        // True means stop: a served "false" for mainmenuleftbanner opens the top left banner here,
        // and "true" leaves it closed.
        if (!stopmainmenuleftbanner) ads->showAdMobBannerTopLeft();
        if (!ads->stopmainmenurightbanner) ads->showAdMobBannerTopRight();
    } else {
        e.log().Warning(
            "RemoteConfig: no advertising manager to hand the switches to; no banner is opened");
    }

    // The versions are compared as text for any difference, not for order: "1.2" against "1.2.0"
    // counts as a mismatch. The prompt also needs updatepopup to be true.
    if (updateVersion != e.version() && updatepopup) {
        AppUpdateRequire = true;
        ShowUpdatePanel();
        sdk::LogEvent(e, "UpdatePopUpShow");
    }
}

void RemoteConfig::ShowUpdatePanel() {
    // Without a panel nothing is shown, yet AppUpdateRequire is already set and the event is still
    // logged.
    if (updatePanel) updatePanel->SetActive(true);
}

void RemoteConfig::UpdateGame() {
    sdk::LogEvent(engine(), "UpdateNow");
    engine().OpenURL(storePageUrl);
}

void RemoteConfig::Notnow() {
    sdk::LogEvent(engine(), "Notnow");
}
