#include "app/scenario.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "platform/engine/components.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/analytics.h"
#include "platform/sdk/consent.h"
#include "platform/sdk/remote_config.h"
#include "platform/vehicle/settings.h"

namespace app {

using engine::Component;
using engine::GameObject;
using engine::Kind;
using engine::TypeDesc;

// ---- parsing ----

namespace {

bool Tokenize(const std::string& line, std::vector<ScenarioToken>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    text += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                text += line[i++];
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
            out.push_back({text, true});
            continue;
        }
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        out.push_back({word, false});
    }
    return true;
}

bool IsNumber(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

bool IsInt(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX;
}

bool IsBoolWord(const std::string& s) { return s == "true" || s == "false"; }

const std::set<std::string> kSetupCommands = {"start",     "store",   "seed",   "remote",
                                               "analytics", "consent", "device", "ads"};

// "ads close" and "ads earn" act on what is on screen; the other "ads" lines set up the network.
bool IsSetupCommand(const ScenarioCommand& c) {
    if (c.Word(0) == "ads") return c.Word(1) == "fill" || c.Word(1) == "latency";
    return kSetupCommands.count(c.Word(0)) > 0;
}

// Set-up at the top, an action later in the run.
bool AlsoActs(const ScenarioCommand& c) { return c.Word(0) == "ads" && c.Word(1) == "fill"; }

const std::set<std::string> kBannerSizes = {"standard", "rectangle", "adaptive", "adaptive-500", "smart"};
const std::set<std::string> kBannerStates = {"shown", "hidden", "none"};
const std::set<std::string> kFullScreens = {"none", "interstitial", "rewarded", "rewarded_interstitial", "app_open"};

// Checks a command's shape; answers an error text or empty.
std::string CheckShape(const ScenarioCommand& c) {
    const std::string cmd = c.Word(0);
    const size_t n = c.words.size();
    auto need = [&](size_t lo, size_t hi) -> std::string {
        if (n < lo || n > hi) return "'" + cmd + "' takes " + std::to_string(lo - 1) +
                                      (hi != lo ? " to " + std::to_string(hi - 1) : "") + " arguments";
        return "";
    };
    auto quoted = [&](size_t i) { return i < n && c.words[i].quoted; };
    if (cmd == "start") return need(2, 2);
    if (cmd == "seed") return n == 2 && IsInt(c.Word(1)) ? "" : "'seed' takes an integer";
    if (cmd == "remote") {
        if (n == 2 && c.Word(1) == "fail" && !quoted(1)) return "";
        return n == 3 && !quoted(1) && quoted(2) ? "" : "use: remote KEY \"value\" or remote fail";
    }
    if (cmd == "analytics") return n == 3 && c.Word(1) == "deps" && IsInt(c.Word(2)) ? "" : "use: analytics deps N";
    if (cmd == "consent") {
        sdk::ConsentOutcome outcome;
        return n == 2 && sdk::ParseConsentOutcome(c.Word(1), outcome) ? ""
                                                                       : "use: consent given|refused|error|form-error";
    }
    if (cmd == "device")
        return n == 3 && c.Word(1) == "ram" && IsInt(c.Word(2)) && std::stoi(c.Word(2)) > 0 ? "" : "use: device ram MB";
    if (cmd == "ads") {
        if (n == 3 && c.Word(1) == "fill" && (c.Word(2) == "on" || c.Word(2) == "off")) return "";
        if (n == 3 && c.Word(1) == "latency" && IsNumber(c.Word(2)) && std::stod(c.Word(2)) >= 0) return "";
        if (n == 2 && (c.Word(1) == "close" || c.Word(1) == "earn")) return "";
        return "use: ads fill on|off, ads latency SECONDS, ads close or ads earn";
    }
    if (cmd == "store") {
        if (c.Word(1) != "set" || n != 4) return "use: store set KEY INT|\"text\"";
        if (!quoted(3) && !IsInt(c.Word(3))) return "store set: the value is an integer or a quoted text";
        return "";
    }
    if (cmd == "wait") return n == 2 && IsNumber(c.Word(1)) && std::stod(c.Word(1)) >= 0 ? "" : "'wait' takes a number of seconds";
    if (cmd == "frames") return n == 2 && IsInt(c.Word(1)) && std::stoi(c.Word(1)) >= 0 ? "" : "'frames' takes a whole number";
    if (cmd == "call") {
        if (n < 2 || n > 3 || c.Word(1).find('.') == std::string::npos) return "use: call TYPE.OP [ARG]";
        return "";
    }
    if (cmd == "click" || cmd == "press" || cmd == "show" || cmd == "hide" || cmd == "print" || cmd == "mark")
        return need(2, 2);
    if (cmd == "drag") return n == 4 && IsNumber(c.Word(2)) && IsNumber(c.Word(3)) ? "" : "use: drag TARGET DX DY";
    if (cmd == "type") return n == 3 && quoted(2) ? "" : "use: type TARGET \"text\"";
    if (cmd == "drive") {
        if (n != 4) return "use: drive THROTTLE STEER BRAKE";
        for (size_t i = 1; i < 4; ++i)
            if (!IsNumber(c.Word(i))) return "drive: THROTTLE STEER BRAKE are numbers from -1 to 1";
        return "";
    }
    if (cmd == "walk") return n == 3 && IsNumber(c.Word(1)) && IsNumber(c.Word(2)) ? "" : "use: walk FORWARD STRAFE";
    if (cmd == "move") {
        if (n == 4 && c.Word(2) == "to") return "";
        if (n == 5 && IsNumber(c.Word(2)) && IsNumber(c.Word(3)) && IsNumber(c.Word(4))) return "";
        return "use: move TARGET X Y Z or move TARGET to TARGET2";
    }
    if (cmd == "hold") return n == 2 && (c.Word(1) == "on" || c.Word(1) == "off") ? "" : "use: hold on|off";
    if (cmd == "app") {
        if (c.Word(1) == "restart" && (n == 2 || n == 3)) return "";
        if ((c.Word(1) == "background" || c.Word(1) == "foreground") && n == 2) return "";
        return "use: app restart [SCENE], app background or app foreground";
    }
    if (cmd == "set") return need(3, 3);
    if (cmd == "clear") return n == 2 && (c.Word(1) == "events" || c.Word(1) == "log") ? "" : "use: clear events|log";
    if (cmd == "expect") {
        const std::string what = c.Word(1);
        if (what == "scene") return (n == 3 || (n == 4 && c.Word(2) == "not")) ? "" : "use: expect scene [not] NAME";
        if (what == "active" || what == "visible" || what == "interactable")
            return n == 4 && IsBoolWord(c.Word(3)) ? "" : "use: expect " + what + " TARGET true|false";
        if (what == "text" || what == "label") return n == 4 && quoted(3) ? "" : "use: expect " + what + " TARGET \"text\"";
        if (what == "color") {
            if (n != 7) return "use: expect color TARGET R G B A";
            for (size_t i = 3; i < 7; ++i)
                if (!IsNumber(c.Word(i))) return "expect color: R G B A are numbers";
            return "";
        }
        if (what == "value") {
            if (n != 4 && n != 5) return "use: expect value TARGET V [TOLERANCE]";
            if (!IsNumber(c.Word(3)) && !IsBoolWord(c.Word(3)) && !quoted(3)) return "expect value: V is a number";
            if (n == 5 && !IsNumber(c.Word(4))) return "expect value: the tolerance is a number";
            return "";
        }
        if (what == "enabled") return n == 5 && IsBoolWord(c.Word(4)) ? "" : "use: expect enabled TARGET COMPONENTTYPE true|false";
        if (what == "exists") return n == 4 && IsBoolWord(c.Word(3)) ? "" : "use: expect exists PATH true|false";
        if (what == "kinematic") return n == 4 && IsBoolWord(c.Word(3)) ? "" : "use: expect kinematic TARGET true|false";
        if (what == "position") {
            if (n != 6) return "use: expect position TARGET X Y Z";
            for (size_t i = 3; i < 6; ++i)
                if (!IsNumber(c.Word(i))) return "expect position: X Y Z are numbers";
            return "";
        }
        if (what == "parent") return n == 4 ? "" : "use: expect parent TARGET TARGET2|none";
        if (what == "unchanged" || what == "changed") return n == 3 ? "" : "use: expect " + what + " TARGET";
        if (what == "count") return n == 4 && IsInt(c.Word(3)) ? "" : "use: expect count TARGET N";
        if (what == "store") {
            if (n != 4) return "use: expect store KEY INT|\"text\"|absent";
            if (!quoted(3) && !IsInt(c.Word(3)) && c.Word(3) != "absent") return "expect store: INT, \"text\" or absent";
            return "";
        }
        if (what == "events") {
            for (size_t i = 2; i < n; ++i)
                if (!quoted(i)) return "expect events: event names are quoted";
            return "";
        }
        if (what == "log" || what == "nolog" || what == "url") return n == 3 && quoted(2) ? "" : "use: expect " + what + " \"text\"";
        if (what == "volume" || what == "timescale") return n == 3 && IsNumber(c.Word(2)) ? "" : "use: expect " + what + " V";
        if (what == "framerate" || what == "quality" || what == "scheme")
            return n == 3 && IsInt(c.Word(2)) ? "" : "use: expect " + what + " N";
        if (what == "banner") {
            sdk::AdPosition position;
            if (n == 5 && sdk::ParseAdPosition(c.Word(2), position) && kBannerSizes.count(c.Word(3)) &&
                kBannerStates.count(c.Word(4)))
                return "";
            return "use: expect banner top|bottom|top-left|top-right|bottom-left|bottom-right|center "
                   "standard|rectangle|adaptive|adaptive-500|smart shown|hidden|none";
        }
        if (what == "fullscreen")
            return n == 3 && kFullScreens.count(c.Word(2))
                       ? ""
                       : "use: expect fullscreen none|interstitial|rewarded|rewarded_interstitial|app_open";
        return "unknown check 'expect " + what + "'";
    }
    return "unknown command '" + cmd + "'";
}

}  // namespace

bool ParseScenario(const std::string& file, const std::string& text, Scenario& out,
                   std::vector<std::string>& errors) {
    out = Scenario();
    out.file = file;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool running = false;
    while (std::getline(in, line)) {
        ++lineNo;
        ScenarioCommand c;
        c.line = lineNo;
        std::string err;
        if (!Tokenize(line, c.words, err)) {
            errors.push_back(file + ":" + std::to_string(lineNo) + ": " + err);
            continue;
        }
        if (c.words.empty()) continue;
        if (c.words[0].quoted) {
            errors.push_back(file + ":" + std::to_string(lineNo) + ": a command starts with a word");
            continue;
        }
        err = CheckShape(c);
        if (!err.empty()) {
            errors.push_back(file + ":" + std::to_string(lineNo) + ": " + err);
            continue;
        }
        bool isSetup = IsSetupCommand(c);
        if (isSetup && running && AlsoActs(c)) isSetup = false;
        if (isSetup && running) {
            errors.push_back(file + ":" + std::to_string(lineNo) + ": '" + c.Word(0) +
                             "' is a set-up command and belongs at the top, before the run");
            continue;
        }
        if (isSetup) out.setup.push_back(c);
        else {
            running = true;
            out.commands.push_back(c);
        }
    }
    return errors.empty();
}

bool LoadScenario(const std::string& file, Scenario& out, std::vector<std::string>& errors) {
    std::ifstream in(file);
    if (!in) {
        errors.push_back(file + ": cannot be read");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseScenario(file, ss.str(), out, errors);
}

// ---- running ----

namespace {

std::string FormatFloat(double v) {
    std::ostringstream s;
    s << std::setprecision(6) << v;
    return s.str();
}

std::string FormatObject(const GameObject* o) {
    if (!o) return "none";
    engine::Vec3 p = o->transform.position();
    return o->Path() + " (" + FormatFloat(p.x) + ", " + FormatFloat(p.y) + ", " + FormatFloat(p.z) + ") " +
           (o->activeInHierarchy() ? "active" : (o->activeSelf() ? "active (hidden by a parent)" : "inactive"));
}

std::string FormatValue(const TypeDesc& d, void* place) {
    switch (d.kind) {
        case Kind::Int: return std::to_string(*static_cast<int*>(place));
        case Kind::Float: return FormatFloat(*static_cast<float*>(place));
        case Kind::Bool: return *static_cast<bool*>(place) ? "true" : "false";
        case Kind::String: return "\"" + *static_cast<std::string*>(place) + "\"";
        case Kind::Color: {
            auto& c = *static_cast<engine::Color*>(place);
            return "(" + FormatFloat(c.r) + ", " + FormatFloat(c.g) + ", " + FormatFloat(c.b) + ", " + FormatFloat(c.a) + ")";
        }
        case Kind::Vec3: {
            auto& v = *static_cast<engine::Vec3*>(place);
            return "(" + FormatFloat(v.x) + ", " + FormatFloat(v.y) + ", " + FormatFloat(v.z) + ")";
        }
        case Kind::Object: return FormatObject(d.readObject(place));
        case Kind::Component: {
            Component* c = d.readComponent(place);
            if (!c) return "none";
            std::string v = FormatObject(&c->gameObject()) + " " + c->TypeName();
            // What the player sees of a text or a bar.
            if (auto* t = dynamic_cast<engine::Text*>(c)) v += " \"" + t->text + "\"";
            else if (auto* f = dynamic_cast<engine::InputField*>(c)) v += " \"" + f->text + "\"";
            else if (auto* m = dynamic_cast<engine::TextMesh*>(c)) v += " \"" + m->text + "\"";
            else if (auto* sl = dynamic_cast<engine::Slider*>(c)) v += " " + FormatFloat(sl->value);
            return v;
        }
        case Kind::List: {
            std::string s = "[";
            size_t n = d.size(place);
            for (size_t i = 0; i < n; ++i) s += (i ? ", " : "") + FormatValue(*d.elem, d.at(place, i));
            return s + "]";
        }
        case Kind::Record: {
            std::string s = "{";
            bool first = true;
            for (auto& f : d.record->fields) {
                s += (first ? "" : ", ") + f.name + ": " + FormatValue(*f.type, f.place(place));
                first = false;
            }
            return s + "}";
        }
        case Kind::Binding: {
            auto* b = static_cast<engine::Binding*>(place);
            return b->op ? std::string(b->target ? b->target->TypeName() : "none") + "." + b->op->name : "none";
        }
    }
    return "?";
}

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

class Runner {
public:
    std::function<void(engine::Engine&)> afterFrame;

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

    RunResult Run() {
        std::string startScene;
        for (auto& c : scenario_.setup)
            if (c.Word(0) == "start") startScene = c.Word(1);
        auto prepare = [this](engine::Engine& e) {
            for (auto& c : scenario_.setup) {
                if (c.Word(0) == "seed") e.Seed(static_cast<unsigned>(std::stoul(c.Word(1))));
                if (c.Word(0) == "store") {
                    if (c.words[3].quoted) e.store().SetString(c.Word(2), c.Word(3));
                    else e.store().SetInt(c.Word(2), std::stoi(c.Word(3)));
                }
            }
            PrepareServices(e);
        };
        if (!game_.Boot(startScene, prepare)) {
            SceneError(game_.error());
            return result_;
        }
        for (auto& c : scenario_.commands) {
            line_ = c.line;
            if (trace_) out_ << scenario_.file << ":" << c.line << ": " << Describe(c) << "\n";
            Execute(c);
            if (result_.sceneError) break;
        }
        game_.Shutdown();
        return result_;
    }

private:
    // The services' and the device's settings: they belong to the world outside the program, so
    // they hold again after `app restart`, with the network's fill as the run last set it.
    void PrepareServices(engine::Engine& e) {
        auto* remote = e.service<sdk::RemoteConfigService>();
        auto* analytics = e.service<sdk::Analytics>();
        auto* consent = e.service<sdk::ConsentService>();
        auto* ads = e.service<sdk::AdService>();
        for (auto& c : scenario_.setup) {
            const std::string cmd = c.Word(0);
            if (cmd == "remote" && remote) {
                if (c.words.size() == 2) remote->SetForceFailure(true);
                else remote->SetServerValue(c.Word(1), c.Word(2));
            }
            if (cmd == "analytics" && analytics)
                analytics->SetDependencyResult(sdk::DependencyStatusFromInt(std::stoi(c.Word(2))));
            if (cmd == "consent" && consent) {
                sdk::ConsentOutcome outcome;
                if (sdk::ParseConsentOutcome(c.Word(1), outcome)) consent->SetOutcome(outcome);
            }
            if (cmd == "ads" && ads) {
                if (c.Word(1) == "fill") ads->SetFill(c.Word(2) == "on");
                if (c.Word(1) == "latency") ads->SetLoadLatency(std::stod(c.Word(2)));
            }
            if (cmd == "device") e.SetDeviceMemoryMB(std::stoi(c.Word(2)));
        }
        if (fill_ && ads) ads->SetFill(*fill_);
    }

    sdk::AdService* Ads() {
        auto* ads = E().service<sdk::AdService>();
        if (!ads) Fail("no advertising service is running");
        return ads;
    }

    void SceneError(const std::string& message) {
        result_.sceneError = true;
        out_ << scenario_.file << ":" << line_ << ": scene error:\n" << message;
        if (!message.empty() && message.back() != '\n') out_ << "\n";
    }

    std::string Describe(const ScenarioCommand& c) const {
        std::string s;
        for (auto& w : c.words) s += (s.empty() ? "" : " ") + (w.quoted ? "\"" + w.text + "\"" : w.text);
        return s;
    }

    void Fail(const std::string& what) {
        ++result_.failures;
        out_ << scenario_.file << ":" << line_ << ": " << what << "\n";
    }

    void Check(bool ok, const std::string& what) {
        ++result_.checks;
        if (!ok) Fail(what);
    }

    engine::Engine& E() { return game_.engine(); }

    // ---- targets ----

    Component* LiveComponent(const engine::ComponentType& type, std::string& error) {
        if (type.instance)
            if (Component* c = type.instance()) return c;
        std::vector<Component*> found;
        E().ForEachComponent([&](Component* c) {
            if (c->enabled() && type.isInstance(c)) found.push_back(c);
        }, false);
        if (found.size() == 1) return found[0];
        error = found.empty() ? "no live " + type.name + " in the scene"
                              : "several live " + type.name + " components; name one by its path";
        return nullptr;
    }

    // Walks ".member" and "[index]" steps from a field.
    bool Walk(Target& t, const std::string& rest, const std::string& full) {
        size_t i = 0;
        while (i < rest.size()) {
            if (rest[i] == '[') {
                size_t close = rest.find(']', i);
                if (close == std::string::npos || !t.desc || t.desc->kind != Kind::List) {
                    t.error = full + ": [index] needs a list";
                    return false;
                }
                std::string idx = rest.substr(i + 1, close - i - 1);
                if (!IsInt(idx)) {
                    t.error = full + ": bad index " + idx;
                    return false;
                }
                long k = std::stol(idx);
                size_t n = t.desc->size(t.place);
                if (k < 0 || static_cast<size_t>(k) >= n) {
                    t.error = full + ": index " + idx + " outside the list of " + std::to_string(n);
                    return false;
                }
                t.place = t.desc->at(t.place, static_cast<size_t>(k));
                t.desc = t.desc->elem;
                i = close + 1;
                continue;
            }
            if (rest[i] != '.') {
                t.error = full + ": cannot read past '" + rest.substr(i) + "'";
                return false;
            }
            size_t end = rest.find_first_of(".[", i + 1);
            std::string member = rest.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? rest.size() : end;
            if (t.desc && t.desc->kind == Kind::Record) {
                const engine::FieldInfo* f = t.desc->record->Field(member);
                if (!f) {
                    t.error = full + ": " + t.desc->record->name + " has no member " + member;
                    return false;
                }
                t.place = f->place(t.place);
                t.desc = f->type;
                continue;
            }
            if (t.desc && t.desc->kind == Kind::Component) {
                Component* c = t.desc->readComponent(t.place);
                if (!c || !c->type()) {
                    t.error = full + ": the reference before ." + member + " is empty";
                    return false;
                }
                const engine::FieldInfo* f = c->type()->Field(member);
                if (!f) {
                    t.error = full + ": " + c->type()->name + " has no field " + member;
                    return false;
                }
                t.place = f->place(c);
                t.desc = f->type;
                continue;
            }
            t.error = full + ": ." + member + " needs a record or a component";
            return false;
        }
        return true;
    }

    Target Resolve(const std::string& text) {
        Target t;
        if (text.empty()) {
            t.error = "empty target";
            return t;
        }
        if (text[0] == '/') {
            size_t colon = text.rfind(':');
            std::string path = colon == std::string::npos ? text : text.substr(0, colon);
            t.object = E().Find(path);
            if (!t.object) {
                t.error = "no object at " + path;
                return t;
            }
            if (colon != std::string::npos) {
                // "/path:Type" names a component, "/path:Type.field" one of its fields.
                std::string after = text.substr(colon + 1);
                size_t dot = after.find_first_of(".[");
                std::string typeName = after.substr(0, dot);
                const engine::ComponentType* type = E().registry().Find(typeName);
                t.component = type ? t.object->GetComponent(*type) : nullptr;
                if (!t.component) {
                    t.error = "no " + typeName + " on " + path;
                    return t;
                }
                if (dot != std::string::npos) {
                    engine::Component* c = t.component;
                    t.object = nullptr;
                    t.component = nullptr;
                    size_t fieldEnd = after.find_first_of(".[", dot + 1);
                    std::string field = after.substr(dot + 1, fieldEnd == std::string::npos ? std::string::npos : fieldEnd - dot - 1);
                    const engine::FieldInfo* f = c->type()->Field(field);
                    if (!f) {
                        t.error = typeName + " has no field " + field;
                        return t;
                    }
                    t.desc = f->type;
                    t.place = f->place(c);
                    if (!Walk(t, fieldEnd == std::string::npos ? "" : after.substr(fieldEnd), text)) return t;
                    if (t.desc->kind == Kind::Object) t.object = t.desc->readObject(t.place);
                    if (t.desc->kind == Kind::Component) t.component = t.desc->readComponent(t.place);
                }
            }
            return t;
        }
        size_t end = text.find_first_of(".[");
        std::string typeName = text.substr(0, end);
        const engine::ComponentType* type = E().registry().Find(typeName);
        if (!type) {
            t.error = "unknown type " + typeName;
            return t;
        }
        if (end == std::string::npos) {
            t.component = LiveComponent(*type, t.error);
            return t;
        }
        if (text[end] != '.') {
            t.error = text + ": a field name follows the type";
            return t;
        }
        size_t fieldEnd = text.find_first_of(".[", end + 1);
        std::string field = text.substr(end + 1, fieldEnd == std::string::npos ? std::string::npos : fieldEnd - end - 1);
        std::string rest = fieldEnd == std::string::npos ? "" : text.substr(fieldEnd);
        if (const engine::FieldInfo* shared = type->SharedField(field)) {
            t.desc = shared->type;
            t.place = shared->place(nullptr);
        } else if (const engine::FieldInfo* f = type->Field(field)) {
            Component* c = LiveComponent(*type, t.error);
            if (!c) return t;
            t.desc = f->type;
            t.place = f->place(c);
        } else {
            t.error = typeName + " has no field " + field;
            return t;
        }
        if (!Walk(t, rest, text)) return t;
        if (t.desc->kind == Kind::Object) t.object = t.desc->readObject(t.place);
        if (t.desc->kind == Kind::Component) t.component = t.desc->readComponent(t.place);
        return t;
    }

    // Replaces every ${TARGET} with the target's current value.
    bool Substitute(std::string& s) {
        size_t pos;
        while ((pos = s.find("${")) != std::string::npos) {
            size_t close = s.find('}', pos);
            if (close == std::string::npos) {
                Fail("unclosed ${ in " + s);
                return false;
            }
            Target t = Resolve(s.substr(pos + 2, close - pos - 2));
            if (!t.ok()) {
                Fail(t.error);
                return false;
            }
            std::string v = t.desc ? FormatValue(*t.desc, t.place) : FormatObject(t.AsObject());
            if (t.desc && t.desc->kind == Kind::String) v = *static_cast<std::string*>(t.place);
            s.replace(pos, close - pos + 1, v);
        }
        return true;
    }

    // ---- time ----

    bool Frame() {
        if (!game_.running() || E().quitRequested()) {
            Fail("the application has quit; only 'app restart' brings it back");
            return false;
        }
        E().RunFrame();
        if (afterFrame) afterFrame(E());
        if (!E().sceneError().empty()) {
            SceneError(E().sceneError());
            return false;
        }
        return true;
    }

    void Wait(double seconds) {
        double elapsed = 0;
        while (elapsed + 1e-6 < seconds) {
            float dt = E().FrameDuration();
            if (!Frame()) return;
            elapsed += dt;
        }
    }

    // ---- acting ----

    engine::Button* ButtonOf(const Target& t) {
        auto* b = t.As<engine::Button>();
        if (!b) Fail("no button at the target");
        return b;
    }

    void Press(engine::Button* b) {
        if (!b) return;
        if (!b->Press() && trace_)
            out_ << "  (" << b->gameObject().Path() << " is not interactable or hidden: nothing happens)\n";
    }

    bool ParseScalar(const TypeDesc& d, const ScenarioToken& tok, void* place) {
        const std::string& v = tok.text;
        switch (d.kind) {
            case Kind::Int:
                if (!IsInt(v)) return false;
                *static_cast<int*>(place) = std::stoi(v);
                return true;
            case Kind::Float:
                if (!IsNumber(v)) return false;
                *static_cast<float*>(place) = std::stof(v);
                return true;
            case Kind::Bool:
                if (!IsBoolWord(v)) return false;
                *static_cast<bool*>(place) = v == "true";
                return true;
            case Kind::String:
                *static_cast<std::string*>(place) = v;
                return true;
            default: return false;
        }
    }

    // A scalar the checks compare: the field, or a slider's or scrollbar's value.
    bool ScalarOf(const Target& t, double& out) {
        if (t.desc) {
            switch (t.desc->kind) {
                case Kind::Int: out = *static_cast<int*>(t.place); return true;
                case Kind::Float: out = *static_cast<float*>(t.place); return true;
                case Kind::Bool: out = *static_cast<bool*>(t.place) ? 1 : 0; return true;
                default: break;
            }
        }
        if (auto* s = t.As<engine::Slider>()) {
            out = s->value;
            return true;
        }
        if (auto* s = t.As<engine::Scrollbar>()) {
            out = s->value;
            return true;
        }
        return false;
    }

    bool TextOf(const Target& t, std::string& out) {
        if (t.desc && t.desc->kind == Kind::String) {
            out = *static_cast<std::string*>(t.place);
            return true;
        }
        if (auto* x = t.As<engine::Text>()) out = x->text;
        else if (auto* m = t.As<engine::TextMesh>()) out = m->text;
        else if (auto* f = t.As<engine::InputField>()) out = f->text;
        else return false;
        return true;
    }

    bool ColorOf(const Target& t, engine::Color& out) {
        if (t.desc && t.desc->kind == Kind::Color) {
            out = *static_cast<engine::Color*>(t.place);
            return true;
        }
        if (auto* m = t.As<engine::Material>()) out = m->color;
        else if (auto* w = t.As<engine::Widget>()) out = w->color;
        else if (auto* r = t.As<engine::MeshRenderer>()) out = r->material ? r->material->color : r->color;
        else if (auto* tm = t.As<engine::TextMesh>()) out = tm->color;
        else return false;
        return true;
    }

    Target Need(const std::string& text) {
        Target t = Resolve(text);
        if (!t.ok()) Fail(t.error);
        return t;
    }

    void Execute(const ScenarioCommand& c0) {
        ScenarioCommand c = c0;
        for (size_t i = 1; i < c.words.size(); ++i)
            if (!Substitute(c.words[i].text)) return;
        const std::string cmd = c.Word(0);
        if (cmd == "app" && c.Word(1) == "restart") {
            bool ok = game_.Restart(c.words.size() > 2 ? c.Word(2) : "",
                                    [this](engine::Engine& e) { PrepareServices(e); });
            if (!ok) SceneError(game_.error());
            return;
        }
        if (!game_.running() || E().quitRequested()) {
            Fail("the application has quit; only 'app restart' brings it back");
            return;
        }
        if (cmd == "wait") return Wait(std::stod(c.Word(1)));
        if (cmd == "frames") {
            for (int i = 0, n = std::stoi(c.Word(1)); i < n; ++i)
                if (!Frame()) return;
            return;
        }
        if (cmd == "call") return Call(c);
        if (cmd == "app") {
            E().SetPaused(c.Word(1) == "background");
            return;
        }
        if (cmd == "ads") {
            sdk::AdService* ads = Ads();
            if (!ads) return;
            if (c.Word(1) == "fill") {
                fill_ = c.Word(2) == "on";
                ads->SetFill(*fill_);
            } else if (c.Word(1) == "close") {
                if (!ads->CloseFullScreen()) Fail("ads close: no full-screen advertisement is on screen");
            } else if (!ads->EarnReward()) {
                Fail("ads earn: no rewarded advertisement on screen has a reward to pay");
            }
            return;
        }
        if (cmd == "click") {
            Target t = Need(c.Word(1));
            if (t.ok()) Press(ButtonOf(t));
            return;
        }
        if (cmd == "press") {
            if (c.Word(1)[0] != '/') return Fail("press takes an object path");
            Target t = Need(c.Word(1));
            if (t.ok()) Press(ButtonOf(t));
            return;
        }
        if (cmd == "type") {
            Target t = Need(c.Word(1));
            if (!t.ok()) return;
            auto* f = t.As<engine::InputField>();
            if (!f) return Fail("no input field at " + c.Word(1));
            f->Submit(c.Word(2));
            return;
        }
        if (cmd == "drag") {
            Target t = Need(c.Word(1));
            if (!t.ok()) return;
            engine::DragHandler* h = t.component ? dynamic_cast<engine::DragHandler*>(t.component) : nullptr;
            if (GameObject* o = t.AsObject(); !h && o)
                for (auto& comp : o->components())
                    if ((h = dynamic_cast<engine::DragHandler*>(comp.get()))) break;
            if (!h) return Fail("nothing at " + c.Word(1) + " receives drags");
            engine::PointerData data;
            data.delta = {std::stof(c.Word(2)), std::stof(c.Word(3)), 0};
            h->OnDrag(data);
            h->OnEndDrag(data);
            return;
        }
        if (cmd == "drive") {
            auto clamp = [](float v) { return v < -1 ? -1.0f : (v > 1 ? 1.0f : v); };
            E().input().throttle = clamp(std::stof(c.Word(1)));
            E().input().steer = clamp(std::stof(c.Word(2)));
            E().input().brake = clamp(std::stof(c.Word(3)));
            return;
        }
        if (cmd == "walk") {
            auto clamp = [](float v) { return v < -1 ? -1.0f : (v > 1 ? 1.0f : v); };
            E().input().walkForward = clamp(std::stof(c.Word(1)));
            E().input().walkStrafe = clamp(std::stof(c.Word(2)));
            return;
        }
        if (cmd == "move") {
            Target t = Need(c.Word(1));
            if (!t.ok()) return;
            GameObject* o = t.AsObject();
            if (!o) return Fail(c.Word(1) + " names no object");
            if (c.Word(2) == "to") {
                Target to = Need(c.Word(3));
                if (!to.ok()) return;
                GameObject* dest = to.AsObject();
                if (!dest) return Fail(c.Word(3) + " names no object");
                o->transform.SetPosition(dest->transform.position());
            } else {
                o->transform.SetPosition({std::stof(c.Word(2)), std::stof(c.Word(3)), std::stof(c.Word(4))});
            }
            return;
        }
        if (cmd == "hold") {
            E().input().pointerHeld = c.Word(1) == "on";
            return;
        }
        if (cmd == "show" || cmd == "hide") {
            Target t = Need(c.Word(1));
            if (!t.ok()) return;
            GameObject* o = t.AsObject();
            if (!o) return Fail(c.Word(1) + " names no object");
            o->SetActive(cmd == "show");
            return;
        }
        if (cmd == "set") {
            Target t = Need(c.Word(1));
            if (!t.ok()) return;
            if (!t.desc || !ParseScalar(*t.desc, c.words[2], t.place))
                Fail("set: " + c.Word(1) + " is not a field that takes " + c.Word(2));
            return;
        }
        if (cmd == "print") {
            Target t = Need(c.Word(1));
            if (!t.ok()) return;
            out_ << c.Word(1) << " = " << PrintedValue(t) << "\n";
            return;
        }
        if (cmd == "mark") {
            Target t = Need(c.Word(1));
            if (t.ok()) marks_[c.Word(1)] = PrintedValue(t);
            return;
        }
        if (cmd == "clear") {
            if (c.Word(1) == "events") eventMark_ = events_.size();
            else logMark_ = logLines_.size();
            return;
        }
        if (cmd == "expect") return Expect(c);
        Fail("'" + cmd + "' cannot run here");
    }

    // What print shows; mark keeps it for expect unchanged and expect changed.
    std::string PrintedValue(Target& t) {
        return t.desc ? FormatValue(*t.desc, t.place)
                      : (t.component ? FormatObject(t.AsObject()) + " " + t.component->TypeName()
                                     : FormatObject(t.AsObject()));
    }

    void Call(const ScenarioCommand& c) {
        std::string named = c.Word(1);
        size_t dot = named.rfind('.');
        std::string typeName = named.substr(0, dot), opName = named.substr(dot + 1);
        const engine::ComponentType* type = E().registry().Find(typeName);
        if (!type) return Fail("unknown type " + typeName);
        const engine::OpInfo* op = type->Op(opName);
        if (!op) return Fail(typeName + " has no operation " + opName);
        std::string error;
        Component* target = LiveComponent(*type, error);
        if (!target) return Fail(error);
        engine::OpArg arg;
        arg.kind = op->arg;
        bool has = c.words.size() > 2;
        switch (op->arg) {
            case engine::OpArg::Kind::None:
                if (has) return Fail(named + " takes no argument");
                break;
            case engine::OpArg::Kind::Int:
                if (!has || !IsInt(c.Word(2))) return Fail(named + " takes an integer");
                arg.i = std::stoi(c.Word(2));
                break;
            case engine::OpArg::Kind::Bool:
                if (!has || !IsBoolWord(c.Word(2))) return Fail(named + " takes true or false");
                arg.b = c.Word(2) == "true";
                break;
            case engine::OpArg::Kind::String:
                if (!has) return Fail(named + " takes a text");
                arg.s = c.Word(2);
                break;
            case engine::OpArg::Kind::Object: {
                if (!has) return Fail(named + " takes an object");
                Target t = Need(c.Word(2));
                if (!t.ok()) return;
                arg.object = t.AsObject();
                break;
            }
        }
        op->call(*target, arg);
    }

    void Expect(const ScenarioCommand& c) {
        const std::string what = c.Word(1);
        auto boolWord = [](bool b) { return b ? std::string("true") : std::string("false"); };
        if (what == "scene") {
            bool negate = c.Word(2) == "not";
            std::string name = negate ? c.Word(3) : c.Word(2);
            bool is = E().activeScene() == name;
            return Check(is != negate, "expected scene " + std::string(negate ? "not " : "") + name +
                                           ", the scene is " + E().activeScene());
        }
        if (what == "active" || what == "visible") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            GameObject* o = t.AsObject();
            if (!o) return Fail(c.Word(2) + " names no object (the reference is empty)");
            bool v = what == "active" ? o->activeSelf() : o->activeInHierarchy();
            return Check(boolWord(v) == c.Word(3), "expected " + what + " " + c.Word(2) + " " + c.Word(3) + ", got " + boolWord(v));
        }
        if (what == "interactable") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            auto* b = ButtonOf(t);
            if (!b) return;
            return Check(boolWord(b->interactable) == c.Word(3),
                         "expected interactable " + c.Word(2) + " " + c.Word(3) + ", got " + boolWord(b->interactable));
        }
        if (what == "text" || what == "label") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            std::string v;
            if (what == "label") {
                auto* b = ButtonOf(t);
                if (!b) return;
                auto* label = b->Label();
                if (!label) return Fail(c.Word(2) + " has no label");
                v = label->text;
            } else if (!TextOf(t, v)) {
                return Fail("no text at " + c.Word(2));
            }
            return Check(v == c.Word(3), "expected " + what + " of " + c.Word(2) + " \"" + c.Word(3) + "\", got \"" + v + "\"");
        }
        if (what == "color") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            engine::Color v;
            if (!ColorOf(t, v)) return Fail("no colour at " + c.Word(2));
            engine::Color want{std::stof(c.Word(3)), std::stof(c.Word(4)), std::stof(c.Word(5)), std::stof(c.Word(6))};
            bool close = std::fabs(v.r - want.r) < 1e-3 && std::fabs(v.g - want.g) < 1e-3 &&
                         std::fabs(v.b - want.b) < 1e-3 && std::fabs(v.a - want.a) < 1e-3;
            return Check(close, "expected colour of " + c.Word(2) + " " + c.Word(3) + " " + c.Word(4) + " " +
                                    c.Word(5) + " " + c.Word(6) + ", got " + FormatFloat(v.r) + " " + FormatFloat(v.g) +
                                    " " + FormatFloat(v.b) + " " + FormatFloat(v.a));
        }
        if (what == "value") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            if (c.words[3].quoted) {
                std::string v;
                if (!TextOf(t, v)) return Fail(c.Word(2) + " holds no text");
                return Check(v == c.Word(3), "expected " + c.Word(2) + " \"" + c.Word(3) + "\", got \"" + v + "\"");
            }
            double v;
            if (!ScalarOf(t, v)) return Fail(c.Word(2) + " is not a number, flag, slider or scrollbar");
            double want = IsBoolWord(c.Word(3)) ? (c.Word(3) == "true" ? 1 : 0) : std::stod(c.Word(3));
            double tol = c.words.size() > 4 ? std::stod(c.Word(4)) : 1e-4;
            return Check(std::fabs(v - want) <= tol, "expected " + c.Word(2) + " " + c.Word(3) + ", got " + FormatFloat(v));
        }
        if (what == "exists") {
            bool exists = E().Find(c.Word(2)) != nullptr;
            return Check(boolWord(exists) == c.Word(3), "expected " + c.Word(2) + (exists ? " gone" : " to exist"));
        }
        if (what == "enabled") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            GameObject* o = t.AsObject();
            const engine::ComponentType* type = E().registry().Find(c.Word(3));
            if (!o || !type) return Fail(!o ? c.Word(2) + " names no object" : "unknown type " + c.Word(3));
            Component* comp = o->GetComponent(*type);
            if (!comp) return Fail("no " + c.Word(3) + " on " + o->Path());
            return Check(boolWord(comp->enabled()) == c.Word(4), "expected " + c.Word(3) + " on " + o->Path() + " enabled " +
                                                                   c.Word(4) + ", got " + boolWord(comp->enabled()));
        }
        if (what == "kinematic") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            GameObject* o = t.AsObject();
            const engine::ComponentType* type = E().registry().Find("Rigidbody");
            Component* body = o && type ? o->GetComponent(*type) : nullptr;
            const engine::FieldInfo* f = type ? type->Field("isKinematic") : nullptr;
            if (!body || !f) return Fail("no rigid body at " + c.Word(2));
            bool v = *static_cast<bool*>(f->place(body));
            return Check(boolWord(v) == c.Word(3), "expected kinematic " + c.Word(2) + " " + c.Word(3) + ", got " + boolWord(v));
        }
        if (what == "position") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            GameObject* o = t.AsObject();
            if (!o) return Fail(c.Word(2) + " names no object");
            engine::Vec3 p = o->transform.position();
            engine::Vec3 want{std::stof(c.Word(3)), std::stof(c.Word(4)), std::stof(c.Word(5))};
            return Check((p - want).Length() <= 0.01f, "expected " + c.Word(2) + " at " + c.Word(3) + " " + c.Word(4) + " " +
                                                           c.Word(5) + ", it is at " + FormatFloat(p.x) + " " +
                                                           FormatFloat(p.y) + " " + FormatFloat(p.z));
        }
        if (what == "parent") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            GameObject* o = t.AsObject();
            if (!o) return Fail(c.Word(2) + " names no object");
            GameObject* want = nullptr;
            if (c.Word(3) != "none") {
                Target p = Need(c.Word(3));
                if (!p.ok()) return;
                want = p.AsObject();
                if (!want) return Fail(c.Word(3) + " names no object");
            }
            GameObject* got = o->parent();
            return Check(got == want, "expected parent of " + c.Word(2) + " " + (want ? want->Path() : "none") + ", got " +
                                          (got ? got->Path() : "none"));
        }
        if (what == "unchanged" || what == "changed") {
            auto kept = marks_.find(c.Word(2));
            if (kept == marks_.end()) return Fail("expect " + what + ": " + c.Word(2) + " was not marked");
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            std::string now = PrintedValue(t);
            bool same = now == kept->second;
            return Check(what == "unchanged" ? same : !same,
                         "expected " + c.Word(2) + " " + what + " since its mark (" + kept->second + "), it is " + now);
        }
        if (what == "count") {
            Target t = Need(c.Word(2));
            if (!t.ok()) return;
            if (!t.desc || t.desc->kind != Kind::List) return Fail(c.Word(2) + " is not a list");
            size_t n = t.desc->size(t.place);
            return Check(std::to_string(n) == c.Word(3), "expected " + c.Word(3) + " items in " + c.Word(2) + ", got " + std::to_string(n));
        }
        if (what == "store") {
            engine::SaveStore& s = E().store();
            const std::string key = c.Word(2);
            if (c.Word(3) == "absent" && !c.words[3].quoted)
                return Check(!s.HasKey(key), "expected key \"" + key + "\" absent, it holds " + StoreValue(key));
            if (c.words[3].quoted)
                return Check(s.HasKey(key) && s.GetString(key, "\x01") == c.Word(3),
                             "expected store \"" + key + "\" = \"" + c.Word(3) + "\", got " + StoreValue(key));
            return Check(s.HasKey(key) && s.GetString(key, "\x01") == "\x01" && s.GetInt(key) == std::stoi(c.Word(3)),
                         "expected store \"" + key + "\" = " + c.Word(3) + ", got " + StoreValue(key));
        }
        if (what == "events") {
            std::vector<std::string> want;
            for (size_t i = 2; i < c.words.size(); ++i) want.push_back(c.Word(i));
            std::vector<std::string> got(events_.begin() + static_cast<long>(eventMark_), events_.end());
            eventMark_ = events_.size();
            auto list = [](const std::vector<std::string>& v) {
                std::string s;
                for (auto& x : v) s += (s.empty() ? "\"" : " \"") + x + "\"";
                return s.empty() ? std::string("none") : s;
            };
            return Check(got == want, "expected events " + list(want) + ", got " + list(got));
        }
        if (what == "log" || what == "nolog") {
            bool found = false;
            for (size_t i = logMark_; i < logLines_.size(); ++i)
                if (logLines_[i].find(c.Word(2)) != std::string::npos) found = true;
            if (what == "log") return Check(found, "expected a log line containing \"" + c.Word(2) + "\"");
            return Check(!found, "expected no log line containing \"" + c.Word(2) + "\"");
        }
        if (what == "url")
            return Check(E().lastOpenedUrl() == c.Word(2), "expected url \"" + c.Word(2) + "\", last opened \"" + E().lastOpenedUrl() + "\"");
        auto number = [&](double got, double tol) {
            double want = std::stod(c.Word(2));
            Check(std::fabs(got - want) <= tol, "expected " + what + " " + c.Word(2) + ", got " + FormatFloat(got));
        };
        if (what == "volume") return number(E().masterVolume, 1e-4);
        if (what == "timescale") return number(E().timeScale, 1e-4);
        if (what == "framerate") return number(E().targetFrameRate, 0);
        if (what == "quality") return number(E().qualityLevel, 0);
        if (what == "scheme") return number(static_cast<int>(vehicle::VehicleSettings::Instance().mobileController), 0);
        if (what == "banner") {
            sdk::AdService* ads = Ads();
            if (!ads) return;
            sdk::AdPosition position = sdk::AdPosition::Top;
            sdk::ParseAdPosition(c.Word(2), position);
            std::string got = sdk::BannerVisibilityName(ads->BannerStatus(position, c.Word(3)));
            return Check(got == c.Word(4),
                         "expected banner " + c.Word(2) + " " + c.Word(3) + " " + c.Word(4) + ", it is " + got);
        }
        if (what == "fullscreen") {
            sdk::AdService* ads = Ads();
            if (!ads) return;
            std::string got = sdk::FullScreenFormatName(ads->FullScreenOnScreen());
            return Check(got == c.Word(2), "expected fullscreen " + c.Word(2) + ", on screen: " + got);
        }
        Fail("unknown check " + what);
    }

    std::string StoreValue(const std::string& key) {
        engine::SaveStore& s = E().store();
        if (!s.HasKey(key)) return "absent";
        std::string str = s.GetString(key, "\x01");
        if (str != "\x01") return "\"" + str + "\"";
        return std::to_string(s.GetInt(key));
    }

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
    std::map<std::string, std::string> marks_;  // mark TARGET: its printed value then
};

}  // namespace

RunResult RunScenario(const Scenario& scenario, GameOptions options, std::ostream& out, bool trace,
                      std::function<void(engine::Engine&)> afterFrame) {
    Runner r(scenario, std::move(options), out, trace);
    r.afterFrame = std::move(afterFrame);
    return r.Run();
}

}  // namespace app
