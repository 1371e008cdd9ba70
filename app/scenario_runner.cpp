/*
 * Plays a parsed scenario against a game and counts the checks that pass or fail. Run boots the
 * game, with Prepare applying the setup lines, then hands the commands one by one to Execute,
 * which fills in ${...} targets, looks the command up and runs its handler. Resolve turns a
 * target's text into a place in the running game, Frame and Wait advance time, and the Expect
 * methods compare what they read with the scenario's words. Outcomes meet in result_: a failed
 * check lets play go on, while a scene error or a stop request ends the loop.
 */
#include "app/scenario_detail.h"

// Playing a scenario on a game: targets, time, presses and checks.
namespace app::scenario_detail {

// Six significant digits, not six decimals: 0.1 prints as 0.1, and 1234567 prints as 1.23457e+06.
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

// `place` must point at a value of the type that `d` describes, since the casts are unchecked.
// Lists and records recurse with the element's or field's own description, so nested values print
// in full.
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
        // The reference is read through the description and may be null, which FormatObject prints
        // as "none".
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

// The photo a scenario asked the window for, until the window takes it.
std::string& PendingPhoto() {
    // One string for the whole program, handed out by reference so that the same call serves to
    // set, read and clear it.
    static std::string name;
    return name;
}

// The command a line names: its first two words, else its first.
const CommandDef* FindCommand(const ScenarioCommand& c) {
    const std::string w0 = c.Word(0);
    // A quoted second word is an argument, never part of the command's name, so `two` stays empty
    // and only the one-word key can match.
    const std::string two = c.words.size() > 1 && !c.words[1].quoted ? w0 + " " + c.Word(1) : std::string();
    const CommandDef* one = nullptr;
    for (const CommandDef& s : Commands()) {
        if (!two.empty() && s.key == two) return &s;
        // Only remembered, not returned, because a two-word key further down the table takes
        // precedence.
        if (s.key == w0) one = &s;
    }
    return one;
}

RunResult Runner::Run() {
    std::string startScene;
    // With several "start" lines the last one wins.
    for (auto& c : scenario_.setup)
        if (c.Word(0) == "start") startScene = c.Word(1);
    // Prepare runs as a callback from Boot, with `boot` true so that every setup line that has a
    // setup handler is applied.
    if (!game_.Boot(startScene, [this](engine::Engine& e) { Prepare(e, true); })) {
        SceneError(game_.error());
        return result_;
    }
    for (auto& c : scenario_.commands) {
        // Set before anything runs, because Fail, SceneError and Frame print line_ as the place of
        // their message.
        line_ = c.line;
        // The trace shows the line as written, before Execute replaces any ${...}.
        if (trace_) out_ << scenario_.file << ":" << c.line << ": " << Describe(c) << "\n";
        Execute(c);
        if (result_.sceneError || result_.stopped) break;
    }
    game_.Shutdown();
    return result_;
}

// Applies the setup lines to an engine. On a restart (`boot` false) only commands marked `holds`
// are applied again.
void Runner::Prepare(engine::Engine& e, bool boot) {
    for (auto& c : scenario_.setup) {
        const CommandDef* def = FindCommand(c);
        if (def && def->setup && (boot || def->holds)) def->setup(*this, e, c);
    }
    // Comes after the setup lines, so a fill chosen during play by SetFill overrides them again
    // after a restart. A missing service is passed over here, whereas Ads() counts it as a
    // failure.
    if (fill_)
        if (auto* ads = e.service<sdk::AdService>()) ads->SetFill(*fill_);
}

void Runner::Execute(const ScenarioCommand& c0) {
    // Substitute edits words in place, so it works on a copy and the scenario keeps its ${...}
    // text. Word 0 is left out of the substitution.
    ScenarioCommand c = c0;
    for (size_t i = 1; i < c.words.size(); ++i)
        if (!Substitute(c.words[i].text)) return;
    // Looked up after substitution, so the second word is matched in its final form.
    const CommandDef* def = FindCommand(c);
    if (!def || !def->run) return Fail("'" + c.Word(0) + "' cannot run here");
    // Once the game has quit, the other commands are turned away here before their handlers can
    // touch the engine.
    if (def->key != "app restart" && (!game_.running() || E().quitRequested()))
        return Fail("the application has quit; only 'app restart' brings it back");
    def->run(*this, c);
}

void Runner::Restart(const std::string& scene) {
    if (!game_.Restart(scene, [this](engine::Engine& e) { Prepare(e, false); })) SceneError(game_.error());
}

void Runner::SetFill(bool on) {
    // Kept before the service is looked up, so the choice reaches the next Prepare even if no
    // service is running now.
    fill_ = on;
    if (sdk::AdService* ads = Ads()) ads->SetFill(on);
}

// Returns null when there is no service, and has then already counted the failure; callers need
// only stop.
sdk::AdService* Runner::Ads() {
    auto* ads = E().service<sdk::AdService>();
    if (!ads) Fail("no advertising service is running");
    return ads;
}

// Raises the flag that ends Run's loop. Unlike Fail, it leaves the counts of checks and failures
// alone.
void Runner::SceneError(const std::string& message) {
    result_.sceneError = true;
    out_ << scenario_.file << ":" << line_ << ": scene error:\n" << message;
    if (!message.empty() && message.back() != '\n') out_ << "\n";
}

std::string Runner::Describe(const ScenarioCommand& c) const {
    std::string s;
    for (auto& w : c.words) s += (s.empty() ? "" : " ") + (w.quoted ? "\"" + w.text + "\"" : w.text);
    return s;
}

// Counts a check as well as a failure, so `checks` is the total and `failures` a part of it. That
// is why Check adds nothing itself when it fails.
void Runner::Fail(const std::string& what) {
    ++result_.checks;
    ++result_.failures;
    out_ << scenario_.file << ":" << line_ << ": " << what << "\n";
}

void Runner::Check(bool ok, const std::string& what) {
    if (ok) ++result_.checks;
    else Fail(what);
}

// Finds the one component that a bare type name stands for. On null the reason is in `error`, and
// nothing is counted: reporting is left to the caller.
Component* Runner::LiveComponent(const engine::ComponentType& type, std::string& error) {
    // A type that knows its current instance answers directly, without the scan or its test for
    // enabled(). A null instance falls through to the scan.
    if (type.instance)
        if (Component* c = type.instance()) return c;
    std::vector<Component*> found;
    E().ForEachComponent([&](Component* c) {
        if (c->enabled() && type.isInstance(c)) found.push_back(c);
    }, false);
    // Exactly one match is required; picking one of several would make the scenario depend on the
    // order of the scan.
    if (found.size() == 1) return found[0];
    error = found.empty() ? "no live " + type.name + " in the scene"
                          : "several live " + type.name + " components; name one by its path";
    return nullptr;
}

// Follows the part of a target after its first field, moving t.place and t.desc together so that
// the description always fits the place. For "[2].name" on a list of records, the first pass moves
// to element 2 and i to 3, and the second reads member "name" and ends at 8. On false, t.error is
// set and t may be left partway.
bool Runner::Walk(Target& t, const std::string& rest, const std::string& full) {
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
            // The negative test comes first, as a negative index cast to size_t would turn into a
            // huge number. A list of 3 takes 0 to 2.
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
        // Leaves i on the next '.' or '[', or at the end, so the loop always resumes on a
        // separator.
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
            // Stepping through a component reference leaves the current value's memory: from here
            // `place` lies inside the component referred to, so an empty reference must stop the
            // walk.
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

// Turns a target's text into an object, a component or a typed place. Text starting with '/' is an
// object path, with an optional ":Type" and field; anything else starts with a type name. Problems
// are returned in t.error without being counted, which is left to Need and Substitute.
Target Runner::Resolve(const std::string& text) {
    Target t;
    if (text.empty()) {
        t.error = "empty target";
        return t;
    }
    if (text[0] == '/') {
        // The last colon divides path from type. "/Canvas/Score:Text.color" gives path
        // "/Canvas/Score" and `after` "Text.color", from which come type "Text" and field "color".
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
                // The target is now the field, not its owner. Both pointers are filled in again
                // below only if the field itself holds an object or component reference.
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
                // An empty rest is fine: Walk returns true at once and the target stays on the
                // field.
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
        // A bare type name means its live component. LiveComponent writes straight into t.error,
        // so a failed search makes the target bad.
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
    // Shared fields are tried first and need no owner, hence the null passed to place(). They can
    // be read even when the scene holds no component of the type.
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
    // A field holding a reference also exposes what it refers to, so the target can be used like
    // the object or component itself. These may be null while t.desc is still set.
    if (t.desc->kind == Kind::Object) t.object = t.desc->readObject(t.place);
    if (t.desc->kind == Kind::Component) t.component = t.desc->readComponent(t.place);
    return t;
}

// Replaces each ${target} by its current value. In "a ${Car.n}!" pos is 2 and close is 9, so
// "Car.n" is resolved and eight characters are replaced; with a value of 7 the result is "a 7!".
// On false the failure is already counted and `s` may be partly replaced.
bool Runner::Substitute(std::string& s) {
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
        // FormatValue puts quotes around a string. Here the bare text is needed, so that it can
        // stand inside a longer word or be compared as it is.
        if (t.desc && t.desc->kind == Kind::String) v = *static_cast<std::string*>(t.place);
        s.replace(pos, close - pos + 1, v);
    }
    return true;
}

// Runs one frame. False means that play cannot go on (quit, scene error or stop request) and that
// the reason has been reported, so callers just return.
bool Runner::Frame() {
    if (!game_.running() || E().quitRequested()) {
        Fail("the application has quit; only 'app restart' brings it back");
        return false;
    }
    E().RunFrame();
    // The hook runs before the scene error is looked at, so it also sees the frame that broke the
    // scene.
    if (afterFrame) afterFrame(E());
    if (!E().sceneError().empty()) {
        SceneError(E().sceneError());
        return false;
    }
    // Testing `stopped` first means the message is printed once. A stop is not counted as a
    // failure.
    if (stopRequested && !result_.stopped && stopRequested()) {
        result_.stopped = true;
        out_ << scenario_.file << ":" << line_ << ": stopped here: the program was asked to quit\n";
    }
    return !result_.stopped;
}

void Runner::Wait(double seconds) {
    double elapsed = 0;
    // The tolerance absorbs rounding. With frames of 0.02 s, whose float is a little under 0.02,
    // five frames add up to about 0.099999998; without the 1e-6 a wait of 0.1 would run a sixth.
    // Zero or negative seconds run no frame.
    while (elapsed + 1e-6 < seconds) {
        // Read before the frame runs, so the time added is the duration in force when that frame
        // began.
        float dt = E().FrameDuration();
        if (!Frame()) return;
        elapsed += dt;
    }
}

engine::Button* Runner::ButtonOf(const Target& t) {
    auto* b = t.As<engine::Button>();
    if (!b) Fail("no button at the target");
    return b;
}

void Runner::Press(engine::Button* b) {
    // Accepts the null that ButtonOf returns after reporting, so the two can be chained without a
    // second message.
    if (!b) return;
    // A refused press is not a failure; it is only mentioned when tracing.
    if (!b->Press() && trace_)
        out_ << "  (" << b->gameObject().Path() << " is not interactable or hidden: nothing happens)\n";
}

// Writes a token into a field of a simple type. False means the text does not fit or the kind
// cannot be written from one word; the field then keeps its old value.
bool Runner::ParseScalar(const TypeDesc& d, const ScenarioToken& tok, void* place) {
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

bool Runner::ScalarOf(const Target& t, double& out) {
    // A typed place answers first. Other kinds, such as a component reference, break out of the
    // switch and are tried as a slider or scrollbar.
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

bool Runner::TextOf(const Target& t, std::string& out) {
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

bool Runner::ColorOf(const Target& t, engine::Color& out) {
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

// Resolve plus reporting. The target comes back even when bad, so callers must test ok() and
// return without failing a second time.
Target Runner::Need(const std::string& text) {
    Target t = Resolve(text);
    if (!t.ok()) Fail(t.error);
    return t;
}

// Invokes a named operation on the type's live component. The argument is checked against the kind
// that the operation declares before anything is called.
void Runner::Call(const ScenarioCommand& c) {
    std::string named = c.Word(1);
    // Without a dot, both substr calls yield the whole word, since npos + 1 wraps to 0.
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
            // May be null when the target is an empty reference; the operation is still called.
            arg.object = t.AsObject();
            break;
        }
    }
    op->call(*target, arg);
}

std::string Runner::StoreValue(const std::string& key) {
    engine::SaveStore& s = E().store();
    if (!s.HasKey(key)) return "absent";
    // "\x01" is the default that marks "no string here": getting it back makes the value read as
    // an integer. ExpectStore relies on the same marker.
    std::string str = s.GetString(key, "\x01");
    if (str != "\x01") return "\"" + str + "\"";
    return std::to_string(s.GetInt(key));
}

void Runner::SetActive(const std::string& target, bool on) {
    Target t = Need(target);
    if (!t.ok()) return;
    GameObject* o = t.AsObject();
    if (!o) return Fail(target + " names no object");
    o->SetActive(on);
}

void Runner::ExpectActive(const ScenarioCommand& c, bool inHierarchy) {
    const std::string what = c.Word(1);
    Target t = Need(c.Word(2));
    if (!t.ok()) return;
    GameObject* o = t.AsObject();
    if (!o) return Fail(c.Word(2) + " names no object (the reference is empty)");
    bool v = inHierarchy ? o->activeInHierarchy() : o->activeSelf();
    std::string got = v ? "true" : "false";
    // Compared as words, so only the exact spellings "true" and "false" can match.
    Check(got == c.Word(3), "expected " + what + " " + c.Word(2) + " " + c.Word(3) + ", got " + got);
}

void Runner::ExpectText(const ScenarioCommand& c, bool label) {
    const std::string what = c.Word(1);
    Target t = Need(c.Word(2));
    if (!t.ok()) return;
    std::string v;
    if (label) {
        // In label mode the target must be a button, and the text compared is its label's.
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

void Runner::ExpectShown(const ScenarioCommand& c) {
    Target t = Need(c.Word(2));
    if (!t.ok()) return;
    const engine::Text* text = t.As<engine::Text>();
    if (!text)
        if (auto* b = t.As<engine::Button>()) text = b->Label();
    if (!text) return Fail("no text or button label at " + c.Word(2));
    auto* strings = E().service<engine::Strings>();
    // The text is translated before comparing, and the expected words go through Drawn, so both
    // sides are in displayed form. Without a strings service both are compared raw.
    std::string v = strings ? strings->Translate(text->text) : text->text;
    // Written as the player reads it: Devanagari's letters, drawn as their glyphs.
    Check(v == (strings ? strings->Drawn(c.Word(3)) : c.Word(3)),
          "expected shown " + c.Word(2) + " \"" + c.Word(3) + "\", got \"" + v + "\"");
}

void Runner::ExpectStore(const ScenarioCommand& c) {
    engine::SaveStore& s = E().store();
    const std::string key = c.Word(2);
    // Quoting decides the meaning: a bare absent tests for a missing key, while "absent" in quotes
    // is a string to compare. Indexing words[3] requires at least four words.
    if (c.Word(3) == "absent" && !c.words[3].quoted)
        return Check(!s.HasKey(key), "expected key \"" + key + "\" absent, it holds " + StoreValue(key));
    if (c.words[3].quoted)
        return Check(s.HasKey(key) && s.GetString(key, "\x01") == c.Word(3),
                     "expected store \"" + key + "\" = \"" + c.Word(3) + "\", got " + StoreValue(key));
    int want = 0;
    ParseInt(c.Word(3), want);
    // The marker test rejects a key that holds a string, so a stored "5" does not satisfy an
    // expected 5.
    Check(s.HasKey(key) && s.GetString(key, "\x01") == "\x01" && s.GetInt(key) == want,
          "expected store \"" + key + "\" = " + c.Word(3) + ", got " + StoreValue(key));
}

// Compares the events since the last such check with the listed ones, in order and with repeats.
// With no words listed, it expects that none happened.
void Runner::ExpectEvents(const ScenarioCommand& c) {
    std::vector<std::string> want;
    for (size_t i = 2; i < c.words.size(); ++i) want.push_back(c.Word(i));
    std::vector<std::string> got(events_.begin() + static_cast<long>(eventMark_), events_.end());
    // Moved before the check, so events are consumed even on a mismatch. With five events and the
    // mark at 3, the last two are compared and the mark becomes 5.
    eventMark_ = events_.size();
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (auto& x : v) s += (s.empty() ? "\"" : " \"") + x + "\"";
        return s.empty() ? std::string("none") : s;
    };
    Check(got == want, "expected events " + list(want) + ", got " + list(got));
}

// Looks for the text anywhere within a line, from logMark_ on. The mark is not moved, so asking
// again gives the same answer.
bool Runner::Logged(const std::string& text) const {
    for (size_t i = logMark_; i < logLines_.size(); ++i)
        if (logLines_[i].find(text) != std::string::npos) return true;
    return false;
}

void Runner::ExpectNumber(const ScenarioCommand& c, double got, double tol) {
    double want = 0;
    ParseNumber(c.Word(2), want);
    // The tolerance is inclusive: wanting 10 with 0.5 accepts 10.5. A NaN fails, since its
    // comparison is false.
    Check(std::fabs(got - want) <= tol, "expected " + c.Word(1) + " " + c.Word(2) + ", got " + FormatFloat(got));
}

}  // namespace app::scenario_detail
