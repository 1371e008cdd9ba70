/*
 * Simulates a consent flow on the engine's clock: an information update settles whether consent is
 * required, a form collects the answer, and the result decides whether ads may be requested. All
 * state sits in a shared Core, to which delayed callbacks hold only a weak pointer, so one that
 * comes due after the service is destroyed does nothing. The status must leave Unknown, through an
 * update or a restored answer, before the form call can do more than report an error.
 */
#include "consent.h"

#include <algorithm>

#include "core/engine.h"
#include "sim_clock.h"

namespace sdk {

namespace {

// Numbered from 1, as ConsentError::code is 0 by default.
enum ConsentErrorCode {
    kNetworkError = 1,
    kNotUpdated = 2,
    kFormUnavailable = 3,
    kFormShowing = 4
};

}  // namespace

struct ConsentService::Core {
    explicit Core(engine::Engine& e) : engine(e) {}

    // Held by reference, so the engine must outlive the service.
    engine::Engine& engine;
    ConsentSettings settings;
    ConsentStatus status = ConsentStatus::Unknown;
    // Counts only while status is Obtained; CanRequestAds ignores it otherwise.
    bool granted = false;
    bool formShowing = false;
    std::function<void(std::optional<ConsentError>)> waiting;  // the form's caller, until answered

    double Latency() const { return std::max(0.0, settings.latencySeconds); }
};

bool ConsentService::AnswerForm(bool consentGiven) {
    // A form that answers itself leaves waiting empty, so it cannot be answered from here.
    if (!core_->formShowing || !core_->waiting) return false;
    auto done = std::move(core_->waiting);
    // A moved-from std::function has an unspecified value; clearing it makes the test above
    // reliable next time.
    core_->waiting = nullptr;
    core_->formShowing = false;
    core_->status = ConsentStatus::Obtained;
    core_->granted = consentGiven;
    RunAfter(core_->engine, 0, [weak = std::weak_ptr<Core>(core_), done = std::move(done)] {
        if (weak.lock() && done) done(std::nullopt);
    });
    return true;
}

// Names match exactly, in lower case; an unknown name leaves out untouched.
bool ParseConsentOutcome(const std::string& name, ConsentOutcome& out) {
    if (name == "given")
        out = ConsentOutcome::Given;
    else if (name == "refused")
        out = ConsentOutcome::Refused;
    else if (name == "error")
        out = ConsentOutcome::InformationError;
    else if (name == "form-error")
        out = ConsentOutcome::FormError;
    else
        return false;
    return true;
}

const char* ConsentStatusName(ConsentStatus status) {
    switch (status) {
        case ConsentStatus::Unknown:
            return "Unknown";
        case ConsentStatus::NotRequired:
            return "NotRequired";
        case ConsentStatus::Required:
            return "Required";
        case ConsentStatus::Obtained:
            return "Obtained";
    }
    return "Unknown";
}

ConsentService::ConsentService(engine::Engine& engine, ConsentSettings settings)
    : core_(std::make_shared<Core>(engine)) {
    core_->settings = settings;
}

ConsentService::~ConsentService() = default;

void ConsentService::RequestConsentInfoUpdate(
    const ConsentRequestParameters& parameters,
    std::function<void(std::optional<ConsentError>)> done) {
    std::weak_ptr<Core> weak = core_;
    // Copied now because parameters is a reference that may be gone when the callback runs.
    const bool underAge = parameters.tagForUnderAgeOfConsent;
    RunAfter(core_->engine, core_->Latency(), [weak, underAge, done = std::move(done)] {
        auto c = weak.lock();
        if (!c) return;
        std::optional<ConsentError> error;
        // The outcome is read when the delay ends, so a SetOutcome made meanwhile counts. An error
        // leaves the status as it was.
        if (c->settings.outcome == ConsentOutcome::InformationError) {
            error = ConsentError{kNetworkError, "the consent information could not be updated"};
        } else if (underAge) {
            // Being under age replaces even an obtained answer; otherwise that answer survives the
            // update.
            c->status = ConsentStatus::NotRequired;
        } else if (c->status != ConsentStatus::Obtained) {
            c->status = ConsentStatus::Required;
        }
        if (done) done(error);
    });
}

void ConsentService::LoadAndShowConsentFormIfRequired(
    std::function<void(std::optional<ConsentError>)> done) {
    std::weak_ptr<Core> weak = core_;
    // Capturing this is sound because deliver is called only inside this method; the callback it
    // schedules holds Core weakly.
    auto deliver = [this](std::function<void(std::optional<ConsentError>)> cb,
                          std::optional<ConsentError> e) {
        RunAfter(core_->engine, 0, [weak = std::weak_ptr<Core>(core_), cb = std::move(cb), e] {
            if (weak.lock() && cb) cb(e);
        });
    };
    if (core_->status == ConsentStatus::Unknown) {
        deliver(std::move(done),
                ConsentError{kNotUpdated, "request a consent information update first"});
        return;
    }
    if (core_->formShowing) {
        deliver(std::move(done),
                ConsentError{kFormShowing, "the consent form is already on screen"});
        return;
    }
    if (core_->status != ConsentStatus::Required) {
        deliver(std::move(done), std::nullopt);
        return;
    }
    // Set before the delay starts, so a second call during the wait gets kFormShowing.
    core_->formShowing = true;
    if (core_->settings.playerAnswers) {
        core_->waiting = std::move(done);
        return;
    }
    RunAfter(core_->engine, core_->Latency(), [weak, done = std::move(done)] {
        auto c = weak.lock();
        if (!c) return;
        c->formShowing = false;
        std::optional<ConsentError> error;
        switch (c->settings.outcome) {
            case ConsentOutcome::FormError:
                // The status stays Required, so a later call can show the form again.
                error = ConsentError{kFormUnavailable, "the consent form could not be loaded"};
                break;
            case ConsentOutcome::Refused:
                c->status = ConsentStatus::Obtained;
                c->granted = false;
                break;
            case ConsentOutcome::Given:
            // This outcome concerns the update step; if it is set after a successful update, the
            // form answers as if consent were given.
            case ConsentOutcome::InformationError:
                c->status = ConsentStatus::Obtained;
                c->granted = true;
                break;
        }
        if (done) done(error);
    });
}

bool ConsentService::CanRequestAds() const {
    // After a refusal the status is Obtained but granted is false, so the result is false.
    return core_->status == ConsentStatus::NotRequired ||
           (core_->status == ConsentStatus::Obtained && core_->granted);
}

ConsentStatus ConsentService::status() const {
    return core_->status;
}

bool ConsentService::IsFormShowing() const {
    return core_->formShowing;
}

void ConsentService::Reset() {
    // The form call reports kNotUpdated again until an update or RestoreAnswer sets the status.
    core_->status = ConsentStatus::Unknown;
    core_->granted = false;
}

void ConsentService::RestoreAnswer(bool consentGiven) {
    core_->status = ConsentStatus::Obtained;
    core_->granted = consentGiven;
}

ConsentSettings ConsentService::settings() const {
    return core_->settings;
}

void ConsentService::SetSettings(const ConsentSettings& settings) {
    core_->settings = settings;
}

void ConsentService::SetOutcome(ConsentOutcome outcome) {
    core_->settings.outcome = outcome;
}

}  // namespace sdk
