// The consent answer is kept with its date, as a consent service keeps it: the form comes back
// only after 13 months, when the remote configuration says the form changed, or when the
// player asks for it in Settings.
#include <gtest/gtest.h>

#include <string>

#include "app/game.h"
#include "core/components.h"
#include "game/services/consent_memory.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/consent.h"
#include "servers/sdk/remote_config.h"
#include "services_fixture.h"

namespace {

using consentmemory::MonthsBetween;

TEST(ConsentMemory, MonthsBetweenDays) {
    struct Case {
        const char* from;
        const char* to;
        int months;
    };
    const Case cases[] = {
        {"2025-11-30", "2026-12-30", 13}, {"2025-11-30", "2026-12-29", 12}, {"2026-01-31", "2026-02-28", 0},
        {"2026-03-01", "2026-03-01", 0},  {"2026-03-02", "2026-03-01", -1}, {"yesterday", "2026-03-01", -1},
        {"2026-13-01", "2026-03-01", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MonthsBetween(c.from, c.to), c.months) << c.from << " to " << c.to;
}

class ConsentRuns : public ::testing::Test {
protected:
    // Starts the program on the same data folder, the player answering the form on screen;
    // `formVersion` is what the remote configuration delivers (empty: nothing).
    void Launch(const std::string& formVersion = "") {
        app::GameOptions o;
        o.dataDir = dir.path();
        o.adNetworkPath = servicestest::UncappedAdNetwork();
        game = std::make_unique<app::Game>(o);
        ASSERT_TRUE(game->Boot("", [&](engine::Engine& e) {
            auto* consent = e.service<sdk::ConsentService>();
            sdk::ConsentSettings s = consent->settings();
            s.playerAnswers = true;
            consent->SetSettings(s);
            if (!formVersion.empty())
                e.service<sdk::RemoteConfigService>()->SetServerValue("consentformversion", formVersion);
        })) << game->error();
        Run(3);
    }
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) game->engine().RunFrame();
    }
    sdk::ConsentService& consent() { return *game->engine().service<sdk::ConsentService>(); }
    engine::SaveStore& store() { return game->engine().store(); }

    servicestest::TempDir dir;
    std::unique_ptr<app::Game> game;
};

TEST_F(ConsentRuns, TheAnswerIsKeptAndAskedAgainOnlyWhenDue) {
    Launch();
    ASSERT_TRUE(consent().IsFormShowing()) << "a first launch asks";
    consent().AnswerForm(false);
    Run(1);
    EXPECT_EQ(store().GetInt("consent"), 2);
    EXPECT_EQ(store().GetString("consentdate"), consentmemory::Today());

    // Refused: the next launches do not ask, and ask for no advertisement either.
    Launch();
    EXPECT_FALSE(consent().IsFormShowing());
    EXPECT_FALSE(consent().CanRequestAds());
    Run(3);
    EXPECT_FALSE(consent().IsFormShowing());
    EXPECT_EQ(game->engine().activeScene(), "mainmenu") << "the splash opens the menu";

    // Thirteen months on, the form comes back.
    store().SetString("consentdate", "2020-01-01");
    Launch();
    ASSERT_TRUE(consent().IsFormShowing()) << "an answer 13 months old is asked again";
    consent().AnswerForm(true);
    Run(2);
    EXPECT_EQ(store().GetInt("consent"), 1);
    EXPECT_TRUE(consent().CanRequestAds());

    // The remote configuration names the form's version: the answer takes it; a new version
    // asks again as soon as it arrives.
    Launch("1");
    EXPECT_FALSE(consent().IsFormShowing());
    EXPECT_EQ(store().GetString("consentform"), "1");
    Launch("2");
    EXPECT_TRUE(consent().IsFormShowing()) << "the form changed";
    consent().AnswerForm(true);
    Run(1);
    EXPECT_EQ(store().GetString("consentform"), "2");

    // Settings' "Privacy choices" opens the form on request.
    Launch("2");
    EXPECT_FALSE(consent().IsFormShowing());
    engine::GameObject* settings = game->engine().Find("/Canvas/MainMenuPanel/Settings");
    ASSERT_TRUE(settings);
    settings->GetComponent<engine::Button>()->Press();
    game->engine().RunFrame();
    engine::GameObject* privacy = game->engine().Find("/Canvas/SettingsPanel/PrivacyChoices");
    ASSERT_TRUE(privacy && privacy->activeInHierarchy());
    EXPECT_TRUE(privacy->GetComponent<engine::Button>()->Press());
    Run(1);
    ASSERT_TRUE(consent().IsFormShowing());
    consent().AnswerForm(false);
    Run(1);
    EXPECT_EQ(store().GetInt("consent"), 2);
    EXPECT_FALSE(consent().CanRequestAds());
}

}  // namespace
