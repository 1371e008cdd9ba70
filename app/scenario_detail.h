#pragma once

// The scenario runner's inside, shared by its files: reading words and numbers
// (scenario_words.cpp), the runner that plays a scenario on a game (scenario_runner.cpp), and
// the table of commands (scenario_commands.cpp). Nothing outside app/scenario*.cpp includes it.

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "app/scenario.h"
#include "core/components.h"
#include "core/strings.h"
#include "servers/render/layout.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/analytics.h"
#include "servers/sdk/consent.h"
#include "servers/sdk/remote_config.h"
#include "world/vehicle/settings.h"

namespace app::scenario_detail {

using engine::Component;
using engine::GameObject;
using engine::Kind;
using engine::TypeDesc;

// ---- words and numbers ----

// The longest stretch of game time one `wait`, `frames` or `ads latency` may ask for, so a run
// always ends.
inline constexpr double kMaxSeconds = 3600;
inline constexpr int kMaxFrames = 1000000;
// The most a view may turn in one frame (a look line), in degrees either way.
inline constexpr double kMaxLookDegrees = 100000;

bool Tokenize(const std::string& line, std::vector<ScenarioToken>& out, std::string& error);
// The one reading of numbers for every command: the whole word is the number (no stray byte,
// NUL included), and it is finite.
bool ParseNumber(const std::string& s, double& out);
// A number that also fits a float field.
bool ParseFloat(const std::string& s, float& out);
bool ParseInt(const std::string& s, int& out);
bool IsNumber(const std::string& s);
bool IsFloat(const std::string& s);
bool IsInt(const std::string& s);
bool InRange(const std::string& s, double lo, double hi);
// Values of words the parser has already checked.
double Num(const ScenarioCommand& c, size_t i);
float Flt(const ScenarioCommand& c, size_t i);
int Int(const ScenarioCommand& c, size_t i);
bool IsBoolWord(const std::string& s);

inline const std::set<std::string> kBannerSizes = {"standard", "rectangle", "adaptive", "adaptive-500", "smart"};
inline const std::set<std::string> kBannerStates = {"shown", "hidden", "none"};
inline const std::set<std::string> kFullScreens = {"none", "interstitial", "rewarded", "rewarded_interstitial", "app_open"};

// ---- running ----

std::string FormatFloat(double v);
std::string FormatObject(const GameObject* o);
std::string FormatValue(const TypeDesc& d, void* place);

// What a target named: a field (with its storage), and the object or component it stands for.
struct Target {
    const TypeDesc* desc = nullptr;
    void* place = nullptr;
    Component* component = nullptr;
    GameObject* object = nullptr;
    std::string error;

    bool ok() const { return error.empty(); }
    GameObject* AsObject() const { return object ? object : (component ? &component->gameObject() : nullptr); }
    template <class T>
    T* As() const {
        if (component)
            if (auto* t = dynamic_cast<T*>(component)) return t;
        GameObject* o = AsObject();
        return o ? o->GetComponent<T>() : nullptr;
    }
};

class Runner;

// When a command runs: before the first frame (set-up, at the top of the file), in the run, or
// set-up at the top and an action later.
enum class Phase { Setup, Run, Either };

// One scenario command: the parser checks its words, the runner acts on them, `--help` and the
// README list its usage and what it does.
struct CommandDef {
    std::string key;    // the first word, or the first two ("expect text", "ads fill")
    std::string usage;  // the form, as help shows it
    std::string help;   // what it does, in a line
    Phase phase = Phase::Run;
    // Shape errors list every form of the first word ("use: ads fill on|off, ads latency ...").
    bool familyUsage = false;
    // Answers "" when the words fit, kUse for "use: USAGE", else the error.
    std::function<std::string(const ScenarioCommand&)> check;
    // Set-up: applied to the engine before its first frame; with `holds`, again after each
    // `app restart` (the world outside the program).
    std::function<void(Runner&, engine::Engine&, const ScenarioCommand&)> setup;
    bool holds = false;
    // In the run.
    std::function<void(Runner&, const ScenarioCommand&)> run;
};

inline constexpr const char* kUse = "\x01use";

// The photo a scenario asked the window for, until the window takes it.
std::string& PendingPhoto();

// Every command, in the order help lists them.
const std::vector<CommandDef>& Commands();

// The command a line names: its first two words, else its first.
const CommandDef* FindCommand(const ScenarioCommand& c);

// Plays one scenario on a game, line by line, and keeps the result.
class Runner {
public:
    std::function<void(engine::Engine&)> afterFrame;
    std::function<bool()> stopRequested;

    Runner(const Scenario& s, GameOptions options, std::ostream& out, bool trace)
        : scenario_(s), game_(std::move(options)), out_(out), trace_(trace) {
        game_.onLog = [this](engine::LogLevel level, const std::string& text) {
            logLines_.push_back(text);
            if (trace_) out_ << "  [" << engine::LogLevelName(level) << "] " << text << "\n";
        };
        game_.onEvent = [this](const sdk::AnalyticsEvent& e) {
            events_.push_back(e.name);
            if (trace_) out_ << "  [event] " << e.name << "\n";
        };
    }

    RunResult Run();

    // The set-up lines, before the first frame. The services' and the device's settings belong
    // to the world outside the program, so they hold again after `app restart`, with the
    // network's fill as the run last set it.
    void Prepare(engine::Engine& e, bool boot);

    void Execute(const ScenarioCommand& c0);

    void Restart(const std::string& scene);

    void SetFill(bool on);

    void ClearEvents() { eventMark_ = events_.size(); }
    void ClearLog() { logMark_ = logLines_.size(); }
    void Print(const std::string& line) { out_ << line << "\n"; }

    sdk::AdService* Ads();

    void SceneError(const std::string& message);

    std::string Describe(const ScenarioCommand& c) const;

    // A check that could not be made counts as a failed check, so the passed count never goes
    // below zero.
    void Fail(const std::string& what);

    void Check(bool ok, const std::string& what);

    engine::Engine& E() { return game_.engine(); }

    // ---- targets ----

    Component* LiveComponent(const engine::ComponentType& type, std::string& error);

    // Walks ".member" and "[index]" steps from a field.
    bool Walk(Target& t, const std::string& rest, const std::string& full);

    Target Resolve(const std::string& text);

    // Replaces every ${TARGET} with the target's current value.
    bool Substitute(std::string& s);

    // ---- time ----

    bool Frame();

    void Wait(double seconds);

    // ---- acting ----

    engine::Button* ButtonOf(const Target& t);

    void Press(engine::Button* b);

    bool ParseScalar(const TypeDesc& d, const ScenarioToken& tok, void* place);

    // A scalar the checks compare: the field, or a slider's or scrollbar's value.
    bool ScalarOf(const Target& t, double& out);

    bool TextOf(const Target& t, std::string& out);

    bool ColorOf(const Target& t, engine::Color& out);

    Target Need(const std::string& text);

    void Call(const ScenarioCommand& c);

    std::string StoreValue(const std::string& key);

    void SetActive(const std::string& target, bool on);

    void ExpectActive(const ScenarioCommand& c, bool inHierarchy);

    void ExpectText(const ScenarioCommand& c, bool label);

    // The text as the player reads it in the language chosen: a text widget's, or a button's label.
    void ExpectShown(const ScenarioCommand& c);

    void ExpectStore(const ScenarioCommand& c);

    void ExpectEvents(const ScenarioCommand& c);

    bool Logged(const std::string& text) const;

    void ExpectNumber(const ScenarioCommand& c, double got, double tol);

    // mark TARGET keeps what print shows of it, for expect unchanged and expect changed.
    std::map<std::string, std::string> marks;

private:
    size_t logMark_ = 0;
    // The network's fill as an `ads fill` in the run last set it.
    std::optional<bool> fill_;

    const Scenario& scenario_;
    Game game_;
    std::ostream& out_;
    bool trace_;
    RunResult result_;
    int line_ = 0;
    std::vector<std::string> logLines_;
    std::vector<std::string> events_;
    size_t eventMark_ = 0;
};

}  // namespace app::scenario_detail
