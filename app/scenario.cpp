/*
 * Turns scenario text into a checked Scenario and hands it to a Runner. LoadScenario reads the
 * file for ParseScenario, which splits each line into words, finds its definition in the Commands
 * table and runs that definition's check before filing the line as set-up or run. Parsing goes on
 * after a bad line, so one pass gathers the errors of the whole text. ScenarioHelp prints from the
 * same table.
 */
#include "app/scenario.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/scenario_detail.h"

namespace app {

using namespace scenario_detail;

bool ParseScenario(const std::string& file, const std::string& text, Scenario& out,
                   std::vector<std::string>& errors) {
    out = Scenario();
    out.file = file;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool running = false;
    auto error = [&](const std::string& message) {
        errors.push_back(file + ":" + std::to_string(lineNo) + ": " + message);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        ScenarioCommand c;
        c.line = lineNo;
        std::string err;
        if (!Tokenize(line, c.words, err)) {
            error(err);
            continue;
        }
        if (c.words.empty()) continue;
        if (c.words[0].quoted) {
            error("a command starts with a word");
            continue;
        }
        // The usage of every command the first word starts, for a line that fits none of them.
        auto familyUsage = [&]() {
            std::vector<std::string> forms;
            for (const CommandDef& s : Commands())
                if (s.familyUsage && s.key.substr(0, s.key.find(' ')) == c.Word(0)) forms.push_back(s.usage);
            std::string use;
            // Three forms join as "use: A, B or C".
            for (size_t i = 0; i < forms.size(); ++i)
                use += (i == 0 ? "use: " : (i + 1 == forms.size() ? " or " : ", ")) + forms[i];
            return use;
        };
        const CommandDef* def = FindCommand(c);
        if (!def) {
            if (c.Word(0) == "expect") err = "unknown check 'expect " + c.Word(1) + "'";
            else if ((err = familyUsage()).empty()) err = "unknown command '" + c.Word(0) + "'";
            error(err);
            continue;
        }
        err = def->check(c);
        // A check answers kUse to ask for the usage text in place of a message of its own.
        if (err == kUse) err = def->familyUsage ? familyUsage() : "use: " + def->usage;
        if (!err.empty()) {
            error(err);
            continue;
        }
        // An Either command is set-up until the first run command and an action after it.
        bool isSetup = def->phase == Phase::Setup || (def->phase == Phase::Either && !running);
        if (isSetup && running) {
            error("'" + c.Word(0) + "' is a set-up command and belongs at the top, before the run");
            continue;
        }
        if (isSetup) out.setup.push_back(c);
        else {
            running = true;
            out.commands.push_back(c);
        }
    }
    // Pass an empty list: errors is not cleared here, so older entries also make the answer false.
    return errors.empty();
}

bool LoadScenario(const std::string& file, Scenario& out, std::vector<std::string>& errors) {
    std::error_code ec;
    // On some platforms a folder opens as a stream without an error, so it is ruled out first.
    if (std::filesystem::is_directory(file, ec)) {
        errors.push_back(file + ": is a folder; give one scenario file (.scn)");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.push_back(file + ": cannot be read");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        errors.push_back(file + ": cannot be read");
        return false;
    }
    return ParseScenario(file, ss.str(), out, errors);
}

std::string TakePhotoRequest() {
    std::string name;
    // The swap takes the name and clears the request in one step, so each request is answered
    // once.
    name.swap(PendingPhoto());
    return name;
}

std::string ScenarioHelp() {
    std::string s;
    for (const CommandDef& c : Commands()) {
        std::string form = "  " + c.usage;
        // Help texts start at column 42; a form that already fills those columns pushes its help
        // onto the next line.
        if (form.size() < 42) form += std::string(42 - form.size(), ' ');
        else form += "\n" + std::string(42, ' ');
        s += form + c.help + (c.phase == Phase::Setup ? " (set-up)" : "") + "\n";
    }
    return s;
}

RunResult RunScenario(const Scenario& scenario, GameOptions options, std::ostream& out, bool trace,
                      std::function<void(engine::Engine&)> afterFrame, std::function<bool()> stopRequested) {
    Runner r(scenario, std::move(options), out, trace);
    r.afterFrame = std::move(afterFrame);
    r.stopRequested = std::move(stopRequested);
    return r.Run();
}

}  // namespace app

