#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace sdk {

// Scenarios choose the answer: `consent given|refused|error|form-error`.
enum class ConsentOutcome { Given, Refused, InformationError, FormError };

bool ParseConsentOutcome(const std::string& name, ConsentOutcome& out);

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };

const char* ConsentStatusName(ConsentStatus status);

struct ConsentRequestParameters {
    // Users under the age of consent are never shown the form; only limited ads are served.
    bool tagForUnderAgeOfConsent = false;
};

struct ConsentError {
    int code = 0;
    std::string message;
};

struct ConsentSettings {
    ConsentOutcome outcome = ConsentOutcome::Given;
    // Unscaled engine seconds for the information update, and again for the form's answer.
    double latencySeconds = 0.3;
    // The form waits for the player's answer (AnswerForm) instead of answering `outcome` itself:
    // the window shows it and the player chooses.
    bool playerAnswers = false;
};

// The answer given on the form; the game keeps it between runs and restores it (RestoreAnswer).
class ConsentService {
public:
    explicit ConsentService(engine::Engine& engine, ConsentSettings settings = {});
    ~ConsentService();
    ConsentService(const ConsentService&) = delete;
    ConsentService& operator=(const ConsentService&) = delete;

    // `done` hears an error, or none once the consent status is known.
    void RequestConsentInfoUpdate(const ConsentRequestParameters& parameters,
                                  std::function<void(std::optional<ConsentError>)> done);
    // Without a successful information update first there is no status to act on: an error.
    void LoadAndShowConsentFormIfRequired(std::function<void(std::optional<ConsentError>)> done);
    // Ads may be requested: consent given, or none required.
    bool CanRequestAds() const;

    ConsentStatus status() const;
    bool IsFormShowing() const;
    // The player's answer to the form on screen (with playerAnswers); false when none is waiting.
    bool AnswerForm(bool consentGiven);
    // Forgets the answer, as the privacy options of a game let the user do.
    void Reset();
    // The answer kept from an earlier run (the consent service keeps it on the device): the
    // status is obtained with it, and no form is shown.
    void RestoreAnswer(bool consentGiven);

    ConsentSettings settings() const;
    void SetSettings(const ConsentSettings& settings);
    void SetOutcome(ConsentOutcome outcome);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace sdk
