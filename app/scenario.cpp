#include "app/scenario.h"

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

#include "core/components.h"
#include "core/strings.h"
#include "servers/render/layout.h"
#include "servers/sdk/ads.h"
#include "servers/sdk/analytics.h"
#include "servers/sdk/consent.h"
#include "servers/sdk/remote_config.h"
#include "world/vehicle/settings.h"

namespace app {

using engine::Component;
using engine::GameObject;
using engine::Kind;
using engine::TypeDesc;

// ---- words and numbers ----

namespace {

// The longest stretch of game time one `wait`, `frames` or `ads latency` may ask for, so a run
// always ends.
constexpr double kMaxSeconds = 3600;
constexpr int kMaxFrames = 1000000;
// The most a view may turn in one frame (a look line), in degrees either way.
constexpr double kMaxLookDegrees = 100000;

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

// The one reading of numbers for every command: the whole word is the number (no stray byte,
// NUL included), and it is finite.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty() || s.find('\0') != std::string::npos || std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A number that also fits a float field.
bool ParseFloat(const std::string& s, float& out) {
    double v;
    if (!ParseNumber(s, v) || std::fabs(v) > FLT_MAX) return false;
    out = static_cast<float>(v);
    return true;
}

bool ParseInt(const std::string& s, int& out) {
    if (s.empty() || s.find('\0') != std::string::npos || std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool IsNumber(const std::string& s) {
    double v;
    return ParseNumber(s, v);
}

bool IsFloat(const std::string& s) {
    float v;
    return ParseFloat(s, v);
}

bool IsInt(const std::string& s) {
    int v;
    return ParseInt(s, v);
}

bool InRange(const std::string& s, double lo, double hi) {
    double v;
    return ParseNumber(s, v) && v >= lo && v <= hi;
}

// Values of words the parser has already checked.
double Num(const ScenarioCommand& c, size_t i) {
    double v = 0;
    ParseNumber(c.Word(i), v);
    return v;
}
float Flt(const ScenarioCommand& c, size_t i) {
    float v = 0;
    ParseFloat(c.Word(i), v);
    return v;
}
int Int(const ScenarioCommand& c, size_t i) {
    int v = 0;
    ParseInt(c.Word(i), v);
    return v;
}

bool IsBoolWord(const std::string& s) { return s == "true" || s == "false"; }

const std::set<std::string> kBannerSizes = {"standard", "rectangle", "adaptive", "adaptive-500", "smart"};
const std::set<std::string> kBannerStates = {"shown", "hidden", "none"};
const std::set<std::string> kFullScreens = {"none", "interstitial", "rewarded", "rewarded_interstitial", "app_open"};

}  // namespace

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

const char* const kUse = "\x01use";

// The photo a scenario asked the window for, until the window takes it.
std::string& PendingPhoto() {
    static std::string name;
    return name;
}

const std::vector<CommandDef>& Commands();

// The command a line names: its first two words, else its first.
const CommandDef* FindCommand(const ScenarioCommand& c) {
    const std::string w0 = c.Word(0);
    const std::string two = c.words.size() > 1 && !c.words[1].quoted ? w0 + " " + c.Word(1) : std::string();
    const CommandDef* one = nullptr;
    for (const CommandDef& s : Commands()) {
        if (!two.empty() && s.key == two) return &s;
        if (s.key == w0) one = &s;
    }
    return one;
}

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

    RunResult Run() {
        std::string startScene;
        for (auto& c : scenario_.setup)
            if (c.Word(0) == "start") startScene = c.Word(1);
        if (!game_.Boot(startScene, [this](engine::Engine& e) { Prepare(e, true); })) {
            SceneError(game_.error());
            return result_;
        }
        for (auto& c : scenario_.commands) {
            line_ = c.line;
            if (trace_) out_ << scenario_.file << ":" << c.line << ": " << Describe(c) << "\n";
            Execute(c);
            if (result_.sceneError || result_.stopped) break;
        }
        game_.Shutdown();
        return result_;
    }

    // The set-up lines, before the first frame. The services' and the device's settings belong
    // to the world outside the program, so they hold again after `app restart`, with the
    // network's fill as the run last set it.
    void Prepare(engine::Engine& e, bool boot) {
        for (auto& c : scenario_.setup) {
            const CommandDef* def = FindCommand(c);
            if (def && def->setup && (boot || def->holds)) def->setup(*this, e, c);
        }
        if (fill_)
            if (auto* ads = e.service<sdk::AdService>()) ads->SetFill(*fill_);
    }

    void Execute(const ScenarioCommand& c0) {
        ScenarioCommand c = c0;
        for (size_t i = 1; i < c.words.size(); ++i)
            if (!Substitute(c.words[i].text)) return;
        const CommandDef* def = FindCommand(c);
        if (!def || !def->run) return Fail("'" + c.Word(0) + "' cannot run here");
        if (def->key != "app restart" && (!game_.running() || E().quitRequested()))
            return Fail("the application has quit; only 'app restart' brings it back");
        def->run(*this, c);
    }

    void Restart(const std::string& scene) {
        if (!game_.Restart(scene, [this](engine::Engine& e) { Prepare(e, false); })) SceneError(game_.error());
    }

    void SetFill(bool on) {
        fill_ = on;
        if (sdk::AdService* ads = Ads()) ads->SetFill(on);
    }

    void ClearEvents() { eventMark_ = events_.size(); }
    void ClearLog() { logMark_ = logLines_.size(); }
    void Print(const std::string& line) { out_ << line << "\n"; }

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

    // A check that could not be made counts as a failed check, so the passed count never goes
    // below zero.
    void Fail(const std::string& what) {
        ++result_.checks;
        ++result_.failures;
        out_ << scenario_.file << ":" << line_ << ": " << what << "\n";
    }

    void Check(bool ok, const std::string& what) {
        if (ok) ++result_.checks;
        else Fail(what);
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
                int k = 0;
                if (!ParseInt(idx, k)) {
                    t.error = full + ": bad index " + idx;
                    return false;
                }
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
        if (stopRequested && !result_.stopped && stopRequested()) {
            result_.stopped = true;
            out_ << scenario_.file << ":" << line_ << ": stopped here: the program was asked to quit\n";
        }
        return !result_.stopped;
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
            case Kind::Int: return ParseInt(v, *static_cast<int*>(place));
            case Kind::Float: return ParseFloat(v, *static_cast<float*>(place));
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
                if (!has || !ParseInt(c.Word(2), arg.i)) return Fail(named + " takes an integer");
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

    std::string StoreValue(const std::string& key) {
        engine::SaveStore& s = E().store();
        if (!s.HasKey(key)) return "absent";
        std::string str = s.GetString(key, "\x01");
        if (str != "\x01") return "\"" + str + "\"";
        return std::to_string(s.GetInt(key));
    }

    void SetActive(const std::string& target, bool on) {
        Target t = Need(target);
        if (!t.ok()) return;
        GameObject* o = t.AsObject();
        if (!o) return Fail(target + " names no object");
        o->SetActive(on);
    }

    void ExpectActive(const ScenarioCommand& c, bool inHierarchy) {
        const std::string what = c.Word(1);
        Target t = Need(c.Word(2));
        if (!t.ok()) return;
        GameObject* o = t.AsObject();
        if (!o) return Fail(c.Word(2) + " names no object (the reference is empty)");
        bool v = inHierarchy ? o->activeInHierarchy() : o->activeSelf();
        std::string got = v ? "true" : "false";
        Check(got == c.Word(3), "expected " + what + " " + c.Word(2) + " " + c.Word(3) + ", got " + got);
    }

    void ExpectText(const ScenarioCommand& c, bool label) {
        const std::string what = c.Word(1);
        Target t = Need(c.Word(2));
        if (!t.ok()) return;
        std::string v;
        if (label) {
            auto* b = ButtonOf(t);
            if (!b) return;
            auto* l = b->Label();
            if (!l) return Fail(c.Word(2) + " has no label");
            v = l->text;
        } else if (!TextOf(t, v)) {
            return Fail("no text at " + c.Word(2));
        }
        Check(v == c.Word(3), "expected " + what + " of " + c.Word(2) + " \"" + c.Word(3) + "\", got \"" + v + "\"");
    }

    // The text as the player reads it in the language chosen: a text widget's, or a button's label.
    void ExpectShown(const ScenarioCommand& c) {
        Target t = Need(c.Word(2));
        if (!t.ok()) return;
        const engine::Text* text = t.As<engine::Text>();
        if (!text)
            if (auto* b = t.As<engine::Button>()) text = b->Label();
        if (!text) return Fail("no text or button label at " + c.Word(2));
        auto* strings = E().service<engine::Strings>();
        std::string v = strings ? strings->Translate(text->text) : text->text;
        // Written as the player reads it: Devanagari's letters, drawn as their glyphs.
        Check(v == (strings ? strings->Drawn(c.Word(3)) : c.Word(3)),
              "expected shown " + c.Word(2) + " \"" + c.Word(3) + "\", got \"" + v + "\"");
    }

    void ExpectStore(const ScenarioCommand& c) {
        engine::SaveStore& s = E().store();
        const std::string key = c.Word(2);
        if (c.Word(3) == "absent" && !c.words[3].quoted)
            return Check(!s.HasKey(key), "expected key \"" + key + "\" absent, it holds " + StoreValue(key));
        if (c.words[3].quoted)
            return Check(s.HasKey(key) && s.GetString(key, "\x01") == c.Word(3),
                         "expected store \"" + key + "\" = \"" + c.Word(3) + "\", got " + StoreValue(key));
        int want = 0;
        ParseInt(c.Word(3), want);
        Check(s.HasKey(key) && s.GetString(key, "\x01") == "\x01" && s.GetInt(key) == want,
              "expected store \"" + key + "\" = " + c.Word(3) + ", got " + StoreValue(key));
    }

    void ExpectEvents(const ScenarioCommand& c) {
        std::vector<std::string> want;
        for (size_t i = 2; i < c.words.size(); ++i) want.push_back(c.Word(i));
        std::vector<std::string> got(events_.begin() + static_cast<long>(eventMark_), events_.end());
        eventMark_ = events_.size();
        auto list = [](const std::vector<std::string>& v) {
            std::string s;
            for (auto& x : v) s += (s.empty() ? "\"" : " \"") + x + "\"";
            return s.empty() ? std::string("none") : s;
        };
        Check(got == want, "expected events " + list(want) + ", got " + list(got));
    }

    bool Logged(const std::string& text) const {
        for (size_t i = logMark_; i < logLines_.size(); ++i)
            if (logLines_[i].find(text) != std::string::npos) return true;
        return false;
    }

    void ExpectNumber(const ScenarioCommand& c, double got, double tol) {
        double want = 0;
        ParseNumber(c.Word(2), want);
        Check(std::fabs(got - want) <= tol, "expected " + c.Word(1) + " " + c.Word(2) + ", got " + FormatFloat(got));
    }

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

// ---- the commands ----

// What print shows of a target.
std::string PrintedValue(Target& t) {
    return t.desc ? FormatValue(*t.desc, t.place)
                  : (t.component ? FormatObject(t.AsObject()) + " " + t.component->TypeName()
                                 : FormatObject(t.AsObject()));
}

void ExpectSinceMark(Runner& r, const ScenarioCommand& c, bool same) {
    auto kept = r.marks.find(c.Word(2));
    if (kept == r.marks.end()) return r.Fail(c.Word(1) + ": " + c.Word(2) + " has no mark before this line");
    Target t = r.Need(c.Word(2));
    if (!t.ok()) return;
    std::string now = PrintedValue(t);
    r.Check((now == kept->second) == same, "expected " + c.Word(2) + " " + c.Word(1) + " since its mark (" +
                                               kept->second + "), it is " + now);
}

// Checks shared by several commands.
std::string Args(const ScenarioCommand& c, size_t lo, size_t hi) {
    const size_t n = c.words.size();
    return n >= lo && n <= hi ? "" : kUse;
}
bool Quoted(const ScenarioCommand& c, size_t i) { return i < c.words.size() && c.words[i].quoted; }
std::string Numbers(const ScenarioCommand& c, size_t from, size_t to, bool (*is)(const std::string&),
                    const std::string& error) {
    for (size_t i = from; i < to; ++i)
        if (!is(c.Word(i))) return error;
    return "";
}
std::string BoolCheck(const ScenarioCommand& c) { return c.words.size() == 4 && IsBoolWord(c.Word(3)) ? "" : kUse; }
std::string OneTarget(const ScenarioCommand& c) { return Args(c, 2, 2); }
float Clamp1(float v) { return v < -1 ? -1.0f : (v > 1 ? 1.0f : v); }
std::string Bool(bool b) { return b ? "true" : "false"; }

const std::vector<CommandDef>& Commands() {
    using C = const ScenarioCommand&;
    static const std::vector<CommandDef> table = {
        // ---- set-up ----
        {"start", "start SCENE", "the scene the program opens first", Phase::Setup, false,
         [](C c) { return Args(c, 2, 2); }, nullptr, false, nullptr},
        {"store", "store set KEY INT|\"text\"", "a saved value, there before the first frame", Phase::Setup, false,
         [](C c) -> std::string {
             if (c.Word(1) != "set" || c.words.size() != 4) return "use: store set KEY INT|\"text\"";
             if (!Quoted(c, 3) && !IsInt(c.Word(3))) return "store set: the value is an integer or a quoted text";
             return "";
         },
         [](Runner&, engine::Engine& e, C c) {
             if (c.words[3].quoted) e.store().SetString(c.Word(2), c.Word(3));
             else e.store().SetInt(c.Word(2), Int(c, 3));
         },
         false, nullptr},
        {"seed", "seed N", "seeds the game's random numbers", Phase::Setup, false,
         [](C c) { return c.words.size() == 2 && IsInt(c.Word(1)) ? "" : "'seed' takes an integer"; },
         [](Runner&, engine::Engine& e, C c) { e.Seed(static_cast<unsigned>(Int(c, 1))); }, false, nullptr},
        {"remote", "remote KEY \"value\"", "the remote configuration server delivers this value for KEY",
         Phase::Setup, true, [](C c) { return c.words.size() == 3 && !Quoted(c, 1) && Quoted(c, 2) ? "" : kUse; },
         [](Runner&, engine::Engine& e, C c) {
             if (auto* remote = e.service<sdk::RemoteConfigService>()) remote->SetServerValue(c.Word(1), c.Word(2));
         },
         true, nullptr},
        {"remote fail", "remote fail", "every remote configuration fetch fails", Phase::Setup, true,
         [](C c) { return Args(c, 2, 2); },
         [](Runner&, engine::Engine& e, C) {
             if (auto* remote = e.service<sdk::RemoteConfigService>()) remote->SetForceFailure(true);
         },
         true, nullptr},
        {"analytics deps", "analytics deps N", "the analytics dependency check answers status N (0 available)",
         Phase::Setup, false, [](C c) { return c.words.size() == 3 && IsInt(c.Word(2)) ? "" : kUse; },
         [](Runner&, engine::Engine& e, C c) {
             if (auto* a = e.service<sdk::Analytics>()) a->SetDependencyResult(sdk::DependencyStatusFromInt(Int(c, 2)));
         },
         true, nullptr},
        {"consent", "consent given|refused|error|form-error", "what the consent form answers", Phase::Setup, false,
         [](C c) {
             sdk::ConsentOutcome outcome;
             return c.words.size() == 2 && sdk::ParseConsentOutcome(c.Word(1), outcome) ? "" : kUse;
         },
         [](Runner&, engine::Engine& e, C c) {
             sdk::ConsentOutcome outcome;
             if (auto* consent = e.service<sdk::ConsentService>())
                 if (sdk::ParseConsentOutcome(c.Word(1), outcome)) consent->SetOutcome(outcome);
         },
         true, nullptr},
        {"consent ask", "consent ask", "the consent form waits for the player's answer (consent answer)",
         Phase::Setup, false, [](C c) { return Args(c, 2, 2); },
         [](Runner&, engine::Engine& e, C) {
             if (auto* consent = e.service<sdk::ConsentService>()) {
                 sdk::ConsentSettings cs = consent->settings();
                 cs.playerAnswers = true;
                 consent->SetSettings(cs);
             }
         },
         true, nullptr},
        {"device ram", "device ram MB", "the device's memory", Phase::Setup, false,
         [](C c) { return c.words.size() == 3 && InRange(c.Word(2), 1, INT_MAX) && IsInt(c.Word(2)) ? "" : kUse; },
         [](Runner&, engine::Engine& e, C c) { e.SetDeviceMemoryMB(Int(c, 2)); }, true, nullptr},
        {"device quit", "device quit yes|no", "whether the program can close itself (no: a browser tab)",
         Phase::Setup, false,
         [](C c) { return c.words.size() == 3 && (c.Word(2) == "yes" || c.Word(2) == "no") ? "" : kUse; },
         [](Runner&, engine::Engine& e, C c) { e.SetCanQuit(c.Word(2) == "yes"); }, true, nullptr},
        {"ads fill", "ads fill on|off", "the ad network serves advertisements, or none (also later, as an action)",
         Phase::Either, true,
         [](C c) { return c.words.size() == 3 && (c.Word(2) == "on" || c.Word(2) == "off") ? "" : kUse; },
         [](Runner&, engine::Engine& e, C c) {
             if (auto* ads = e.service<sdk::AdService>()) ads->SetFill(c.Word(2) == "on");
         },
         true, [](Runner& r, C c) { r.SetFill(c.Word(2) == "on"); }},
        {"ads latency", "ads latency SECONDS", "the ad network answers every request after this long (at most 3600)",
         Phase::Setup, true, [](C c) { return c.words.size() == 3 && InRange(c.Word(2), 0, kMaxSeconds) ? "" : kUse; },
         [](Runner&, engine::Engine& e, C c) {
             if (auto* ads = e.service<sdk::AdService>()) ads->SetLoadLatency(Num(c, 2));
         },
         true, nullptr},

        {"ads cap", "ads cap GAP FIRST",
         "the ad network's interstitial cap: one per GAP seconds, none in the first FIRST (0 0: none)",
         Phase::Setup, true,
         [](C c) {
             return c.words.size() == 4 && InRange(c.Word(2), 0, kMaxSeconds) && InRange(c.Word(3), 0, kMaxSeconds)
                        ? ""
                        : kUse;
         },
         [](Runner&, engine::Engine& e, C c) {
             if (auto* ads = e.service<sdk::AdService>()) ads->SetInterstitialCap(Num(c, 2), Num(c, 3));
         },
         true, nullptr},

        // ---- time ----
        {"wait", "wait SECONDS", "runs frames for this much game time (at most 3600 seconds)", Phase::Run, false,
         [](C c) {
             return c.words.size() == 2 && InRange(c.Word(1), 0, kMaxSeconds) ? "" : "'wait' takes a number of seconds";
         },
         nullptr, false, [](Runner& r, C c) { r.Wait(Num(c, 1)); }},
        {"frames", "frames N", "runs N frames (at most 1000000)", Phase::Run, false,
         [](C c) {
             return c.words.size() == 2 && IsInt(c.Word(1)) && InRange(c.Word(1), 0, kMaxFrames)
                        ? ""
                        : "'frames' takes a whole number";
         },
         nullptr, false,
         [](Runner& r, C c) {
             for (int i = 0, n = Int(c, 1); i < n; ++i)
                 if (!r.Frame()) return;
         }},

        // ---- the player ----
        {"call", "call TYPE.OP [ARG]", "calls an operation of the live component of TYPE", Phase::Run, false,
         [](C c) {
             return c.words.size() < 2 || c.words.size() > 3 || c.Word(1).find('.') == std::string::npos ? kUse : "";
         },
         nullptr, false, [](Runner& r, C c) { r.Call(c); }},
        {"click", "click TARGET", "presses the button at the target", Phase::Run, false, OneTarget, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (t.ok()) r.Press(r.ButtonOf(t));
         }},
        {"press", "press PATH", "presses the button at an object path", Phase::Run, false, OneTarget, nullptr, false,
         [](Runner& r, C c) {
             if (c.Word(1)[0] != '/') return r.Fail("press takes an object path");
             Target t = r.Need(c.Word(1));
             if (t.ok()) r.Press(r.ButtonOf(t));
         }},
        {"type", "type TARGET \"text\"", "types the text into an input field and submits it", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && Quoted(c, 2) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             auto* f = t.As<engine::InputField>();
             if (!f) return r.Fail("no input field at " + c.Word(1));
             f->Submit(c.Word(2));
         }},
        {"drag", "drag TARGET DX DY", "drags the pointer across the target by DX DY pixels", Phase::Run, false,
         [](C c) { return c.words.size() == 4 && IsFloat(c.Word(2)) && IsFloat(c.Word(3)) ? "" : kUse; }, nullptr,
         false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             engine::DragHandler* h = t.component ? dynamic_cast<engine::DragHandler*>(t.component) : nullptr;
             if (GameObject* o = t.AsObject(); !h && o)
                 for (auto& comp : o->components())
                     if ((h = dynamic_cast<engine::DragHandler*>(comp.get()))) break;
             if (!h) return r.Fail("nothing at " + c.Word(1) + " receives drags");
             // As a player's finger would: it comes down on the part of the target's widget that
             // nothing else covers, and whatever the pointer hits there takes the drag.
             auto* owner = dynamic_cast<engine::Component*>(h);
             engine::Widget* widget = owner ? owner->gameObject().GetComponent<engine::Widget>() : nullptr;
             if (!widget) return r.Fail(c.Word(1) + " is not on a widget the pointer can reach");
             std::vector<render::UiItem> items =
                 render::LayoutWidgets(r.E(), render::kReferenceWidth, render::kReferenceHeight);
             float x = 0, y = 0;
             if (!render::ReachablePoint(items, *widget, x, y))
                 return r.Fail("the pointer cannot reach " + c.Word(1) + ": hidden, or covered by what lies over it");
             render::PointerTarget hit = render::HitTest(items, x, y);
             if (hit.drag.get() != owner)
                 return r.Fail("the pointer on " + c.Word(1) + " does not reach its drag receiver");
             engine::PointerData data;
             data.delta = {Flt(c, 2), Flt(c, 3), 0};
             data.position = {x, render::kReferenceHeight - y, 0};
             data.local = {(x - hit.area.x) / std::max(1.0f, hit.area.w), (y - hit.area.y) / std::max(1.0f, hit.area.h), 0};
             h->OnDrag(data);
             h->OnEndDrag(data);
         }},
        {"hold", "hold on|off", "holds the pointer down, or lets it go", Phase::Run, false,
         [](C c) { return c.words.size() == 2 && (c.Word(1) == "on" || c.Word(1) == "off") ? "" : kUse; }, nullptr,
         false, [](Runner& r, C c) { r.E().input().pointerHeld = c.Word(1) == "on"; }},
        {"drive", "drive THROTTLE STEER BRAKE", "the driving input, each from -1 to 1, until changed", Phase::Run,
         false,
         [](C c) -> std::string {
             if (c.words.size() != 4) return kUse;
             for (size_t i = 1; i < 4; ++i)
                 if (!InRange(c.Word(i), -1, 1)) return "drive: THROTTLE STEER BRAKE are numbers from -1 to 1";
             return "";
         },
         nullptr, false,
         [](Runner& r, C c) {
             r.E().input().throttle = Clamp1(Flt(c, 1));
             r.E().input().steer = Clamp1(Flt(c, 2));
             r.E().input().brake = Clamp1(Flt(c, 3));
         }},
        // A quick drag of the mouse turns the view by more than half a turn in one frame.
        {"look", "look YAW PITCH", "turns the view this many degrees every frame, until changed", Phase::Run,
         false,
         [](C c) {
             return c.words.size() == 3 && InRange(c.Word(1), -kMaxLookDegrees, kMaxLookDegrees) &&
                            InRange(c.Word(2), -kMaxLookDegrees, kMaxLookDegrees)
                        ? ""
                        : kUse;
         },
         nullptr, false,
         [](Runner& r, C c) {
             r.E().input().lookYaw = Flt(c, 1);
             r.E().input().lookPitch = Flt(c, 2);
         }},
        {"consent answer", "consent answer given|refused", "the player answers the consent form on screen",
         Phase::Run, false,
         [](C c) {
             return c.words.size() == 3 && (c.Word(2) == "given" || c.Word(2) == "refused") ? "" : kUse;
         },
         nullptr, false,
         [](Runner& r, C c) {
             auto* consent = r.E().service<sdk::ConsentService>();
             if (!consent || !consent->AnswerForm(c.Word(2) == "given"))
                 r.Fail("consent answer: no consent form is waiting for an answer");
         }},
        {"recover", "recover on|off", "holds the key that puts an overturned car back on its wheels, or lets it go",
         Phase::Run, false,
         [](C c) { return c.words.size() == 2 && (c.Word(1) == "on" || c.Word(1) == "off") ? "" : kUse; }, nullptr,
         false, [](Runner& r, C c) { r.E().input().recoverKey = c.Word(1) == "on"; }},
        {"walk", "walk FORWARD STRAFE", "the walking input, each from -1 to 1, until changed", Phase::Run, false,
         [](C c) {
             return c.words.size() == 3 && InRange(c.Word(1), -1, 1) && InRange(c.Word(2), -1, 1) ? "" : kUse;
         },
         nullptr, false,
         [](Runner& r, C c) {
             r.E().input().walkForward = Clamp1(Flt(c, 1));
             r.E().input().walkStrafe = Clamp1(Flt(c, 2));
         }},
        {"move", "move TARGET X Y Z | move TARGET to TARGET2", "puts an object at a place, or at another object",
         Phase::Run, false,
         [](C c) {
             if (c.words.size() == 4 && c.Word(2) == "to") return "";
             return c.words.size() == 5 && IsFloat(c.Word(2)) && IsFloat(c.Word(3)) && IsFloat(c.Word(4)) ? "" : kUse;
         },
         nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             GameObject* o = t.AsObject();
             if (!o) return r.Fail(c.Word(1) + " names no object");
             if (c.Word(2) == "to") {
                 Target to = r.Need(c.Word(3));
                 if (!to.ok()) return;
                 GameObject* dest = to.AsObject();
                 if (!dest) return r.Fail(c.Word(3) + " names no object");
                 o->transform.SetPosition(dest->transform.position());
             } else {
                 o->transform.SetPosition({Flt(c, 2), Flt(c, 3), Flt(c, 4)});
             }
         }},
        {"app restart", "app restart [SCENE]", "quits and starts the program again, with the same data", Phase::Run,
         true, [](C c) { return Args(c, 2, 3); }, nullptr, false,
         [](Runner& r, C c) { r.Restart(c.words.size() > 2 ? c.Word(2) : ""); }},
        {"app background", "app background", "the program goes to the background (paused)", Phase::Run, true,
         [](C c) { return Args(c, 2, 2); }, nullptr, false, [](Runner& r, C) { r.E().SetPaused(true); }},
        {"app foreground", "app foreground", "the program comes back", Phase::Run, true,
         [](C c) { return Args(c, 2, 2); }, nullptr, false, [](Runner& r, C) { r.E().SetPaused(false); }},
        {"ads close", "ads close", "the player closes the full-screen advertisement on screen", Phase::Run, true,
         [](C c) { return Args(c, 2, 2); }, nullptr, false,
         [](Runner& r, C) {
             if (sdk::AdService* ads = r.Ads())
                 if (!ads->CloseFullScreen()) r.Fail("ads close: no full-screen advertisement is on screen");
         }},
        {"ads earn", "ads earn", "the player watches the rewarded advertisement to its reward", Phase::Run, true,
         [](C c) { return Args(c, 2, 2); }, nullptr, false,
         [](Runner& r, C) {
             if (sdk::AdService* ads = r.Ads())
                 if (!ads->EarnReward()) r.Fail("ads earn: no rewarded advertisement on screen has a reward to pay");
         }},

        // ---- editing ----
        {"set", "set TARGET VALUE", "sets a number, flag or text field", Phase::Run, false,
         [](C c) { return Args(c, 3, 3); }, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             if (!t.desc || !r.ParseScalar(*t.desc, c.words[2], t.place))
                 r.Fail("set: " + c.Word(1) + " is not a field that takes " + c.Word(2));
         }},
        {"show", "show TARGET", "activates an object", Phase::Run, false, OneTarget, nullptr, false,
         [](Runner& r, C c) { r.SetActive(c.Word(1), true); }},
        {"hide", "hide TARGET", "deactivates an object", Phase::Run, false, OneTarget, nullptr, false,
         [](Runner& r, C c) { r.SetActive(c.Word(1), false); }},
        {"print", "print TARGET", "prints the target's value", Phase::Run, false, OneTarget, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             r.Print(c.Word(1) + " = " + PrintedValue(t));
         }},
        {"photo", "photo NAME", "the window saves its next frame as NAME.png with its screenshots", Phase::Run, false,
         [](C c) {
             if (c.words.size() != 2) return std::string(kUse);
             for (char ch : c.Word(1))
                 if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-')
                     return std::string("a photo's name takes letters, digits, - and _ only");
             return std::string();
         },
         nullptr, false, [](Runner&, C c) { PendingPhoto() = c.Word(1); }},
        {"mark", "mark TARGET", "keeps the target's value for expect unchanged and expect changed", Phase::Run,
         false, OneTarget, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (t.ok()) r.marks[c.Word(1)] = PrintedValue(t);
         }},
        {"clear", "clear events|log", "later checks of events or log lines look only past this line", Phase::Run,
         false, [](C c) { return c.words.size() == 2 && (c.Word(1) == "events" || c.Word(1) == "log") ? "" : kUse; },
         nullptr, false,
         [](Runner& r, C c) {
             if (c.Word(1) == "events") r.ClearEvents();
             else r.ClearLog();
         }},

        // ---- checks ----
        {"expect scene", "expect scene [not] NAME", "the active scene is (or is not) NAME", Phase::Run, false,
         [](C c) { return c.words.size() == 3 || (c.words.size() == 4 && c.Word(2) == "not") ? "" : kUse; }, nullptr,
         false,
         [](Runner& r, C c) {
             bool negate = c.Word(2) == "not";
             std::string name = negate ? c.Word(3) : c.Word(2);
             bool is = r.E().activeScene() == name;
             r.Check(is != negate, "expected scene " + std::string(negate ? "not " : "") + name + ", the scene is " +
                                       r.E().activeScene());
         }},
        {"expect active", "expect active TARGET true|false", "the object itself is active", Phase::Run, false,
         BoolCheck, nullptr, false, [](Runner& r, C c) { r.ExpectActive(c, false); }},
        {"expect visible", "expect visible TARGET true|false", "the object and every parent are active", Phase::Run,
         false, BoolCheck, nullptr, false, [](Runner& r, C c) { r.ExpectActive(c, true); }},
        {"expect interactable", "expect interactable TARGET true|false", "the button takes presses", Phase::Run,
         false, BoolCheck, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             auto* b = r.ButtonOf(t);
             if (!b) return;
             r.Check(Bool(b->interactable) == c.Word(3),
                     "expected interactable " + c.Word(2) + " " + c.Word(3) + ", got " + Bool(b->interactable));
         }},
        {"expect text", "expect text TARGET \"text\"", "the text shown at the target", Phase::Run, false,
         [](C c) { return c.words.size() == 4 && Quoted(c, 3) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.ExpectText(c, false); }},
        {"expect label", "expect label TARGET \"text\"", "the label of the button at the target", Phase::Run, false,
         [](C c) { return c.words.size() == 4 && Quoted(c, 3) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.ExpectText(c, true); }},
        {"expect shown", "expect shown TARGET \"text\"", "the text or button label as the player reads it, in the language chosen", Phase::Run, false,
         [](C c) { return c.words.size() == 4 && Quoted(c, 3) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.ExpectShown(c); }},
        {"expect color", "expect color TARGET R G B A", "the colour at the target", Phase::Run, false,
         [](C c) -> std::string {
             if (c.words.size() != 7) return kUse;
             return Numbers(c, 3, 7, IsFloat, "expect color: R G B A are numbers");
         },
         nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             engine::Color v;
             if (!r.ColorOf(t, v)) return r.Fail("no colour at " + c.Word(2));
             engine::Color want{Flt(c, 3), Flt(c, 4), Flt(c, 5), Flt(c, 6)};
             bool close = std::fabs(v.r - want.r) < 1e-3 && std::fabs(v.g - want.g) < 1e-3 &&
                          std::fabs(v.b - want.b) < 1e-3 && std::fabs(v.a - want.a) < 1e-3;
             r.Check(close, "expected colour of " + c.Word(2) + " " + c.Word(3) + " " + c.Word(4) + " " + c.Word(5) +
                                " " + c.Word(6) + ", got " + FormatFloat(v.r) + " " + FormatFloat(v.g) + " " +
                                FormatFloat(v.b) + " " + FormatFloat(v.a));
         }},
        {"expect value", "expect value TARGET V [TOLERANCE]",
         "a number, flag, slider or text (quoted V) at the target", Phase::Run, false,
         [](C c) -> std::string {
             if (c.words.size() != 4 && c.words.size() != 5) return kUse;
             if (!IsNumber(c.Word(3)) && !IsBoolWord(c.Word(3)) && !Quoted(c, 3)) return "expect value: V is a number";
             if (c.words.size() == 5 && !InRange(c.Word(4), 0, DBL_MAX)) return "expect value: the tolerance is a number";
             return "";
         },
         nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             if (c.words[3].quoted) {
                 std::string v;
                 if (!r.TextOf(t, v)) return r.Fail(c.Word(2) + " holds no text");
                 return r.Check(v == c.Word(3), "expected " + c.Word(2) + " \"" + c.Word(3) + "\", got \"" + v + "\"");
             }
             double v;
             if (!r.ScalarOf(t, v)) return r.Fail(c.Word(2) + " is not a number, flag, slider or scrollbar");
             double want = IsBoolWord(c.Word(3)) ? (c.Word(3) == "true" ? 1 : 0) : Num(c, 3);
             double tol = c.words.size() > 4 ? Num(c, 4) : 1e-4;
             r.Check(std::fabs(v - want) <= tol, "expected " + c.Word(2) + " " + c.Word(3) + ", got " + FormatFloat(v));
         }},
        {"expect enabled", "expect enabled TARGET TYPE true|false", "the component of TYPE on the object is enabled",
         Phase::Run, false, [](C c) { return c.words.size() == 5 && IsBoolWord(c.Word(4)) ? "" : kUse; }, nullptr,
         false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             GameObject* o = t.AsObject();
             const engine::ComponentType* type = r.E().registry().Find(c.Word(3));
             if (!o || !type) return r.Fail(!o ? c.Word(2) + " names no object" : "unknown type " + c.Word(3));
             Component* comp = o->GetComponent(*type);
             if (!comp) return r.Fail("no " + c.Word(3) + " on " + o->Path());
             r.Check(Bool(comp->enabled()) == c.Word(4), "expected " + c.Word(3) + " on " + o->Path() + " enabled " +
                                                             c.Word(4) + ", got " + Bool(comp->enabled()));
         }},
        {"expect exists", "expect exists PATH true|false", "an object is at the path", Phase::Run, false, BoolCheck,
         nullptr, false,
         [](Runner& r, C c) {
             bool exists = r.E().Find(c.Word(2)) != nullptr;
             r.Check(Bool(exists) == c.Word(3), "expected " + c.Word(2) + (exists ? " gone" : " to exist"));
         }},
        {"expect kinematic", "expect kinematic TARGET true|false", "the object's rigid body is kinematic", Phase::Run,
         false, BoolCheck, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             GameObject* o = t.AsObject();
             const engine::ComponentType* type = r.E().registry().Find("Rigidbody");
             Component* body = o && type ? o->GetComponent(*type) : nullptr;
             const engine::FieldInfo* f = type ? type->Field("isKinematic") : nullptr;
             if (!body || !f) return r.Fail("no rigid body at " + c.Word(2));
             bool v = *static_cast<bool*>(f->place(body));
             r.Check(Bool(v) == c.Word(3), "expected kinematic " + c.Word(2) + " " + c.Word(3) + ", got " + Bool(v));
         }},
        {"expect position", "expect position TARGET X Y Z", "the object is within 0.01 of the place", Phase::Run,
         false,
         [](C c) -> std::string {
             if (c.words.size() != 6) return kUse;
             return Numbers(c, 3, 6, IsFloat, "expect position: X Y Z are numbers");
         },
         nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             GameObject* o = t.AsObject();
             if (!o) return r.Fail(c.Word(2) + " names no object");
             engine::Vec3 p = o->transform.position();
             engine::Vec3 want{Flt(c, 3), Flt(c, 4), Flt(c, 5)};
             r.Check((p - want).Length() <= 0.01f, "expected " + c.Word(2) + " at " + c.Word(3) + " " + c.Word(4) +
                                                       " " + c.Word(5) + ", it is at " + FormatFloat(p.x) + " " +
                                                       FormatFloat(p.y) + " " + FormatFloat(p.z));
         }},
        {"expect parent", "expect parent TARGET TARGET2|none", "the object's parent", Phase::Run, false,
         [](C c) { return Args(c, 4, 4); }, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             GameObject* o = t.AsObject();
             if (!o) return r.Fail(c.Word(2) + " names no object");
             GameObject* want = nullptr;
             if (c.Word(3) != "none") {
                 Target p = r.Need(c.Word(3));
                 if (!p.ok()) return;
                 want = p.AsObject();
                 if (!want) return r.Fail(c.Word(3) + " names no object");
             }
             GameObject* got = o->parent();
             r.Check(got == want, "expected parent of " + c.Word(2) + " " + (want ? want->Path() : "none") + ", got " +
                                      (got ? got->Path() : "none"));
         }},
        {"expect unchanged", "expect unchanged TARGET", "the target's value is what it was at its mark",
         Phase::Run, false, [](C c) { return Args(c, 3, 3); }, nullptr, false,
         [](Runner& r, C c) { ExpectSinceMark(r, c, true); }},
        {"expect changed", "expect changed TARGET", "the target's value differs from what it was at its mark",
         Phase::Run, false, [](C c) { return Args(c, 3, 3); }, nullptr, false,
         [](Runner& r, C c) { ExpectSinceMark(r, c, false); }},
        {"expect count", "expect count TARGET N", "the list holds N items", Phase::Run, false,
         [](C c) { return c.words.size() == 4 && IsInt(c.Word(3)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             if (!t.desc || t.desc->kind != Kind::List) return r.Fail(c.Word(2) + " is not a list");
             size_t n = t.desc->size(t.place);
             r.Check(std::to_string(n) == c.Word(3),
                     "expected " + c.Word(3) + " items in " + c.Word(2) + ", got " + std::to_string(n));
         }},
        {"expect store", "expect store KEY INT|\"text\"|absent", "the saved value of KEY", Phase::Run, false,
         [](C c) -> std::string {
             if (c.words.size() != 4) return kUse;
             if (!Quoted(c, 3) && !IsInt(c.Word(3)) && c.Word(3) != "absent") return "expect store: INT, \"text\" or absent";
             return "";
         },
         nullptr, false, [](Runner& r, C c) { r.ExpectStore(c); }},
        {"expect events", "expect events \"NAME\"...", "the analytics events since the last check, in order",
         Phase::Run, false,
         [](C c) -> std::string {
             for (size_t i = 2; i < c.words.size(); ++i)
                 if (!Quoted(c, i)) return "expect events: event names are quoted";
             return "";
         },
         nullptr, false, [](Runner& r, C c) { r.ExpectEvents(c); }},
        {"expect log", "expect log \"text\"", "a developer log line since the last clear contains the text",
         Phase::Run, false, [](C c) { return c.words.size() == 3 && Quoted(c, 2) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.Check(r.Logged(c.Word(2)), "expected a log line containing \"" + c.Word(2) + "\""); }},
        {"expect nolog", "expect nolog \"text\"", "no developer log line since the last clear contains the text",
         Phase::Run, false, [](C c) { return c.words.size() == 3 && Quoted(c, 2) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             r.Check(!r.Logged(c.Word(2)), "expected no log line containing \"" + c.Word(2) + "\"");
         }},
        {"expect url", "expect url \"text\"", "the last web address the game opened", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && Quoted(c, 2) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             r.Check(r.E().lastOpenedUrl() == c.Word(2),
                     "expected url \"" + c.Word(2) + "\", last opened \"" + r.E().lastOpenedUrl() + "\"");
         }},
        {"expect volume", "expect volume V", "the master volume", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && IsNumber(c.Word(2)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.ExpectNumber(c, r.E().masterVolume, 1e-4); }},
        {"expect timescale", "expect timescale V", "the game's time scale", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && IsNumber(c.Word(2)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.ExpectNumber(c, r.E().timeScale, 1e-4); }},
        {"expect framerate", "expect framerate N", "the target frame rate", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && IsInt(c.Word(2)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.ExpectNumber(c, r.E().targetFrameRate, 0); }},
        {"expect quality", "expect quality N", "the graphics quality level", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && IsInt(c.Word(2)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) { r.ExpectNumber(c, r.E().qualityLevel, 0); }},
        {"expect scheme", "expect scheme N", "the on-screen driving controls in use", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && IsInt(c.Word(2)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             r.ExpectNumber(c, static_cast<int>(vehicle::VehicleSettings::Instance().mobileController), 0);
         }},
        {"expect banner", "expect banner POSITION SIZE shown|hidden|none",
         "a banner of family SIZE at POSITION; hidden includes still loading",
         Phase::Run, false,
         [](C c) -> std::string {
             sdk::AdPosition position;
             if (c.words.size() == 5 && sdk::ParseAdPosition(c.Word(2), position) && kBannerSizes.count(c.Word(3)) &&
                 kBannerStates.count(c.Word(4)))
                 return "";
             return "use: expect banner top|bottom|top-left|top-right|bottom-left|bottom-right|center "
                    "standard|rectangle|adaptive|adaptive-500|smart shown|hidden|none";
         },
         nullptr, false,
         [](Runner& r, C c) {
             sdk::AdService* ads = r.Ads();
             if (!ads) return;
             sdk::AdPosition position = sdk::AdPosition::Top;
             sdk::ParseAdPosition(c.Word(2), position);
             std::string got = sdk::BannerVisibilityName(ads->BannerStatus(position, c.Word(3)));
             r.Check(got == c.Word(4), "expected banner " + c.Word(2) + " " + c.Word(3) + " " + c.Word(4) + ", it is " + got);
         }},
        {"expect fullscreen", "expect fullscreen none|interstitial|rewarded|rewarded_interstitial|app_open",
         "the full-screen advertisement on screen", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && kFullScreens.count(c.Word(2)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             sdk::AdService* ads = r.Ads();
             if (!ads) return;
             std::string got = sdk::FullScreenFormatName(ads->FullScreenOnScreen());
             r.Check(got == c.Word(2), "expected fullscreen " + c.Word(2) + ", on screen: " + got);
         }},
    };
    return table;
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
        if (err == kUse) err = def->familyUsage ? familyUsage() : "use: " + def->usage;
        if (!err.empty()) {
            error(err);
            continue;
        }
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
    return errors.empty();
}

bool LoadScenario(const std::string& file, Scenario& out, std::vector<std::string>& errors) {
    std::error_code ec;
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
    name.swap(PendingPhoto());
    return name;
}

std::string ScenarioHelp() {
    std::string s;
    for (const CommandDef& c : Commands()) {
        std::string form = "  " + c.usage;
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
