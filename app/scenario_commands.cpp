/*
 * Defines the scenario commands as a table of usage, help, a check, and set-up or run actions.
 * ParseScenario applies a command's check while the text is read; the set-up action later works on
 * the engine, and the run action on a Runner in the middle of play. Checks see the words alone and
 * have no engine to ask, so whether a target exists is settled in the run. Actions read their
 * words by position and lean on the check having passed, so a change to a command's form must be
 * made in both.
 */
#include "app/scenario_detail.h"

// The scenario commands: what each checks in its words and does in the run.
namespace app::scenario_detail {

// What print shows of a target.
std::string PrintedValue(Target& t) {
    // A target with a field descriptor prints as the field's value, a component as its object and
    // type name, and anything else as the object alone. mark and the checks against it compare
    // these strings, so a difference that the formatting does not show counts as no change.
    return t.desc ? FormatValue(*t.desc, t.place)
                  : (t.component ? FormatObject(t.AsObject()) + " " + t.component->TypeName()
                                 : FormatObject(t.AsObject()));
}

void ExpectSinceMark(Runner& r, const ScenarioCommand& c, bool same) {
    // Marks are filed under the target word as it was written, so the check must spell the target
    // exactly as the mark line did, even where two spellings would lead to the same object.
    auto kept = r.marks.find(c.Word(2));
    if (kept == r.marks.end()) return r.Fail(c.Word(1) + ": " + c.Word(2) + " has no mark before this line");
    Target t = r.Need(c.Word(2));
    if (!t.ok()) return;
    std::string now = PrintedValue(t);
    // same is true for expect unchanged and false for expect changed, so one comparison serves
    // both. A mark of 5 and a value of 7 give false here, which fails the first and passes the
    // second.
    r.Check((now == kept->second) == same, "expected " + c.Word(2) + " " + c.Word(1) + " since its mark (" +
                                               kept->second + "), it is " + now);
}

// Checks shared by several commands.
std::string Args(const ScenarioCommand& c, size_t lo, size_t hi) {
    // The count takes in the command's own words: Args(c, 2, 3) lets "app restart" stand alone or
    // take one scene name.
    const size_t n = c.words.size();
    return n >= lo && n <= hi ? "" : kUse;
}
// An index past the last word answers false, so a caller may ask about a word that was not given.
bool Quoted(const ScenarioCommand& c, size_t i) { return i < c.words.size() && c.words[i].quoted; }
std::string Numbers(const ScenarioCommand& c, size_t from, size_t to, bool (*is)(const std::string&),
                    const std::string& error) {
    // The range stops short of to: with 3 and 7 it covers words 3, 4, 5 and 6, the four parts of a
    // colour. The first word that fails ends the search, and the caller's message is returned
    // unchanged.
    for (size_t i = from; i < to; ++i)
        if (!is(c.Word(i))) return error;
    return "";
}
// Fits the checks written as expect, a name, a target and a flag, such as "expect active
// /Canvas/Play true".
std::string BoolCheck(const ScenarioCommand& c) { return c.words.size() == 4 && IsBoolWord(c.Word(3)) ? "" : kUse; }
std::string OneTarget(const ScenarioCommand& c) { return Args(c, 2, 2); }
float Clamp1(float v) { return v < -1 ? -1.0f : (v > 1 ? 1.0f : v); }
// Gives the spelling scenarios use, so a flag from the game can be compared directly with the word
// in the command.
std::string Bool(bool b) { return b ? "true" : "false"; }

// The parser and the help both read this table, so a new row is at once a command that can be
// parsed and a line of help. Its first key word also decides which family of usages it joins in an
// error message. Help appears in the order of the rows.
const std::vector<CommandDef>& Commands() {
    using C = const ScenarioCommand&;
    // Built on the first call and shared by later ones. The lambdas capture nothing and keep no
    // state between commands; what they need comes in as the Runner, the engine and the command.
    static const std::vector<CommandDef> table = {
        // ---- set-up ----
        {"start", "start SCENE", "the scene the program opens first", Phase::Setup, false,
         [](C c) { return Args(c, 2, 2); }, nullptr, false, nullptr},
        {"store", "store set KEY INT|\"text\"", "a saved value, there before the first frame", Phase::Setup, false,
         [](C c) -> std::string {
             // set is not part of this command's key, so the check has to test for the word
             // itself.
             if (c.Word(1) != "set" || c.words.size() != 4) return "use: store set KEY INT|\"text\"";
             if (!Quoted(c, 3) && !IsInt(c.Word(3))) return "store set: the value is an integer or a quoted text";
             return "";
         },
         [](Runner&, engine::Engine& e, C c) {
             // The quotes choose the type: "5" in quotes is saved as a text and a bare 5 as an
             // integer.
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
             // Without a remote configuration service the line has no effect. The other set-up
             // actions that go through a service likewise pass over a missing one without
             // reporting a failure.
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
             // Needed only to receive the result; the check cares whether the word parses, and the
             // set-up action parses it again for the value.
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
                 // The settings are read, changed in one place and put back whole, so the other
                 // consent settings keep their values.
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
             // This is the table's one Either command, so it has two actions. Above the first run
             // command this one sets the service directly; further down the run action goes
             // through the Runner instead. A change to what on and off mean belongs in both.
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
             // Both values are in seconds and follow the order of the usage: "ads cap 60 30" asks
             // for one interstitial per 60 seconds and none in the first 30.
             if (auto* ads = e.service<sdk::AdService>()) ads->SetInterstitialCap(Num(c, 2), Num(c, 3));
         },
         true, nullptr},

        // ---- time ----
        {"wait", "wait SECONDS", "runs frames for this much game time (at most 3600 seconds)", Phase::Run, false,
         [](C c) {
             // The lower bound refuses a negative time, while 0 is accepted. The upper one keeps a
             // mistyped number from running for hours of game time.
             return c.words.size() == 2 && InRange(c.Word(1), 0, kMaxSeconds) ? "" : "'wait' takes a number of seconds";
         },
         nullptr, false, [](Runner& r, C c) { r.Wait(Num(c, 1)); }},
        {"frames", "frames N", "runs N frames (at most 1000000)", Phase::Run, false,
         [](C c) {
             // IsInt refuses 1.5, and InRange refuses a negative count or one above kMaxFrames.
             return c.words.size() == 2 && IsInt(c.Word(1)) && InRange(c.Word(1), 0, kMaxFrames)
                        ? ""
                        : "'frames' takes a whole number";
         },
         nullptr, false,
         [](Runner& r, C c) {
             // A false from Frame ends the command early and drops the frames still to come. A
             // count of 0 runs none.
             for (int i = 0, n = Int(c, 1); i < n; ++i)
                 if (!r.Frame()) return;
         }},

        // ---- the player ----
        {"call", "call TYPE.OP [ARG]", "calls an operation of the live component of TYPE", Phase::Run, false,
         [](C c) {
             // Only the number of words and the presence of a dot are tested here. Whether TYPE is
             // known and has the operation takes an engine to answer, so that is left to Call in
             // the run.
             return c.words.size() < 2 || c.words.size() > 3 || c.Word(1).find('.') == std::string::npos ? kUse : "";
         },
         nullptr, false, [](Runner& r, C c) { r.Call(c); }},
        {"click", "click TARGET", "presses the button at the target", Phase::Run, false, OneTarget, nullptr, false,
         [](Runner& r, C c) {
             // The pattern for actions on a target: Need resolves the word, and when the result is
             // not ok the action stops without adding a message of its own.
             Target t = r.Need(c.Word(1));
             if (t.ok()) r.Press(r.ButtonOf(t));
         }},
        {"press", "press PATH", "presses the button at an object path", Phase::Run, false, OneTarget, nullptr, false,
         [](Runner& r, C c) {
             // The leading slash is what sets this apart from click. An empty quoted word is
             // caught as well: index 0 of an empty std::string reads as a null character, which is
             // not a slash.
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
             // The whole text goes over in one call, so no frame runs between typing and
             // submitting.
             f->Submit(c.Word(2));
         }},
        {"drag", "drag TARGET DX DY", "drags the pointer across the target by DX DY pixels", Phase::Run, false,
         [](C c) { return c.words.size() == 4 && IsFloat(c.Word(2)) && IsFloat(c.Word(3)) ? "" : kUse; }, nullptr,
         false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             engine::DragHandler* h = t.component ? dynamic_cast<engine::DragHandler*>(t.component) : nullptr;
             // A component named by the target is tried first. If it takes no drags, or the target
             // names just an object, the object's components are searched in order and the first
             // drag handler wins.
             if (GameObject* o = t.AsObject(); !h && o)
                 for (auto& comp : o->components())
                     if ((h = dynamic_cast<engine::DragHandler*>(comp.get()))) break;
             if (!h) return r.Fail("nothing at " + c.Word(1) + " receives drags");
             // As a player's finger would: it comes down on the part of the target's widget that
             // nothing else covers, and whatever the pointer hits there takes the drag.
             auto* owner = dynamic_cast<engine::Component*>(h);
             engine::Widget* widget = owner ? owner->gameObject().GetComponent<engine::Widget>() : nullptr;
             if (!widget) return r.Fail(c.Word(1) + " is not on a widget the pointer can reach");
             // Laid out at the fixed reference size and not at the window's, so a scenario finds
             // the same points whatever window it runs in.
             std::vector<render::UiItem> items =
                 render::LayoutWidgets(r.E(), render::kReferenceWidth, render::kReferenceHeight);
             float x = 0, y = 0;
             // Fills x and y with a free point on the widget; they mean nothing when it answers
             // false.
             if (!render::ReachablePoint(items, *widget, x, y))
                 return r.Fail("the pointer cannot reach " + c.Word(1) + ": hidden, or covered by what lies over it");
             render::PointerTarget hit = render::HitTest(items, x, y);
             // A free point can still lead to some other receiver, so the hit must be this very
             // component. Otherwise the scenario would pass a drag that a player's finger could
             // not make.
             if (hit.drag.get() != owner)
                 return r.Fail("the pointer on " + c.Word(1) + " does not reach its drag receiver");
             engine::PointerData data;
             data.delta = {Flt(c, 2), Flt(c, 3), 0};
             // The layout's y and the pointer's y run in opposite directions, hence the
             // subtraction: a layout y of 100 becomes kReferenceHeight - 100.
             data.position = {x, render::kReferenceHeight - y, 0};
             // The point as a fraction of the area that was hit: x at 150, in an area that starts
             // at 100 and is 200 wide, gives 0.25. The lower limit of 1 keeps an area without
             // width or height from dividing by zero.
             data.local = {(x - hit.area.x) / std::max(1.0f, hit.area.w), (y - hit.area.y) / std::max(1.0f, hit.area.h), 0};
             // One OnDrag carries the whole distance and OnEndDrag follows at once with the same
             // data, so the drag begins and ends inside this command and no frame sees it half
             // done.
             h->OnDrag(data);
             h->OnEndDrag(data);
         }},
        {"hold", "hold on|off", "holds the pointer down, or lets it go", Phase::Run, false,
         [](C c) { return c.words.size() == 2 && (c.Word(1) == "on" || c.Word(1) == "off") ? "" : kUse; }, nullptr,
         false, [](Runner& r, C c) { r.E().input().pointerHeld = c.Word(1) == "on"; }},
        {"drive", "drive THROTTLE STEER BRAKE", "the driving input, each from -1 to 1, until changed", Phase::Run,
         false,
         [](C c) -> std::string {
             // The count is settled first so that the loop can name words 1 to 3. A wrong count
             // gets the usage, and a value out of range gets a message about the range.
             if (c.words.size() != 4) return kUse;
             for (size_t i = 1; i < 4; ++i)
                 if (!InRange(c.Word(i), -1, 1)) return "drive: THROTTLE STEER BRAKE are numbers from -1 to 1";
             return "";
         },
         nullptr, false,
         [](Runner& r, C c) {
             // The three fields are written together, so a line that is meant to change only the
             // steering has to repeat the current throttle and brake.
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
             // Not passed through Clamp1, as these are degrees per frame and not a share of full
             // input: "look 2 0" followed by "frames 45" asks for 90 degrees of yaw in all.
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
             // An answer that comes too early fails instead of waiting, so the scenario must first
             // run the frames that bring the form up.
             if (!consent || !consent->AnswerForm(c.Word(2) == "given"))
                 r.Fail("consent answer: no consent form is waiting for an answer");
         }},
        {"recover", "recover on|off", "holds the key that puts an overturned car back on its wheels, or lets it go",
         Phase::Run, false,
         [](C c) { return c.words.size() == 2 && (c.Word(1) == "on" || c.Word(1) == "off") ? "" : kUse; }, nullptr,
         false, [](Runner& r, C c) { r.E().input().recover = c.Word(1) == "on"; }},
        {"handbrake", "handbrake on|off", "pulls the handbrake, holding the rear wheels, or lets it go", Phase::Run,
         false, [](C c) { return c.words.size() == 2 && (c.Word(1) == "on" || c.Word(1) == "off") ? "" : kUse; },
         nullptr, false, [](Runner& r, C c) { r.E().input().handbrake = c.Word(1) == "on"; }},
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
             // The two forms differ in length, four words for an object and five for coordinates,
             // so this test cannot swallow a line of numbers.
             if (c.words.size() == 4 && c.Word(2) == "to") return "";
             return c.words.size() == 5 && IsFloat(c.Word(2)) && IsFloat(c.Word(3)) && IsFloat(c.Word(4)) ? "" : kUse;
         },
         nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             GameObject* o = t.AsObject();
             if (!o) return r.Fail(c.Word(1) + " names no object");
             // The second word alone tells the forms apart here, because the check has already
             // required a number in that place for the longer form.
             if (c.Word(2) == "to") {
                 Target to = r.Need(c.Word(3));
                 if (!to.ok()) return;
                 GameObject* dest = to.AsObject();
                 if (!dest) return r.Fail(c.Word(3) + " names no object");
                 // Copies the position as it is at this moment. The object does not follow its
                 // destination afterwards, and this call sets neither rotation nor parent.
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
             // A null from Ads ends the action without a further message, as an unresolved target
             // does. The advertisement must be on screen already, so with ads latency set the
             // scenario has to wait for it before closing.
             if (sdk::AdService* ads = r.Ads())
                 if (!ads->CloseFullScreen()) r.Fail("ads close: no full-screen advertisement is on screen");
         }},
        {"ads earn", "ads earn", "the player watches the rewarded advertisement to its reward", Phase::Run, true,
         [](C c) { return Args(c, 2, 2); }, nullptr, false,
         [](Runner& r, C) {
             // Asks for the reward alone; closing the advertisement is a separate call, made by
             // ads close.
             if (sdk::AdService* ads = r.Ads())
                 if (!ads->EarnReward()) r.Fail("ads earn: no rewarded advertisement on screen has a reward to pay");
         }},

        // ---- editing ----
        {"set", "set TARGET VALUE", "sets a number, flag or text field", Phase::Run, false,
         [](C c) { return Args(c, 3, 3); }, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(1));
             if (!t.ok()) return;
             // A target that names an object or a component has no field descriptor, so that is
             // tested before it is used. The token is passed whole, not just its text, so the
             // parser can also see whether the value was quoted.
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
             // The returns are all spelled std::string because the lambda declares no return type,
             // and deduction needs them to agree.
             if (c.words.size() != 2) return std::string(kUse);
             // The name becomes part of a file name, so a slash or a dot is refused along with
             // other punctuation. The cast matters: std::isalnum is undefined for a negative char,
             // which a byte outside ASCII can be.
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
             // Marking the same target again overwrites the earlier value, so later checks measure
             // from the latest mark.
             if (t.ok()) r.marks[c.Word(1)] = PrintedValue(t);
         }},
        {"clear", "clear events|log", "later checks of events or log lines look only past this line", Phase::Run,
         false, [](C c) { return c.words.size() == 2 && (c.Word(1) == "events" || c.Word(1) == "log") ? "" : kUse; },
         nullptr, false,
         [](Runner& r, C c) {
             // The check admits only events and log, so the else branch can only mean log.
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
             // The two flags must differ to pass: the named scene without "not" gives true and
             // false, and a different scene with "not" gives false and true.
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
             // ends here without a message of its own, as with an unresolved target.
             if (!b) return;
             // Compared as words, which works because the check let only a flag word through and
             // Bool writes the same spelling.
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
             // Each channel may be off by less than 0.001. A channel stored as 128/255, about
             // 0.50196, therefore matches 0.502 but not 0.5, so colours need three decimals.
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
             // A number, a flag word or a quoted text may stand here. Which of them suits the
             // target depends on the object, so that is found out in the run.
             if (!IsNumber(c.Word(3)) && !IsBoolWord(c.Word(3)) && !Quoted(c, 3)) return "expect value: V is a number";
             // Zero is allowed and asks for an exact match. A negative tolerance could never be
             // met, as the difference it is compared with is an absolute value.
             if (c.words.size() == 5 && !InRange(c.Word(4), 0, DBL_MAX)) return "expect value: the tolerance is a number";
             return "";
         },
         nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             // The quotes pick the kind of comparison: "5" in quotes looks for a text and a bare 5
             // for a number. A text must match in full, and a tolerance given with it is not used.
             if (c.words[3].quoted) {
                 std::string v;
                 if (!r.TextOf(t, v)) return r.Fail(c.Word(2) + " holds no text");
                 return r.Check(v == c.Word(3), "expected " + c.Word(2) + " \"" + c.Word(3) + "\", got \"" + v + "\"");
             }
             double v;
             if (!r.ScalarOf(t, v)) return r.Fail(c.Word(2) + " is not a number, flag, slider or scrollbar");
             // true counts as 1 and false as 0, so flags go through the same numeric comparison as
             // sliders and numbers.
             double want = IsBoolWord(c.Word(3)) ? (c.Word(3) == "true" ? 1 : 0) : Num(c, 3);
             // The default leaves room for floats: 0.1 held as a float differs from the double 0.1
             // by about 0.0000000015, which an exact comparison would reject.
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
             // One exit for two problems; when both hold, the message is about the missing object.
             if (!o || !type) return r.Fail(!o ? c.Word(2) + " names no object" : "unknown type " + c.Word(3));
             Component* comp = o->GetComponent(*type);
             if (!comp) return r.Fail("no " + c.Word(3) + " on " + o->Path());
             r.Check(Bool(comp->enabled()) == c.Word(4), "expected " + c.Word(3) + " on " + o->Path() + " enabled " +
                                                             c.Word(4) + ", got " + Bool(comp->enabled()));
         }},
        {"expect exists", "expect exists PATH true|false", "an object is at the path", Phase::Run, false, BoolCheck,
         nullptr, false,
         [](Runner& r, C c) {
             // Find is called directly and not through Need, because here a missing object is a
             // valid answer to check and not a reason to stop.
             bool exists = r.E().Find(c.Word(2)) != nullptr;
             // The message follows from what was found: an object that is present can only fail
             // when it was expected gone, and a missing one when it was expected to exist.
             r.Check(Bool(exists) == c.Word(3), "expected " + c.Word(2) + (exists ? " gone" : " to exist"));
         }},
        {"expect kinematic", "expect kinematic TARGET true|false", "the object's rigid body is kinematic", Phase::Run,
         false, BoolCheck, nullptr, false,
         [](Runner& r, C c) {
             Target t = r.Need(c.Word(2));
             if (!t.ok()) return;
             GameObject* o = t.AsObject();
             // The rigid body and its flag are reached through the registry by name, so the check
             // depends on the names Rigidbody and isKinematic staying registered.
             const engine::ComponentType* type = r.E().registry().Find("Rigidbody");
             Component* body = o && type ? o->GetComponent(*type) : nullptr;
             const engine::FieldInfo* f = type ? type->Field("isKinematic") : nullptr;
             if (!body || !f) return r.Fail("no rigid body at " + c.Word(2));
             // place gives an untyped address inside the component, so the cast holds only while
             // isKinematic is registered as a bool.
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
             // This is the straight-line distance and not a limit per axis: 0.006 off on each of
             // three axes makes about 0.0104 and fails.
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
             // Stays null for "none", and an object at the top has a null parent, so the one
             // pointer comparison below covers that case too.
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
             // The descriptor is tested for null first, since a target naming an object or
             // component has none; size is used only once the field is known to be a list.
             if (!t.desc || t.desc->kind != Kind::List) return r.Fail(c.Word(2) + " is not a list");
             size_t n = t.desc->size(t.place);
             // Compared as text, so N must be written the way std::to_string writes it: 3 and not
             // 03.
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
             // Starts at 2 to step over "expect events" itself. With no names the loop does not
             // run, so the bare command is valid.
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
             // Looks at the log as it stands now. Lines written later are not covered, so this
             // belongs after the frames it is meant to speak for.
             r.Check(!r.Logged(c.Word(2)), "expected no log line containing \"" + c.Word(2) + "\"");
         }},
        {"expect url", "expect url \"text\"", "the last web address the game opened", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && Quoted(c, 2) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             // The address must match in full, unlike the log checks, which look for a part. Only
             // the latest one is compared, so check each address before the game opens another.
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
             // Read from the shared vehicle settings and not from the engine. N is the number the
             // cast gives, so renumbering the control schemes would change what existing scenarios
             // check.
             r.ExpectNumber(c, static_cast<int>(vehicle::VehicleSettings::Instance().mobileController), 0);
         }},
        {"expect banner", "expect banner POSITION SIZE shown|hidden|none",
         "a banner of family SIZE at POSITION; hidden includes still loading",
         Phase::Run, false,
         [](C c) -> std::string {
             sdk::AdPosition position;
             // Position, size and state must each be a known word, since the run compares names
             // and a misspelt one could never match.
             if (c.words.size() == 5 && sdk::ParseAdPosition(c.Word(2), position) && kBannerSizes.count(c.Word(3)) &&
                 kBannerStates.count(c.Word(4)))
                 return "";
             // Written out in place of kUse, because the table's usage shows only POSITION and
             // SIZE and not the words they accept.
             return "use: expect banner top|bottom|top-left|top-right|bottom-left|bottom-right|center "
                    "standard|rectangle|adaptive|adaptive-500|smart shown|hidden|none";
         },
         nullptr, false,
         [](Runner& r, C c) {
             sdk::AdService* ads = r.Ads();
             if (!ads) return;
             // Top is just a starting value; the check has already parsed this same word, so the
             // next line replaces it.
             sdk::AdPosition position = sdk::AdPosition::Top;
             sdk::ParseAdPosition(c.Word(2), position);
             // The status is turned into a word for the comparison, so the names it yields have to
             // stay the same as those in kBannerStates.
             std::string got = sdk::BannerVisibilityName(ads->BannerStatus(position, c.Word(3)));
             r.Check(got == c.Word(4), "expected banner " + c.Word(2) + " " + c.Word(3) + " " + c.Word(4) + ", it is " + got);
         }},
        {"expect fullscreen", "expect fullscreen none|interstitial|rewarded|rewarded_interstitial|app_open",
         "the full-screen advertisement on screen", Phase::Run, false,
         [](C c) { return c.words.size() == 3 && kFullScreens.count(c.Word(2)) ? "" : kUse; }, nullptr, false,
         [](Runner& r, C c) {
             sdk::AdService* ads = r.Ads();
             if (!ads) return;
             // Compared by name as well, so these names and the words in kFullScreens must be
             // changed together.
             std::string got = sdk::FullScreenFormatName(ads->FullScreenOnScreen());
             r.Check(got == c.Word(2), "expected fullscreen " + c.Word(2) + ", on screen: " + got);
         }},
    };
    return table;
}

}  // namespace app::scenario_detail
