#pragma once

#include <optional>

#include "core/object.h"
#include "servers/sdk/consent.h"
#include "game/services/sdk_handle.h"

// The consent SDK shows its form itself and hands out no form object to keep.
struct ConsentForm {};

// The consent step before the advertising SDK starts: asks for consent 0.25 seconds after its
// scene starts and, once advertisements may be requested, starts the advertising manager.
class UmpManager : public engine::Component {
public:
    // No operation uses it.
    SdkHandle<ConsentForm> consentForm;

    void Start() override;
    // Asks for an update of the consent information (`FuncStart`, run 0.25 s after the start).
    void RequestConsentInfo();
    void OnConsentInfoUpdated(const std::optional<sdk::ConsentError>& error);

private:
    void OnConsentFormDone(const std::optional<sdk::ConsentError>& error);
};
