// citydrive: the game in a window, or headless driven by a scenario file.
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "app/frame_report.h"
#include "app/game.h"
#include "app/locale.h"
#include "app/scenario.h"
#include "app/window_host.h"

namespace {

// ParseArgs prints this text and then the scenario commands. It is kept by hand, so an option or
// default changed in Options or ParseArgs has to be changed here too.
const char* kHelp = R"(usage: citydrive [options]

  (no options)            play in a 1280x720 window (headless typical run where no window exists)
  --headless              run without a window; alone, runs scenarios/typical_run.scn and
                          prints what happens
  --scenario FILE         run a scenario file; headless, exit 0 when every check held,
                          1 when one failed, 2 on a scene or scenario error (a folder
                          is refused: give one .scn file)
  --record FILE           write the player's inputs as a scenario (windowed play)
  --frame-report FILE     write per-scene frame figures as JSON: times, the engine's steps,
                          heap allocations, and windowed the GPU's counts
  --screenshots DIR       save a screenshot of each scene shown in the window
  --window-size WxH       the window's size in points (default 1280x720; 844x390 is a phone
                          held sideways, which gets the phone layout)
  --replay-frames DIR     save each frame of an instant replay in the window as
                          DIR/replay_NNNNN.png (an image sequence to make a clip from)
  --realtime              play a scenario in the window at the pace of the clock, to watch and
                          hear it (without it, as fast as the frames can be drawn)
  --frame-delay MS        windowed play: every drawn frame takes at least MS milliseconds (a
                          slow machine, for tests of the clock)
  --quit-after SECONDS    windowed play: close after this much time on the clock and print
                          the clock's and the game's time
  --require-window        fail (status 2) instead of running headless when no window opens
  --data-dir DIR          the data folder (save.db, analytics.jsonl, crashes/); default
                          $XDG_DATA_HOME/citydrive or ~/.local/share/citydrive
  --fresh-data            start from an empty save: removes save.db and analytics.jsonl from
                          the data folder first (tests and demos)
  --remote-config FILE    the remote configuration document (default config/remote_config.json)
  --ad-network FILE       the simulated ad network settings (default config/ad_network.json)
  --tuning FILE           rewards, prices and the level count (default config/tuning.json)
  --seed N                seed the game's random numbers, so runs repeat
  --trace                 print every command, developer log line and analytics event
  --help                  this text
)";

// An empty string means that the option was not given; main tests for that before it replaces a
// default path of GameOptions.
struct Options {
    bool headless = false;
    bool trace = false;
    bool fresh = false;
    bool requireWindow = false;
    bool realtime = false;
    std::string scenario, record, frameReport, dataDir, remoteConfig, adNetwork, tuning, screenshots, replayFrames;
    unsigned seed = 1;
    int windowWidth = 1280, windowHeight = 720;
    double frameDelayMs = 0, quitAfterSeconds = 0;
};

// Reads the arguments from left to right, so the last of a repeated option wins. Stops at the
// first error with its message already printed and `o` partly filled; main then returns 2 without
// using it.
bool ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves the loop's own `i` on, so the value is not read again as an option. The next
        // argument is taken as it stands, even when it begins with dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "citydrive: " << a << " needs a value\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::cout << kHelp << "\nscenario commands (one a line, # starts a comment):\n" << app::ScenarioHelp();
            // Leaves at once with status 0, so arguments after --help are not checked.
            std::exit(0);
        } else if (a == "--headless") o.headless = true;
        else if (a == "--trace") o.trace = true;
        else if (a == "--fresh-data") o.fresh = true;
        else if (a == "--require-window") o.requireWindow = true;
        else if (a == "--realtime") o.realtime = true;
        else if (a == "--scenario") { if (!value(o.scenario)) return false; }
        else if (a == "--record") { if (!value(o.record)) return false; }
        else if (a == "--frame-report") { if (!value(o.frameReport)) return false; }
        else if (a == "--screenshots") { if (!value(o.screenshots)) return false; }
        else if (a == "--replay-frames") { if (!value(o.replayFrames)) return false; }
        else if (a == "--data-dir") { if (!value(o.dataDir)) return false; }
        else if (a == "--remote-config") { if (!value(o.remoteConfig)) return false; }
        else if (a == "--ad-network") { if (!value(o.adNetwork)) return false; }
        else if (a == "--tuning") { if (!value(o.tuning)) return false; }
        else if (a == "--window-size") {
            std::string s;
            if (!value(s)) return false;
            int w = 0, h = 0;
            char x = 0, rest = 0;
            // The fourth conversion is there to catch trailing text: "1280x720" fills three fields
            // and passes, "1280x720p" fills four and "1280x" two, and both are refused.
            if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 320 || h < 180 ||
                w > 7680 || h > 4320) {
                std::cerr << "citydrive: --window-size takes WIDTHxHEIGHT, from 320x180 to 7680x4320\n";
                return false;
            }
            o.windowWidth = w;
            o.windowHeight = h;
        } else if (a == "--frame-delay" || a == "--quit-after") {
            std::string s;
            if (!value(s)) return false;
            char* end = nullptr;
            double v = std::strtod(s.c_str(), &end);
            // `end` must have reached the end of the text, so "16ms" is refused. The empty string
            // needs its own test because strtod leaves `end` on the terminator there too. strtod
            // also reads "inf" and "nan", and a NaN would pass both range comparisons, hence
            // isfinite.
            if (s.empty() || !end || *end || !std::isfinite(v) || v < 0 || v > 86400) {
                std::cerr << "citydrive: " << a << " takes a number from 0 to 86400\n";
                return false;
            }
            (a == "--frame-delay" ? o.frameDelayMs : o.quitAfterSeconds) = v;
        } else if (a == "--seed") {
            std::string s;
            if (!value(s)) return false;
            char* end = nullptr;
            // The base is fixed at 10, so "010" is ten and "0x10" stops at the x and is refused
            // below.
            unsigned long v = std::strtoul(s.c_str(), &end, 10);
            if (!end || *end) {
                std::cerr << "citydrive: --seed takes a whole number\n";
                return false;
            }
            o.seed = static_cast<unsigned>(v);
        } else {
            std::cerr << "citydrive: unknown option " << a << " (see --help)\n";
            return false;
        }
    }
    return true;
}

std::string DefaultScenario() {
    namespace fs = std::filesystem;
    // A scenario under the working directory comes before the source tree's, whose place is fixed
    // when the program is built.
    if (fs::exists("scenarios/typical_run.scn")) return "scenarios/typical_run.scn";
    return std::string(CITYDRIVE_SOURCE_DIR) + "/scenarios/typical_run.scn";
}

}  // namespace

namespace {
// Removes the save and event log from a data folder (--fresh-data); false, saying why, when another
// running copy of the game has the folder.
bool ClearData(const std::string& dataDir) {
    std::string err;
    std::string dir = engine::ResolveDataDir(dataDir, err);
    // With no usable folder there is nothing to remove. The run goes on, and Game::Boot resolves
    // the folder again and reports the problem on its log.
    if (dir.empty()) return true;
    bool inUse = false;
    // Held until this function returns, so no other copy can open the save while its files go, and
    // let go before Game::Boot takes the same lock for itself.
    auto lock = engine::DataDirLock::Acquire(dir, err, &inUse);
    // Only a folder in use stops the run. A lock that fails for another reason does not, which is
    // also how Game::Boot treats it.
    if (inUse) {
        std::cerr << "citydrive: " << err << "\n";
        return false;
    }
    // SQLite keeps recent writes in the -wal file and its index in -shm, so they must go together
    // with save.db; a log left behind would belong to a database that is gone.
    for (const char* f : {"save.db", "save.db-wal", "save.db-shm", "analytics.jsonl"}) {
        std::error_code ec;
        // The error_code form does not throw, and a file that is not there is no error, so a
        // folder that never held a save passes.
        std::filesystem::remove(dir + "/" + f, ec);
    }
    return true;
}
}  // namespace

// Tries the window first unless --headless is given, and falls through to the headless scenario
// run when no window opens. Bad arguments, a data folder in use, an unreadable scenario and an
// unwritable report all return 2; otherwise the status comes from the run itself.
int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) return 2;

    app::GameOptions game;
    game.dataDir = o.dataDir;
    game.seed = o.seed;
    game.systemLocales = app::SystemLocales();
    // Made absolute so that it names the same file whatever the working directory is later.
    // Without the option the default path of GameOptions stays.
    if (!o.remoteConfig.empty()) game.remoteConfigPath = std::filesystem::absolute(o.remoteConfig).string();
    if (!o.adNetwork.empty()) game.adNetworkPath = o.adNetwork;
    if (!o.tuning.empty()) game.tuningPath = o.tuning;
    // Has to come before either kind of run: once a Game has booted it holds the folder's lock and
    // has the database open.
    if (o.fresh && !ClearData(o.dataDir)) return 2;

    if (!o.headless) {
        app::WindowRunOptions run;
        run.scenario = o.scenario;
        run.record = o.record;
        run.frameReport = o.frameReport;
        run.screenshotDir = o.screenshots;
        run.replayFramesDir = o.replayFrames;
        // Set only for a folder named on the command line; otherwise the default of
        // WindowRunOptions stands.
        if (!o.dataDir.empty()) run.shareDir = o.dataDir + "/shares";
        run.trace = o.trace;
        run.realtime = o.realtime;
        run.width = o.windowWidth;
        run.height = o.windowHeight;
        run.frameDelayMs = o.frameDelayMs;
        run.quitAfterSeconds = o.quitAfterSeconds;
        int rc = app::RunWindowed(game, run, std::cout);
        // kNoWindow is the one result that is not an exit status; it lets the code below run the
        // game headless.
        if (rc != app::kNoWindow) return rc;
        if (o.requireWindow) return 2;
        std::cout << "citydrive: running headless instead.\n";
        if (!o.replayFrames.empty()) std::cout << "citydrive: --replay-frames needs the window; no frames are saved.\n";
    }

    // Asked only for a run that was headless from the start, because the fallback above has
    // already printed this line.
    if (o.headless && !o.replayFrames.empty())
        std::cout << "citydrive: --replay-frames needs the window; no frames are saved.\n";
    // A copy, since the default scenario below turns tracing on whatever the option says.
    bool trace = o.trace;
    std::string scenarioFile = o.scenario;
    if (scenarioFile.empty()) {
        scenarioFile = DefaultScenario();
        trace = true;  // the typical run shows what happens
        // With --data-dir the typical run plays on that folder, and its save is cleared only if
        // --fresh-data asked for it.
        if (o.dataDir.empty()) {
            // The demonstration keeps its own save beside the player's, fresh each time.
            std::string err;
            std::string base = engine::ResolveDataDir("", err);
            if (!base.empty()) {
                // The lock is per folder, so with a folder of its own the demonstration can run
                // while the player's game is open. When no base folder can be resolved, dataDir
                // stays empty and Boot deals with it.
                game.dataDir = base + "/typical-run";
                // Fails when another demonstration is still running on the same folder.
                if (!ClearData(game.dataDir)) return 2;
            }
        }
    }

    app::Scenario scenario;
    std::vector<std::string> errors;
    // Done before any Game exists, so a faulty scenario prints its errors without the engine
    // starting or the data folder being locked.
    if (!app::LoadScenario(scenarioFile, scenario, errors)) {
        for (auto& e : errors) std::cerr << e << "\n";
        return 2;
    }
    app::FrameReport report;
    app::SceneVisit visit;
    // Stays empty without --frame-report, and then no samples are gathered. The lambda holds
    // references to `report` and `visit`, which therefore have to outlive RunScenario.
    // SceneVisit::Next counts its calls, so it must be called once per frame, no more and no less.
    std::function<void(engine::Engine&)> afterFrame;
    if (!o.frameReport.empty())
        afterFrame = [&](engine::Engine& e) { report.Add(e.activeScene(), app::HeadlessSample(e, visit.Next(e))); };
    app::RunResult r = app::RunScenario(scenario, game, std::cout, trace, afterFrame);
    // `checks` includes the failed ones: 12 checks with 2 failures print as 10 passed, 2 failed.
    std::cout << r.checks - r.failures << " passed, " << r.failures << " failed\n";
    // Written whether or not the checks held, so a failed run still leaves its figures. A report
    // that cannot be written returns 2 in place of the run's own status.
    if (!o.frameReport.empty()) {
        std::string error;
        if (!report.Write(o.frameReport, error)) {
            std::cerr << error << "\n";
            return 2;
        }
    }
    return r.ExitCode();
}
