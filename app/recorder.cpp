/*
 * Writes play as scenario text and carries out a few player acts that a scenario can replay. A
 * frame runs between BeforeFrame, which writes the input that changed since the last recorded
 * frame, and AfterFrame, which counts it. Line writes that count out ahead of the next command, so
 * each command lands at the frame where it happened. The free functions answer a line in the form
 * that Event takes.
 */
#include "app/recorder.h"

#include <sstream>

#include "core/registry.h"
#include "game/gameplay/gamemanager.h"
#include "game/gameplay/stunt.h"
#include "servers/sdk/consent.h"

namespace app {

namespace {
std::string Num(float v) {
    std::ostringstream s;
    s.precision(9);  // every float written reads back as itself
    s << v;
    return s.str();
}
}  // namespace

bool Recorder::Open(const std::string& path, unsigned seed, const std::string& startScene) {
    out_.open(path);
    if (!out_) return false;
    // These go straight to the file, not through Line. start and seed are set-up commands, so they
    // must precede every run command.
    out_ << "# recorded by citydrive --record; replay with citydrive --headless --scenario FILE\n";
    if (!startScene.empty()) out_ << "start " << startScene << "\n";
    out_ << "seed " << seed << "\n";
    return true;
}

void Recorder::BeforeFrame(const engine::InputState& in) {
    if (!active()) return;
    // The car's control record as every source together set it, each field that changed, so the
    // replay needs none of the sources.
    const engine::CarControl d = in.Drive(), was = last_.Drive();
    // drive carries three values, so a change in one repeats the others: steering to 0.5 at full
    // throttle writes "drive 1 0.5 0".
    if (d.throttle != was.throttle || d.steer != was.steer || d.brake != was.brake)
        Line("drive " + Num(d.throttle) + " " + Num(d.steer) + " " + Num(d.brake));
    if (d.handbrake != was.handbrake) Line(std::string("handbrake ") + (d.handbrake ? "on" : "off"));
    if (d.recover != was.recover) Line(std::string("recover ") + (d.recover ? "on" : "off"));
    if (in.walkForward != last_.walkForward || in.walkStrafe != last_.walkStrafe)
        Line("walk " + Num(in.walkForward) + " " + Num(in.walkStrafe));
    if (in.lookYaw != last_.lookYaw || in.lookPitch != last_.lookPitch)
        Line("look " + Num(in.lookYaw) + " " + Num(in.lookPitch));
    if (in.pointerHeld != last_.pointerHeld) Line(std::string("hold ") + (in.pointerHeld ? "on" : "off"));
    last_ = in;
}

void Recorder::Event(const std::string& line) {
    if (active()) Line(line);
}

void Recorder::Close() {
    if (!active()) return;
    // Frames run since the last command would otherwise be missing from the replay.
    if (pending_) out_ << "frames " << pending_ << "\n";
    pending_ = 0;
    out_.close();
}

void Recorder::Line(const std::string& l) {
    // Three frames and then a press come out as "frames 3" and the press; with none pending, no
    // frames line is written.
    if (pending_) out_ << "frames " << pending_ << "\n";
    pending_ = 0;
    out_ << l << "\n";
}

std::string PauseGame(engine::Engine& e) {
    for (const char* type : {"gamemanager", "stuntgamemanager"}) {
        const engine::ComponentType* t = e.registry().Find(type);
        if (!t || !t->instance) continue;
        engine::Component* c = t->instance();
        if (!c || !c->gameObject().activeInHierarchy()) continue;
        // The two managers know the operation by different names, and the returned line must carry
        // the one called.
        const char* name = std::string(type) == "gamemanager" ? "puse" : "pauses";
        const engine::OpInfo* op = t->Op(name);
        if (!op) return "";
        op->call(*c, engine::OpArg{});
        return std::string("call ") + type + "." + name;
    }
    return "";
}

namespace {
template <class Manager>
std::string PauseLevelForAbsence(engine::Engine& e, const char* type) {
    const engine::ComponentType* t = e.registry().Find(type);
    auto* m = t && t->instance ? dynamic_cast<Manager*>(t->instance()) : nullptr;
    if (!m || !m->gameObject().activeInHierarchy()) return "";
    for (const engine::Ref<engine::GameObject>* panel : {&m->pause_panel, &m->win_panel, &m->fail_panel, &m->ad_panel})
        if (panel->get() && (*panel)->activeInHierarchy()) return "";
    // Called on either manager, whereas PauseGame calls pauses on the stunt one.
    const engine::OpInfo* op = t->Op("puse");
    if (!op) return "";
    op->call(*m, engine::OpArg{});
    return std::string("call ") + type + ".puse";
}
}  // namespace

std::string PauseForAbsence(engine::Engine& e) {
    std::string line = PauseLevelForAbsence<gamemanager>(e, "gamemanager");
    return line.empty() ? PauseLevelForAbsence<stuntgamemanager>(e, "stuntgamemanager") : line;
}

std::string AnswerConsent(engine::Engine& e, bool given) {
    auto* consent = e.service<sdk::ConsentService>();
    if (!consent || !consent->AnswerForm(given)) return "";
    return std::string("consent answer ") + (given ? "given" : "refused");
}

std::string QuoteScenarioText(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        // A quote or backslash gets a backslash before it, so a"b becomes "a\"b".
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace app
