/*
 * Walks the consent service through its sequence: an information update sets the status, a form is
 * shown if that status requires one, and the result decides whether ads may be requested. Answers
 * arrive through callbacks while the engine runs frames, so each step runs the frames it needs
 * before the next begins. The order matters, as a form asked for before any update is answered
 * with an error.
 */
#include "servers/sdk/consent.h"

#include <gtest/gtest.h>

#include <optional>

#include "sdk_fixture.h"

namespace {

using sdk::ConsentError;
using sdk::ConsentOutcome;
using sdk::ConsentService;
using sdk::ConsentStatus;
using sdktest::FramesFor;
using sdktest::RunFrames;

// Tests that keep the service's default latency also wait this long, so that default must not be
// longer than this value.
constexpr double kLatency = 0.3;

// Keeps called apart from error, because a successful answer also leaves error empty. The callback
// holds a pointer to this object, which therefore must not move or go away while a request is
// pending.
struct Answer {
    bool called = false;
    std::optional<ConsentError> error;
    auto Callback() {
        return [this](std::optional<ConsentError> e) {
            called = true;
            error = e;
        };
    }
};

TEST(ConsentService, OutcomeDecidesTheAnswersAndWhetherAdsMayBeRequested) {
    struct Case {
        const char* name;
        bool updateFails;
        bool formFails;
        bool canRequestAds;
    };
    // "error" fails at the update and never gets to the form, while "form-error" passes the update
    // and fails afterwards. "refused" completes both steps without an error and still allows no
    // ads, so a missing error does not mean consent.
    const Case cases[] = {
        {"given", false, false, true},
        {"refused", false, false, false},
        {"error", true, false, false},
        {"form-error", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine engine(engine::EngineConfig{});
        sdk::ConsentSettings settings;
        // The case name doubles as the text to parse, so this also covers the spelling of each
        // outcome.
        ASSERT_TRUE(sdk::ParseConsentOutcome(c.name, settings.outcome));
        settings.latencySeconds = kLatency;
        ConsentService consent(engine, settings);

        Answer update;
        consent.RequestConsentInfoUpdate({}, update.Callback());
        // Stopping one frame short and then running one more pins the answer to the exact frame on
        // which the latency is reached.
        RunFrames(engine, FramesFor(kLatency) - 1);
        EXPECT_FALSE(update.called);
        engine.RunFrame(sdktest::kFrame);
        ASSERT_TRUE(update.called);
        EXPECT_EQ(update.error.has_value(), c.updateFails);
        // A successful update alone permits nothing: the status is then Required, and the form
        // still has to be answered.
        EXPECT_FALSE(consent.CanRequestAds());
        if (c.updateFails) {
            EXPECT_EQ(consent.status(), ConsentStatus::Unknown);
            continue;
        }
        EXPECT_EQ(consent.status(), ConsentStatus::Required);

        Answer form;
        consent.LoadAndShowConsentFormIfRequired(form.Callback());
        // The form counts as showing from the call itself, before a frame has run, until its
        // answer arrives.
        EXPECT_TRUE(consent.IsFormShowing());
        RunFrames(engine, FramesFor(kLatency));
        ASSERT_TRUE(form.called);
        EXPECT_FALSE(consent.IsFormShowing());
        EXPECT_EQ(form.error.has_value(), c.formFails);
        EXPECT_EQ(consent.CanRequestAds(), c.canRequestAds);
    }
}

TEST(ConsentService, FormBeforeAnUpdateIsAnError) {
    engine::Engine engine(engine::EngineConfig{});
    ConsentService consent(engine);
    Answer form;
    consent.LoadAndShowConsentFormIfRequired(form.Callback());
    // Even this immediate error is delivered through the callback on the next frame, not inside
    // the call. No form is shown, so there is no latency to wait out.
    EXPECT_FALSE(form.called);
    engine.RunFrame(sdktest::kFrame);
    ASSERT_TRUE(form.called);
    EXPECT_TRUE(form.error);
    EXPECT_FALSE(consent.CanRequestAds());
}

TEST(ConsentService, AnsweredConsentNeedsNoSecondForm) {
    engine::Engine engine(engine::EngineConfig{});
    ConsentService consent(engine);
    Answer first, form, again, secondForm;
    consent.RequestConsentInfoUpdate({}, first.Callback());
    RunFrames(engine, FramesFor(kLatency));
    consent.LoadAndShowConsentFormIfRequired(form.Callback());
    RunFrames(engine, FramesFor(kLatency));
    ASSERT_TRUE(consent.CanRequestAds());

    // A repeated update must not reset the status to Required. It stays Obtained, so the second
    // form request shows nothing and succeeds after a single frame.
    consent.RequestConsentInfoUpdate({}, again.Callback());
    RunFrames(engine, FramesFor(kLatency));
    EXPECT_EQ(consent.status(), ConsentStatus::Obtained);
    consent.LoadAndShowConsentFormIfRequired(secondForm.Callback());
    EXPECT_FALSE(consent.IsFormShowing());
    engine.RunFrame(sdktest::kFrame);
    EXPECT_TRUE(secondForm.called);
    EXPECT_FALSE(secondForm.error);
    EXPECT_TRUE(consent.CanRequestAds());
}

TEST(ConsentService, UnderAgeUsersAreNotAskedEvenWhenTheyWouldRefuse) {
    engine::Engine engine(engine::EngineConfig{});
    sdk::ConsentSettings settings;
    // With this outcome a form would end in no ads, so CanRequestAds() being true at the end
    // proves that the form was skipped and not answered.
    settings.outcome = ConsentOutcome::Refused;
    ConsentService consent(engine, settings);
    Answer update, form;
    sdk::ConsentRequestParameters params;
    params.tagForUnderAgeOfConsent = true;
    consent.RequestConsentInfoUpdate(params, update.Callback());
    RunFrames(engine, FramesFor(kLatency));
    EXPECT_EQ(consent.status(), ConsentStatus::NotRequired);
    consent.LoadAndShowConsentFormIfRequired(form.Callback());
    EXPECT_FALSE(consent.IsFormShowing());
    engine.RunFrame(sdktest::kFrame);
    EXPECT_TRUE(form.called);
    EXPECT_TRUE(consent.CanRequestAds());
}

}  // namespace
