// One level controller serves the four kinds of level: the same buttons do the same things in
// each, and where the kinds differ (which scene a restart loads, which level number the next
// level advances, whether the buttons count as analytics events, whether a win pays a reward)
// the table says so, and this test checks it through the real scenes and their buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/registry.h"
#include "game/gameplay/best_run.h"
#include "game/gameplay/level_controller.h"
#include "game/gamestate/prefs.h"
#include "game/gamestate/run_state.h"
#include "servers/sdk/analytics.h"

namespace {

using engine::GameObject;

void Frames(engine::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.RunFrame();
}

void Press(engine::Engine& e, const std::string& path) {
    GameObject* o = e.Find(path);
    auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
    ASSERT_TRUE(b && o->activeInHierarchy()) << path << " is not a shown button";
    EXPECT_TRUE(b->Press()) << path;
}

bool Shown(engine::Engine& e, const std::string& path) {
    GameObject* o = e.Find(path);
    return o && o->activeInHierarchy();
}

// The analytics events since the last call, in order.
std::vector<std::string> Events(engine::Engine& e) {
    std::vector<std::string> names;
    auto* analytics = e.service<sdk::Analytics>();
    if (!analytics) return names;
    for (const sdk::AnalyticsEvent& ev : analytics->Recorded()) names.push_back(ev.name);
    analytics->ClearRecorded();
    return names;
}

// Runs frames until the scene is another than the one loaded (an advertisement break may stand
// first), at most ten seconds of them.
void UntilSceneChanges(engine::Engine& e, LevelController* from) {
    for (int i = 0; i < 600 && LevelController::Of(e) == from && e.activeScene() != "mainmenu"; ++i) e.RunFrame();
}

struct Mode {
    const char* name;
    const char* scene;
    int modecount;
    const char* pauseButton;
    int gamestate::RunState::*number;
    bool countsButtons;
    bool paysReward;
};

const Mode kModes[] = {
    {"free roam", "gameplay", 0, "/Canvas/Hud/Pause", &gamestate::RunState::lvno, true, true},
    {"parking", "gameplay", 1, "/Canvas/Hud/Pause", &gamestate::RunState::lvno, true, true},
    {"checkpoint", "gameplay", 2, "/Canvas/Hud/Pause", &gamestate::RunState::lvno, true, true},
    {"stunt", "stuntgameplay", 0, "/Canvas/Pause", &gamestate::RunState::stuntlvno, false, false},
};

std::vector<std::string> Counted(bool counts, const char* event) {
    return counts ? std::vector<std::string>{event} : std::vector<std::string>{};
}

TEST(LevelController, EachKindOfLevelPausesResumesRestartsWinsAndMovesOnByItsRow) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        gamestate::run = {};
        gamestate::run.modecount = m.modecount;
        gamestate::run.*(m.number) = 3;
        app::GameOptions options;
        options.memoryStore = true;
        app::Game game(options);
        ASSERT_TRUE(game.Boot(m.scene)) << game.error();
        engine::Engine& e = game.engine();
        Frames(e, 2);
        LevelController* level = LevelController::Of(e);
        ASSERT_TRUE(level);
        EXPECT_STREQ(level->mode().name, m.name);
        Events(e);

        // Pause: the world stands still and silent behind the pause panel.
        Press(e, m.pauseButton);
        EXPECT_TRUE(Shown(e, "/Canvas/PausePanel"));
        EXPECT_EQ(e.timeScale, 0);
        EXPECT_EQ(e.masterVolume, 0);
        EXPECT_EQ(Events(e), Counted(m.countsButtons, "Game_Pause_Butn"));
        // A second pause over the first changes nothing.
        level->Pause();
        EXPECT_EQ(Events(e), std::vector<std::string>{});

        Press(e, "/Canvas/PausePanel/Resume");
        EXPECT_FALSE(Shown(e, "/Canvas/PausePanel"));
        EXPECT_EQ(e.timeScale, 1);
        EXPECT_EQ(e.masterVolume, 1);
        EXPECT_EQ(Events(e), Counted(m.countsButtons, "Game_Resume_Butn"));

        // Restart: the same scene again, with a new controller, the level number kept.
        Press(e, m.pauseButton);
        Events(e);
        Press(e, "/Canvas/PausePanel/Restart");
        EXPECT_EQ(Events(e), Counted(m.countsButtons, "Game_Restart_Butn"));
        Frames(e, 2);
        EXPECT_EQ(e.activeScene(), m.scene);
        EXPECT_EQ(e.timeScale, 1);
        EXPECT_EQ(gamestate::run.*(m.number), 3);
        level = LevelController::Of(e);
        ASSERT_TRUE(level);

        // A win decides the level once, pays once (the level's reward beside its medal, or the
        // medal alone for a stunt) and shows the win panel; a fail after it changes nothing.
        const int coins = prefs::Get(e, keys::coine);
        ASSERT_TRUE(level->Win());
        EXPECT_TRUE(Shown(e, "/Canvas/WinPanel"));
        EXPECT_EQ(level->outcome(), levelflow::Outcome::Won);
        const int medal = bestrun::instance ? bestrun::instance->award().paid : 0;
        const int reward = level->result().reward;
        EXPECT_EQ(reward > 0, m.paysReward) << reward;
        EXPECT_EQ(prefs::Get(e, keys::coine), coins + reward + medal);
        EXPECT_FALSE(level->Win());
        EXPECT_FALSE(level->Fail());
        EXPECT_FALSE(Shown(e, "/Canvas/FailPanel"));
        Frames(e, 2);
        EXPECT_EQ(prefs::Get(e, keys::coine), coins + reward + medal) << "paid once";

        // Next: the kind's own level number advances and its scene loads.
        Press(e, "/Canvas/WinPanel/Next");
        UntilSceneChanges(e, level);
        Frames(e, 1);
        EXPECT_EQ(e.activeScene(), m.scene);
        EXPECT_EQ(gamestate::run.*(m.number), 4);
        EXPECT_EQ(gamestate::run.lvno + gamestate::run.stuntlvno, 4) << "the other number stands";
        level = LevelController::Of(e);
        ASSERT_TRUE(level);

        // Home, from the pause panel: the main menu, counted in every kind of level.
        Frames(e, 2);
        Press(e, m.pauseButton);
        Events(e);
        Press(e, "/Canvas/PausePanel/Home");
        UntilSceneChanges(e, level);
        Frames(e, 1);
        EXPECT_EQ(e.activeScene(), "mainmenu");
        std::vector<std::string> events = Events(e);
        EXPECT_NE(std::find(events.begin(), events.end(), "Gameplay_Home_butn"), events.end());
        EXPECT_EQ(e.timeScale, 1);
    }
}

}  // namespace
