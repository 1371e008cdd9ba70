/*
 * Drives an engine one frame at a time and checks what its objects did, mostly by comparing a
 * shared list of hook names with the exact order expected. Probe components append to that list,
 * and tests empty it between steps so that each comparison covers one stretch of time. Frames in
 * the event tests last a fixed tenth of a second, which lets a delay be read as a frame number.
 * Later tests use engines of their own for transforms, scene loads from temporary JSON files,
 * random numbers, frame cost and component memory. Because the list is global, it has to be
 * emptied before each test that reads it.
 */
#include <gtest/gtest.h>

#include <climits>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "core/math.h"
#include "core/object.h"
#include "core/registry.h"

using namespace engine;

namespace {

using Events = std::vector<std::string>;

// Every probe writes "<object>.<hook>" here, so one list shows the order across objects.
Events gEvents;

// Each hook records itself before it runs its callback, so whatever the callback causes shows up
// after the hook's own entry. A component added from A's onUpdate thus gives "A.Update",
// "C.Awake", in that order.
class LifeProbe : public Component {
public:
    // Left empty unless a test sets them, and tested before each call, since calling an empty
    // std::function throws.
    std::function<void(LifeProbe&)> onUpdate, onLateUpdate, onPing;

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override {
        Note("LateUpdate");
        if (onLateUpdate) onLateUpdate(*this);
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

    // The frame number goes into the entry, as in "T.Ping@3", so a test can tell in which frame a
    // delayed call ran and not just that it ran.
    void Ping() {
        Note("Ping@" + std::to_string(engine().frameCount()));
        if (onPing) onPing(*this);
    }
    void Pong() { Note("Pong@" + std::to_string(engine().frameCount())); }

private:
    // Reads the owner's name, so it works only once the component is attached to an object. No
    // hook may fire on a probe that is still held by a unique_ptr.
    void Note(const std::string& what) { gEvents.push_back(gameObject().name + "." + what); }
};

// A second, silent type, to show a neighbour is untouched.
class Bystander : public Component {
public:
    // Counted here and not in gEvents, so that adding this type to an object leaves the expected
    // event lists as they are.
    int updates = 0;
    void Update() override { ++updates; }
};

// The lambda initialises a function-local static, so it runs on the first call only. That matters
// because each suite built on the fixture calls this again. The names given to op are the strings
// that tests later pass to Invoke and CancelInvoke.
void RegisterProbeTypes() {
    static const bool once = [] {
        GlobalRegistry().type<LifeProbe>("LifeProbe").op("Ping", &LifeProbe::Ping).op("Pong", &LifeProbe::Pong);
        GlobalRegistry().type<Bystander>("Bystander");
        return true;
    }();
    (void)once;
}

// With this config RunFrame() needs no argument and every frame adds 0.1 s of unscaled time, so a
// delay of 0.5 s at time scale 1 means five frames whatever the speed of the machine.
EngineConfig TenthSecondFrames() {
    EngineConfig c;
    c.fixedFrameDuration = 0.1f;
    return c;
}

// googletest builds a new fixture for each test, so each one starts with an empty engine at frame
// count zero. The aliases further down reuse this class under other suite names, which only
// changes how results are grouped.
class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterProbeTypes(); }
    // The event list outlives the fixture, so entries left by the previous test are dropped here.
    void SetUp() override { gEvents.clear(); }

    // On a visible object this already logs Awake and OnEnable before any frame has run. Tests
    // that care only about later events call Take() once after spawning.
    LifeProbe* Spawn(const std::string& name, GameObject* parent = nullptr) {
        return engine.CreateObject(name, parent)->AddComponent<LifeProbe>();
    }
    // Swapping with an empty list both returns the events and clears the log, so two calls in a
    // row never report the same event twice.
    static Events Take() {
        Events out;
        out.swap(gEvents);
        return out;
    }
    // Gives the first match, or -1 if there is none. As -1 is below every real index, an order
    // check with less-than says something only when the left event is known to be present.
    static long IndexOf(const Events& events, const std::string& e) {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == e) return static_cast<long>(i);
        return -1;
    }

    Engine engine{TenthSecondFrames()};
};

// ---- lifecycle ----

using Lifecycle = EngineTest;
using Covered = EngineTest;

TEST_F(Lifecycle, HooksRunInOrderAndStartRunsOnce) {
    LifeProbe* a = Spawn("A");
    EXPECT_EQ(Take(), (Events{"A.Awake", "A.OnEnable"}));

    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"A.Start", "A.Update", "A.LateUpdate"}));

    // Off and on again between two frames: both hooks run at once, and the next frame goes
    // straight to Update because Start has already been used up.
    a->SetEnabled(false);
    a->SetEnabled(true);
    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"A.OnDisable", "A.OnEnable", "A.Update", "A.LateUpdate"}));

    // The frame that carries out the destruction logs no Update for A, and the frame after it logs
    // nothing at all.
    engine.Destroy(&a->gameObject());
    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"A.OnDisable", "A.OnDestroy"}));
    engine.RunFrame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(Lifecycle, EveryStartOfAFrameRunsBeforeItsUpdatesAndLateComersStartNextFrame) {
    LifeProbe* a = Spawn("A");
    Spawn("B");
    // The callback runs in every frame, so without this flag each Update of A would create another
    // C.
    bool added = false;
    a->onUpdate = [&](LifeProbe& self) {
        if (added) return;
        added = true;
        self.engine().CreateObject("C")->AddComponent<LifeProbe>();
    };
    Take();

    engine.RunFrame();
    // C wakes in the middle of the update pass, between A.Update and B.Update, yet gets neither
    // Start nor Update in this frame. Its first Update has to wait until its Start has run at the
    // head of the next one.
    EXPECT_EQ(Take(), (Events{"A.Start", "B.Start", "A.Update", "C.Awake", "C.OnEnable", "B.Update",
                              "A.LateUpdate", "B.LateUpdate"}));
    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"C.Start", "A.Update", "B.Update", "C.Update", "A.LateUpdate", "B.LateUpdate",
                              "C.LateUpdate"}));
}

TEST_F(Lifecycle, HidingAParentSilencesItsSubtreeAndShowingWakesOnlyWhatIsVisible) {
    LifeProbe* p = Spawn("P");
    GameObject& parent = p->gameObject();
    Spawn("C", &parent);
    GameObject* hidden = engine.CreateObject("H", &parent);
    // H is hidden before its probe is added, so the probe stays unawoken and H is missing from the
    // list below.
    hidden->SetActive(false);
    hidden->AddComponent<LifeProbe>();
    EXPECT_EQ(Take(), (Events{"P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable"}));
    engine.RunFrame();
    Take();

    // Hooks run inside SetActive, with no frame needed, and parent before child. H gets no
    // OnDisable because it was never enabled.
    parent.SetActive(false);
    EXPECT_EQ(Take(), (Events{"P.OnDisable", "C.OnDisable"}));
    engine.RunFrame();
    EXPECT_TRUE(Take().empty());

    // H keeps its own inactive flag, so showing the parent does not wake it. P and C were started
    // earlier and go on with Update, without a second Start.
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Events{"P.OnEnable", "C.OnEnable"}));
    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"P.Update", "C.Update", "P.LateUpdate", "C.LateUpdate"}));

    // The first time H is visible it catches up on Awake and OnEnable at once. Its Start then
    // comes in the next frame, ahead of the updates of objects that have been running longer.
    hidden->SetActive(true);
    EXPECT_EQ(Take(), (Events{"H.Awake", "H.OnEnable"}));
    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"H.Start", "P.Update", "C.Update", "H.Update", "P.LateUpdate", "C.LateUpdate",
                              "H.LateUpdate"}));
}

// Visibility follows the chain of parents, so a move in the tree can switch a component on or off
// although nobody touched its own flags. The hooks run inside SetParent, before any frame; passing
// nullptr makes C a root again.
TEST_F(Lifecycle, ReparentingUnderAHiddenParentDisablesAndBackEnables) {
    GameObject* shelf = engine.CreateObject("Shelf");
    shelf->SetActive(false);
    LifeProbe* c = Spawn("C");
    Take();

    c->transform().SetParent(&shelf->transform);
    EXPECT_EQ(Take(), (Events{"C.OnDisable"}));
    EXPECT_FALSE(c->isActiveAndEnabled());

    c->transform().SetParent(nullptr);
    EXPECT_EQ(Take(), (Events{"C.OnEnable"}));
    EXPECT_TRUE(c->isActiveAndEnabled());
}

TEST_F(Lifecycle, EnablingAComponentOnAHiddenObjectWaitsUntilItIsShown) {
    GameObject* o = engine.CreateObject("O");
    o->SetActive(false);
    // Disabled while still unowned, so that Attach meets a component that is already off. Attach
    // takes the ownership and returns the base type, hence the cast back to LifeProbe.
    auto fresh = std::make_unique<LifeProbe>();
    fresh->SetEnabled(false);
    auto* probe = static_cast<LifeProbe*>(o->Attach(std::move(fresh)));
    // The flag is now on but the object is hidden, so neither Awake nor OnEnable may run until
    // SetActive(true) below, which delivers both in order.
    probe->SetEnabled(true);
    engine.RunFrame();
    EXPECT_TRUE(Take().empty());

    o->SetActive(true);
    EXPECT_EQ(Take(), (Events{"O.Awake", "O.OnEnable"}));
    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"O.Start", "O.Update", "O.LateUpdate"}));
}

TEST_F(Lifecycle, ADisabledComponentIsAwokenButNotStartedUntilEnabled) {
    GameObject* o = engine.CreateObject("O");
    auto fresh = std::make_unique<LifeProbe>();
    fresh->SetEnabled(false);
    auto* probe = static_cast<LifeProbe*>(o->Attach(std::move(fresh)));
    // Awake depends only on the object being visible, while OnEnable and Start also need the
    // component to be enabled. This is the counterpart of the hidden object in the test before,
    // where even Awake had to wait.
    EXPECT_EQ(Take(), (Events{"O.Awake"}));
    engine.RunFrame();
    EXPECT_TRUE(Take().empty());

    probe->SetEnabled(true);
    EXPECT_EQ(Take(), (Events{"O.OnEnable"}));
    engine.RunFrame();
    EXPECT_EQ(Take(), (Events{"O.Start", "O.Update", "O.LateUpdate"}));
}

// ---- references to destroyed things ----

using Refs = EngineTest;

TEST_F(Refs, DestroyedObjectAndItsSubtreeReadEmptyAfterTheFrame) {
    LifeProbe* p = Spawn("P");
    LifeProbe* c = Spawn("C", &p->gameObject());
    // After the frame the raw pointers p and c dangle, so the checks below go through these
    // references alone.
    Ref<GameObject> parentRef(&p->gameObject()), childRef(&c->gameObject());
    Ref<LifeProbe> childProbe(c);
    // Made from another reference and of the base type, to show that a converted copy empties
    // together with the one it came from.
    Ref<Component> asComponent(childProbe);
    engine.RunFrame();
    Take();

    engine.Destroy(&p->gameObject());
    // Deferred: still there until the frame's next step.
    EXPECT_TRUE(parentRef);
    EXPECT_TRUE(childProbe);

    // In this frame the whole subtree is disabled first and only then destroyed, so no OnDestroy
    // runs while a relative is still enabled.
    engine.RunFrame();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(childProbe);
    EXPECT_FALSE(asComponent);
    EXPECT_EQ(asComponent.get(), nullptr);
    EXPECT_TRUE(engine.roots().empty());
    // Children go before their parent; nothing of the subtree updates in that frame.
    EXPECT_EQ(Take(), (Events{"C.OnDisable", "P.OnDisable", "C.OnDestroy", "P.OnDestroy"}));
}

TEST_F(Refs, DestroyedComponentReadsEmptyWhileItsObjectLivesOn) {
    LifeProbe* probe = Spawn("O");
    GameObject& o = probe->gameObject();
    auto* neighbour = o.AddComponent<Bystander>();
    Ref<LifeProbe> probeRef(probe);
    Ref<GameObject> objectRef(&o);

    // Destroys the component alone. The object stays, loses the entry from its component list, and
    // its neighbour still gets this frame's single Update.
    engine.Destroy(probe);
    engine.RunFrame();
    EXPECT_FALSE(probeRef);
    EXPECT_TRUE(objectRef);
    EXPECT_EQ(o.GetComponent<LifeProbe>(), nullptr);
    EXPECT_EQ(o.components().size(), 1u);
    EXPECT_EQ(neighbour->updates, 1);
}

TEST_F(Refs, DestroyInUpdateIsDoneBeforeLateUpdate) {
    LifeProbe* a = Spawn("A");
    LifeProbe* b = Spawn("B");
    Ref<LifeProbe> bRef(b);
    bool emptyInLateUpdate = false;
    // Goes through the reference to reach B, which is still alive at this point. Only one frame
    // runs, so the callback never meets an empty reference.
    a->onUpdate = [&](LifeProbe& self) { self.engine().Destroy(&bRef->gameObject()); };
    a->onLateUpdate = [&](LifeProbe&) { emptyInLateUpdate = !bRef; };
    engine.RunFrame();
    Events events = Take();
    EXPECT_TRUE(emptyInLateUpdate);
    // Proves that B was destroyed at all. Without it a missing entry would give -1 and the order
    // check below would pass for the wrong reason.
    ASSERT_GE(IndexOf(events, "B.OnDestroy"), 0);
    EXPECT_LT(IndexOf(events, "B.OnDestroy"), IndexOf(events, "A.LateUpdate"));
}

// ---- delayed calls ----

using DelayedCalls = EngineTest;

TEST_F(DelayedCalls, FireInTheFrameTheirScaledDelayEnds) {
    struct Case {
        const char* what;
        float delay;
        float timeScale;
        bool fromUpdate;  // scheduled inside frame 1's Update instead of before the first frame
        long frame;
    };
    const Case cases[] = {
        {"no delay runs in the next frame", 0.0f, 1.0f, false, 1},
        {"one frame's worth", 0.1f, 1.0f, false, 1},
        {"half a second of tenth-second frames", 0.5f, 1.0f, false, 5},
        {"a delay between frames rounds up", 0.25f, 1.0f, false, 3},
        {"half speed doubles the wait", 0.3f, 0.5f, false, 6},
        {"no delay from Update runs later in that frame", 0.0f, 1.0f, true, 1},
        {"a delay from Update counts from that frame", 0.2f, 1.0f, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gEvents.clear();
        // A new engine for each row, so that frame counts start from zero and the time scale of
        // one row cannot reach the next.
        Engine e(TenthSecondFrames());
        e.timeScale = c.timeScale;
        auto* probe = e.CreateObject("T")->AddComponent<LifeProbe>();
        if (c.fromUpdate) {
            probe->onUpdate = [&c](LifeProbe& self) {
                // The callback runs in all ten frames; the check on the frame number keeps it to
                // one scheduled call.
                if (self.engine().frameCount() == 1) self.Invoke("Ping", c.delay);
            };
        } else {
            probe->Invoke("Ping", c.delay);
        }
        Events pings;
        for (int i = 0; i < 10; ++i) {
            // Ten frames are more than the longest wait in the table, so a call that wrongly
            // repeated would add a second entry and fail the comparison.
            e.RunFrame();
            for (auto& ev : Take())
                if (ev.rfind("T.Ping", 0) == 0) pings.push_back(ev);
        }
        EXPECT_EQ(pings, Events{"T.Ping@" + std::to_string(c.frame)});
    }
}

TEST_F(DelayedCalls, WaitWhileTimeIsStopped) {
    LifeProbe* probe = Spawn("T");
    // Two frames use up 0.2 s of the 0.3 s. The twenty stopped frames, 3 to 22, add nothing, and
    // frame 23 supplies the last tenth once time runs again.
    probe->Invoke("Ping", 0.3f);
    engine.RunFrame();
    engine.RunFrame();
    engine.timeScale = 0;
    for (int i = 0; i < 20; ++i) engine.RunFrame();
    EXPECT_EQ(IndexOf(Take(), "T.Ping@22"), -1);
    // A stopped clock must hold the call, not lose it, so it still counts as pending here.
    EXPECT_TRUE(engine.IsInvoking(*probe, "Ping"));

    engine.timeScale = 1;
    engine.RunFrame();
    EXPECT_GE(IndexOf(Take(), "T.Ping@23"), 0);
    EXPECT_FALSE(engine.IsInvoking(*probe, "Ping"));
}

// A call on the clock runs at time scale 0 (a break timed while paused), but not under a cover.
TEST_F(DelayedCalls, RealtimeCallsRunWhileTimeIsStoppedButNotUnderACover) {
    LifeProbe* probe = Spawn("T");
    engine.timeScale = 0;
    probe->InvokeRealtime("Ping", 0.3f);
    // Stays pending through the three stopped frames, with its whole 0.1 s of game time still to
    // go, and is picked up again below.
    probe->Invoke("Pong", 0.1f);
    for (int i = 0; i < 3; ++i) engine.RunFrame();
    Events got = Take();
    EXPECT_GE(IndexOf(got, "T.Ping@3"), 0);
    EXPECT_EQ(IndexOf(got, "T.Pong@3"), -1);

    engine.timeScale = 1;
    probe->InvokeRealtime("Ping", 0.2f);
    // The ten covered frames, 4 to 13, count towards neither delay. Frame 14 then adds a tenth to
    // both: enough for Pong, which needed 0.1 s, while Ping needs 0.2 s and follows in frame 15.
    engine.SetCovered(true);
    for (int i = 0; i < 10; ++i) engine.RunFrame();
    EXPECT_TRUE(Take().empty());
    engine.SetCovered(false);
    engine.RunFrame();
    got = Take();
    EXPECT_GE(IndexOf(got, "T.Pong@14"), 0);
    EXPECT_EQ(IndexOf(got, "T.Ping@14"), -1);
    engine.RunFrame();
    EXPECT_GE(IndexOf(Take(), "T.Ping@15"), 0);
}

// Under a cover no game time passes and no hook runs, while main-thread callbacks still do and
// may end the cover: that frame then runs whole, with its game time.
TEST_F(Covered, HoldsGameTimeAndHooksButRunsTheQueue) {
    LifeProbe* probe = Spawn("T");
    engine.RunFrame();
    Take();
    double before = engine.time();
    engine.SetCovered(true);
    // Due at once, yet it must wait for the cover to end. It runs in frame 7, the one in which the
    // queue lifts the cover.
    probe->Invoke("Ping", 0.0f);
    int queued = 0;
    engine.PostToMainThread([&] { ++queued; });
    for (int i = 0; i < 5; ++i) engine.RunFrame();
    // Posted callbacks run once and are then gone, even though five frames passed.
    EXPECT_EQ(queued, 1);
    EXPECT_TRUE(Take().empty());
    EXPECT_DOUBLE_EQ(engine.time(), before);
    EXPECT_FLOAT_EQ(engine.deltaTime(), 0.0f);
    // One open and five covered frames make 0.6 s: unscaled time goes on under a cover while game
    // time stands at its old value.
    EXPECT_NEAR(engine.unscaledTime(), 0.6, 1e-6);

    // The queue has to run before the frame decides whether it is covered. If it ran later, this
    // frame would still be held and neither Update nor Ping would appear.
    engine.PostToMainThread([&] { engine.SetCovered(false); });
    engine.RunFrame();
    Events got = Take();
    EXPECT_GE(IndexOf(got, "T.Update"), 0);
    EXPECT_GE(IndexOf(got, "T.Ping@7"), 0);
    EXPECT_NEAR(engine.time(), before + 0.1, 1e-6);

    // A cover that begins in the queue holds that frame already.
    engine.PostToMainThread([&] { engine.SetCovered(true); });
    engine.RunFrame();
    EXPECT_TRUE(Take().empty());
    EXPECT_NEAR(engine.time(), before + 0.1, 1e-6);
}

TEST_F(DelayedCalls, AreDroppedWithTheirComponent) {
    LifeProbe* byComponent = Spawn("ByComponent");
    LifeProbe* byObject = Spawn("ByObject");
    LifeProbe* sameFrame = Spawn("SameFrame");
    LifeProbe* killer = Spawn("Killer");
    Ref<LifeProbe> sameFrameRef(sameFrame);
    byComponent->Invoke("Ping", 0.1f);
    byObject->Invoke("Ping", 0.1f);
    // Due in frame 2, but destroyed by a neighbour's Update of that very frame.
    sameFrame->Invoke("Ping", 0.2f);
    // Delayed calls run after the updates of a frame, so SameFrame's call is already due when
    // Killer acts. The destruction has to take effect in between. Testing the reference first
    // avoids destroying an object that is already gone.
    killer->onUpdate = [&](LifeProbe& self) {
        if (self.engine().frameCount() == 2 && sameFrameRef) self.engine().Destroy(sameFrameRef.get());
    };
    // One victim loses just its component and the other its whole object; both ways must take the
    // pending call along.
    engine.Destroy(byComponent);
    engine.Destroy(&byObject->gameObject());

    for (int i = 0; i < 5; ++i) engine.RunFrame();
    for (auto& ev : Take()) EXPECT_EQ(ev.find(".Ping"), std::string::npos) << ev;
}

TEST_F(DelayedCalls, CancelInvokeStopsOnlyThatOperationOfThatComponent) {
    LifeProbe* a = Spawn("A");
    LifeProbe* b = Spawn("B");
    a->Invoke("Ping", 0.2f);
    a->Invoke("Pong", 0.2f);
    b->Invoke("Ping", 0.2f);
    // A pending call is found by component and name together, so neither A's Pong nor B's Ping may
    // be touched.
    a->CancelInvoke("Ping");
    EXPECT_FALSE(engine.IsInvoking(*a, "Ping"));
    EXPECT_TRUE(engine.IsInvoking(*a, "Pong"));

    for (int i = 0; i < 4; ++i) engine.RunFrame();
    Events calls;
    // Only Ping and Pong entries contain '@', so this filter drops the lifecycle hooks.
    for (auto& ev : Take())
        if (ev.find('@') != std::string::npos) calls.push_back(ev);
    EXPECT_EQ(calls, (Events{"A.Pong@2", "B.Ping@2"}));
}

// A call named by its C++ member keeps the schedule's order beside calls by name, runs on the
// clock while time stands still, is cancelled by member alone, and goes with its component.
TEST_F(DelayedCalls, CallsByMemberRunCancelAndDropLikeCallsByName) {
    LifeProbe* a = Spawn("A");
    LifeProbe* b = Spawn("B");
    LifeProbe* gone = Spawn("Gone");
    // All five calls are due in frame 1, mixed by name and by member, so the expected list shows
    // one shared schedule that keeps the order in which they were made.
    a->Invoke(&LifeProbe::Ping, 0.1f);
    b->Invoke("Ping", 0.1f);
    a->Invoke(&LifeProbe::Pong, 0.1f);
    b->Invoke(&LifeProbe::Pong, 0.1f);
    gone->Invoke(&LifeProbe::Ping, 0.1f);
    // By member: only that member of that component; the names do not see it.
    a->CancelInvoke(&LifeProbe::Pong);
    // A's Ping is still pending by member and runs below, but a question by name answers no.
    EXPECT_FALSE(engine.IsInvoking(*a, "Ping"));
    engine.Destroy(&gone->gameObject());
    engine.RunFrame();
    engine.RunFrame();
    Events calls;
    for (auto& ev : Take())
        if (ev.find('@') != std::string::npos) calls.push_back(ev);
    EXPECT_EQ(calls, (Events{"A.Ping@1", "B.Ping@1", "B.Pong@1"}));

    engine.timeScale = 0;
    // With game time stopped only the call on the clock can come due. The second one, on game
    // time, must stay out of the list, and the frame number is cut off because it does not matter
    // here.
    a->InvokeRealtime(&LifeProbe::Pong, 0.1f);
    a->Invoke(&LifeProbe::Ping, 0.1f);
    for (int i = 0; i < 3; ++i) engine.RunFrame();
    calls.clear();
    for (auto& ev : Take())
        if (ev.find('@') != std::string::npos) calls.push_back(ev.substr(0, ev.find('@')));
    EXPECT_EQ(calls, Events{"A.Pong"});
}

TEST_F(DelayedCalls, CancelInvokeFromACallDueInTheSameFrameStillCancels) {
    // A success callback cancelling its own timeout, both due in one frame.
    LifeProbe* a = Spawn("A");
    // Ping was scheduled first and so runs first, at a moment when Pong is already due. The cancel
    // must still be honoured, so a batch of due calls cannot simply be run through without looking
    // at each one again.
    a->onPing = [](LifeProbe& self) { self.CancelInvoke("Pong"); };
    a->Invoke("Ping", 0.1f);
    a->Invoke("Pong", 0.1f);
    for (int i = 0; i < 3; ++i) engine.RunFrame();
    Events events = Take();
    EXPECT_GE(IndexOf(events, "A.Ping@1"), 0);
    EXPECT_EQ(IndexOf(events, "A.Pong@1"), -1);
}

// ---- reparenting ----

TEST(Reparenting, KeepsWorldPlacementUnderMovedAndTurnedParents) {
    struct Case {
        const char* what;
        Vec3 parentPos, parentEuler;
        // A single number, so the parent scales evenly on all axes. Uneven scale under a turned
        // parent would give a skew that position, rotation and scale cannot express, and the world
        // placement could not be kept.
        float parentScale;
        Vec3 grandPos, grandEuler;  // the parent's own parent
        Vec3 childPos, childEuler;
    };
    const Case cases[] = {
        {"translated parent", {5, -2, 3}, {0, 0, 0}, 1, {}, {}, {1, 2, 3}, {0, 0, 0}},
        {"parent turned a quarter about y", {0, 0, 0}, {0, 90, 0}, 1, {}, {}, {4, 0, 1}, {0, 10, 0}},
        {"turned on every axis and moved", {10, 1, -4}, {30, 45, 60}, 1, {}, {}, {-3, 7, 2}, {15, -20, 5}},
        {"uniformly scaled, turned and moved", {2, 3, 4}, {0, -120, 10}, 2, {}, {}, {1, -1, 6}, {80, 0, 0}},
        {"parent nested in a turned grandparent", {1, 0, 2}, {0, 30, 0}, 1, {-6, 2, 0}, {20, 0, -35},
         {0.5f, 4, -2}, {0, 0, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        GameObject* grand = e.CreateObject("Grand");
        grand->transform.localPosition = c.grandPos;
        grand->transform.localRotation = Quat::Euler(c.grandEuler.x, c.grandEuler.y, c.grandEuler.z);
        GameObject* parent = e.CreateObject("Parent", grand);
        parent->transform.localPosition = c.parentPos;
        parent->transform.localRotation = Quat::Euler(c.parentEuler.x, c.parentEuler.y, c.parentEuler.z);
        parent->transform.localScale = {c.parentScale, c.parentScale, c.parentScale};
        GameObject* child = e.CreateObject("Child");
        child->transform.localPosition = c.childPos;
        child->transform.localRotation = Quat::Euler(c.childEuler.x, c.childEuler.y, c.childEuler.z);

        // Taken while the child is still a root, as the placement that both moves below have to
        // preserve.
        const Vec3 pos = child->transform.position();
        const Quat rot = child->transform.rotation();
        const Vec3 scale = child->transform.lossyScale();
        // Reads the child anew at each call and compares with small tolerances, since the local
        // values are worked out again in float on every move.
        auto expectPlacementKept = [&] {
            EXPECT_LT(Distance(child->transform.position(), pos), 1e-4f);
            EXPECT_LT(Angle(child->transform.rotation(), rot), 0.05f);
            EXPECT_LT(Distance(child->transform.lossyScale(), scale), 1e-4f);
            EXPECT_LT(Distance(child->transform.forward(), rot * Vec3{0, 0, 1}), 1e-4f);
        };

        // With true the local values are recomputed so that the world placement stays. Moving back
        // to the root must undo this, whatever turns and scale lay in between.
        child->transform.SetParent(&parent->transform, true);
        ASSERT_EQ(child->parent(), parent);
        EXPECT_EQ(child->Path(), "/Grand/Parent/Child");
        expectPlacementKept();

        child->transform.SetParent(nullptr, true);
        EXPECT_EQ(child->parent(), nullptr);
        expectPlacementKept();
    }
}

TEST(Reparenting, WithoutKeepingWorldPlacementTheLocalValuesStay) {
    Engine e;
    GameObject* parent = e.CreateObject("Parent");
    parent->transform.localPosition = {10, 0, 0};
    parent->transform.localRotation = Quat::Euler(0, 90, 0);
    GameObject* child = e.CreateObject("Child");
    child->transform.localPosition = {0, 0, 1};

    // With false the local (0, 0, 1) is kept and read in the parent's frame. The quarter turn
    // about y carries +z to +x, giving (1, 0, 0), and the parent's position adds 10, so the child
    // ends up at (11, 0, 0).
    child->transform.SetParent(&parent->transform, false);
    EXPECT_EQ(child->transform.localPosition, (Vec3{0, 0, 1}));
    EXPECT_LT(Distance(child->transform.position(), Vec3{11, 0, 0}), 1e-4f);
}

TEST(Reparenting, RefusesToMakeAnObjectItsOwnAncestor) {
    Engine e;
    GameObject* top = e.CreateObject("Top");
    GameObject* mid = e.CreateObject("Mid", top);
    GameObject* leaf = e.CreateObject("Leaf", mid);
    // Top under Leaf would close a loop, and any walk up the parents, such as the one for a path,
    // would never end. The call must leave the tree as it was, with Top still the only root.
    top->transform.SetParent(&leaf->transform);
    EXPECT_EQ(top->parent(), nullptr);
    EXPECT_EQ(leaf->Path(), "/Top/Mid/Leaf");
    ASSERT_EQ(e.roots().size(), 1u);
}

// ---- scene loads ----

class SceneLoads : public EngineTest {
protected:
    // Hides the base fixture's function of the same name, so the probe types have to be registered
    // here again. The scene files are written once and shared by the whole suite.
    static void SetUpTestSuite() {
        RegisterProbeTypes();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/citydrive-engine-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Write("first.json", R"({"name": "first", "objects": [
            {"name": "Old", "components": [{"type": "LifeProbe"}]}]})");
        Write("second.json", R"({"name": "second", "objects": [
            {"name": "New1", "components": [{"type": "LifeProbe"}]},
            {"name": "New2", "components": [{"type": "LifeProbe"}]}]})");
        // Valid JSON that names an unregistered component type, so the load fails on its content
        // and not on its syntax.
        Write("broken.json", R"({"name": "broken", "objects": [
            {"name": "X", "components": [{"type": "NoSuchType"}]}]})");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    static void Write(const std::string& file, const std::string& text) {
        std::ofstream(dir_ + "/" + file) << text;
    }
    static EngineConfig Config() {
        EngineConfig c = TenthSecondFrames();
        c.sceneDir = dir_;
        // The order matters: tests load by index, where 1 means "second" and 2 means "broken".
        c.buildList = {"first", "second", "broken"};
        return c;
    }
    // Frames until the worker has parsed (progress 0.9), giving up after two seconds.
    bool FramesUntilParsed(AsyncLoad& op) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Frames keep running while the worker parses, and the short sleep gives it time instead
        // of spinning through thousands of frames.
        while (op.progress() < 0.9f && std::chrono::steady_clock::now() < until) {
            scenes.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return op.progress() >= 0.9f;
    }

    static inline std::string dir_;
    // Built with each fixture, which googletest does after SetUpTestSuite, so dir_ is already set
    // when Config() reads it.
    Engine scenes{Config()};
};

TEST_F(SceneLoads, LoadTakesEffectAtTheEndOfTheFrameAndKeepsPersistentObjects) {
    ASSERT_TRUE(scenes.LoadSceneNow("first"));
    GameObject* keeper = scenes.CreateObject("Keeper");
    GameObject* keeperChild = scenes.CreateObject("Child", keeper);
    auto* keeperProbe = keeperChild->AddComponent<LifeProbe>();
    // Marking a child keeps its whole root.
    scenes.DontDestroyOnLoad(keeperChild);
    Ref<GameObject> old(scenes.Find("/Old"));
    ASSERT_TRUE(old);
    // Both calls are due in frame 5, after the switch in frame 2. The one on Old must vanish with
    // its scene, while the one on the kept child must still run.
    old->GetComponent<LifeProbe>()->Invoke("Ping", 0.5f);
    keeperProbe->Invoke("Pong", 0.5f);
    // The load is requested in the middle of frame 2's updates, yet the list below still shows a
    // complete LateUpdate before Old is taken down.
    keeperProbe->onUpdate = [](LifeProbe& self) {
        if (self.engine().frameCount() == 2) self.engine().LoadScene("second");
    };
    scenes.RunFrame();
    Take();

    scenes.RunFrame();
    // The new scene has started before the frame ends, so its first drawing shows what Start set.
    EXPECT_EQ(Take(), (Events{"Old.Update", "Child.Update", "Old.LateUpdate", "Child.LateUpdate", "Old.OnDisable",
                              "Old.OnDestroy", "New1.Awake", "New2.Awake", "New1.OnEnable", "New2.OnEnable",
                              "New1.Start", "New2.Start"}));
    EXPECT_EQ(scenes.activeScene(), "second");
    EXPECT_EQ(scenes.activeSceneIndex(), 1);
    EXPECT_FALSE(old);
    EXPECT_EQ(scenes.Find("/Old"), nullptr);
    EXPECT_NE(scenes.Find("/New1"), nullptr);
    EXPECT_EQ(scenes.Find("/Keeper/Child"), keeperChild);

    // Frames 3 to 7, which takes in frame 5, where Pong falls due.
    for (int i = 0; i < 5; ++i) scenes.RunFrame();
    Events after = Take();
    EXPECT_EQ(IndexOf(after, "New1.Start"), -1) << "started once, in the frame of the load";
    EXPECT_GE(IndexOf(after, "Child.Pong@5"), 0) << "a persistent object's delayed call survives the load";
    // Nothing from the old scene may appear any more, its delayed Ping included, and the kept
    // child must not be woken or started a second time.
    for (auto& ev : after) {
        EXPECT_EQ(ev.find("Old."), std::string::npos) << ev;
        EXPECT_NE(ev, "Child.Awake");
        EXPECT_NE(ev, "Child.Start");
    }
}

TEST_F(SceneLoads, AsyncLoadHoldsAtNinetyPercentUntilAllowedThenSwitchesAtTheEndOfAFrame) {
    ASSERT_TRUE(scenes.LoadSceneNow("first"));
    GameObject* keeper = scenes.CreateObject("Keeper");
    scenes.DontDestroyOnLoad(keeper);
    Ref<GameObject> old(scenes.Find("/Old"));
    Take();

    auto op = scenes.LoadSceneAsync(1);
    // Set before any frame runs, so the switch cannot happen before the test has looked at the
    // held state.
    op->allowSceneActivation = false;
    ASSERT_TRUE(FramesUntilParsed(*op));
    for (int i = 0; i < 5; ++i) scenes.RunFrame();
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(scenes.activeScene(), "first");
    EXPECT_TRUE(old);
    EXPECT_EQ(scenes.Find("/New1"), nullptr);
    EXPECT_GE(IndexOf(Take(), "Old.Update"), 0) << "the old scene keeps running while held";

    // Permission alone changes nothing; the next frame first runs the old scene through LateUpdate
    // and then switches.
    op->allowSceneActivation = true;
    scenes.RunFrame();
    Events frame = Take();
    EXPECT_LT(IndexOf(frame, "Old.LateUpdate"), IndexOf(frame, "Old.OnDestroy"));
    EXPECT_LT(IndexOf(frame, "Old.OnDestroy"), IndexOf(frame, "New1.Awake"));
    EXPECT_LT(IndexOf(frame, "New1.OnEnable"), IndexOf(frame, "New1.Start")) << "started before it is drawn";
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(scenes.activeScene(), "second");
    EXPECT_FALSE(old);
    EXPECT_NE(scenes.Find("/New1"), nullptr);
    EXPECT_EQ(scenes.Find("/Keeper"), keeper);
    EXPECT_TRUE(scenes.sceneError().empty());
}

// The loading thread reads the type registry and the scene folder, which may go right after the
// engine does (a player quitting while a level loads): no thread may outlive the engine.
TEST_F(SceneLoads, NoLoadingThreadOutlivesTheEngine) {
    // Twenty thousand objects make the parse long enough that the engine is likely to be destroyed
    // while a worker is still busy with it.
    std::string big = R"({"name": "big", "objects": [)";
    for (int i = 0; i < 20000; ++i)
        big.append(i ? "," : "").append(R"({"name": "O)").append(std::to_string(i)).append(R"(", "components": []})");
    Write("big.json", big + "]}");
    EngineConfig c = Config();
    c.buildList = {"first", "big"};
    // Where the worker stands when the engine goes differs from run to run, so the case is tried
    // several times.
    for (int round = 0; round < 3; ++round) {
        // Declared outside the inner block so that they outlive the engine and their use counts
        // can be read afterwards.
        std::shared_ptr<AsyncLoad> op, dropped;
        {
            Engine e(c);
            dropped = e.LoadSceneAsync(1);
            e.LoadScene("first");  // replaces the background load before it finished
            op = e.LoadSceneAsync(1);
        }
        // A count of one means this pointer is the last owner. A thread still at work would hold a
        // share of its own and raise it.
        EXPECT_EQ(op.use_count(), 1) << "a loading thread still holds its load after the engine went";
        EXPECT_EQ(dropped.use_count(), 1);
    }
}

TEST_F(SceneLoads, FailedAsyncLoadReportsAndKeepsTheOldScene) {
    ASSERT_TRUE(scenes.LoadSceneNow("first"));
    auto op = scenes.LoadSceneAsync(2);
    // A failed parse also has to move the progress on to 0.9 or more; otherwise a caller waiting
    // for it would never learn of the error.
    ASSERT_TRUE(FramesUntilParsed(*op));
    scenes.RunFrame();
    EXPECT_TRUE(op->isDone());
    // The message leads from the scene file to the object's path and then to the unknown type, so
    // a scene author can find the entry.
    EXPECT_NE(scenes.sceneError().find("scenes/broken.json: /X: unknown component type \"NoSuchType\""),
              std::string::npos)
        << scenes.sceneError();
    EXPECT_EQ(scenes.activeScene(), "first");
    EXPECT_NE(scenes.Find("/Old"), nullptr);
}

}  // namespace

namespace {

// A build without threads (the browser's) parses a background load on the main thread at the
// start of the next frame, whether or not the host waits for loads: no frame blocks on a worker
// that does not exist.
TEST_F(SceneLoads, WithoutWorkerThreadsTheNextFrameParsesAndTheOneAfterSwitches) {
    // The setting must make no difference here: in both rounds the first frame parses and the
    // second one switches.
    for (bool waitForLoads : {true, false}) {
        SCOPED_TRACE(waitForLoads ? "host waits for loads" : "host never waits");
        EngineConfig c = Config();
        c.workerThreads = false;
        c.waitForLoads = waitForLoads;
        Engine single(c);
        ASSERT_TRUE(single.LoadSceneNow("first"));
        auto op = single.LoadSceneAsync(1);
        // Keeps the switch out of the parsing frame, so that the two steps can be checked one by
        // one.
        op->allowSceneActivation = false;
        EXPECT_LT(op->progress(), 0.9f) << "nothing is parsed before a frame runs";
        single.RunFrame();
        EXPECT_FLOAT_EQ(op->progress(), 0.9f);
        EXPECT_EQ(single.activeScene(), "first");
        op->allowSceneActivation = true;
        single.RunFrame();
        EXPECT_TRUE(op->isDone());
        EXPECT_EQ(single.activeScene(), "second");
        EXPECT_NE(single.Find("/New2"), nullptr);
    }
}

}  // namespace

namespace {

// A seed gives the same numbers whichever standard library the program was built with (the
// browser build's differs from the desktop's): the values are pinned.
TEST(EngineRandom, ASeedGivesTheSameNumbersOnEveryBuild) {
    struct Case {
        int low, high;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, 10, {0, 2, 7, 3, 4, 9, 7, 4}},
        {-1000000, 1000000, {-847384, -545322, 559837}},
    };
    for (const Case& c : cases) {
        Engine e;
        // Each row starts from a new engine and the same seed, so its values do not depend on how
        // many numbers earlier rows drew.
        e.Seed(7);
        std::vector<int> got;
        for (size_t i = 0; i < c.expected.size(); ++i) got.push_back(e.RandomRange(c.low, c.high));
        EXPECT_EQ(got, c.expected) << c.low << ".." << c.high;
    }
    Engine e;
    EXPECT_EQ(e.RandomRange(5, 5), 5) << "an empty range gives its start";
    for (int i = 0; i < 1000; ++i) {
        // The upper bound is excluded, here as in the rows above, so INT_MAX must never come out.
        // The width of this range is 4294967295, more than an int can hold, so working it out in
        // int would overflow.
        int v = e.RandomRange(INT_MIN, INT_MAX);
        EXPECT_LT(v, INT_MAX);
    }
}

}  // namespace

namespace {

// Makes `count` heap allocations in each Update and keeps nothing.
class Allocating : public engine::Component {
public:
    int count = 0;
    void Update() override {
        // Called by name, so the compiler may not leave the allocation out.
        for (int i = 0; i < count; ++i) ::operator delete(::operator new(32));
    }
};

// The frame's cost counts the heap allocations made in it, and times its steps: a frame whose
// components allocate nothing reports none, so the frame report can be trusted to find them.
TEST(FrameCost, CountsTheAllocationsOfTheFrame) {
    for (int count : {0, 1, 5}) {
        SCOPED_TRACE(count);
        engine::Engine e;
        auto* a = e.CreateObject("Allocating")->AddComponent<Allocating>();
        a->count = count;
        // Measured costs come from the second frame only, because this one also pays for one-time
        // work.
        e.RunFrame(1 / 60.0f);  // Start and the frame's first lists
        e.RunFrame(1 / 60.0f);
        const engine::FrameCost& cost = e.lastFrameCost();
        // A negative count marks a build that does not count allocations, which is different from
        // a frame that made none.
        if (cost.allocations < 0) GTEST_SKIP() << "allocations are not counted in this build";
        // An exact match, so one allocation by the engine itself in a settled frame would fail it,
        // most visibly in the row with count 0.
        EXPECT_EQ(cost.allocations, count);
        EXPECT_GE(cost.stepMs[static_cast<int>(engine::FrameStep::Updates)], 0);
        EXPECT_GE(cost.WallMs(), cost.stepMs[static_cast<int>(engine::FrameStep::Updates)]);
    }
}

}  // namespace

namespace {

// A component with a payload, so each one fills a slot of its own size class.
class Payload : public engine::Component {
public:
    // Gives the test something to write in every slot, so that slots which overlap would spoil
    // each other's values.
    std::uint64_t words[5] = {};
};

// Components come from the pool one after another in memory, across more than one chunk, each
// keeping what was written into it; a destroyed one's slot is the next one handed out.
TEST(ComponentPool, HandsOutSlotsInOrderAndReusesFreedOnes) {
    engine::Engine e;
    engine::GameObject* holder = e.CreateObject("Holder");
    std::vector<Payload*> made;
    // Scales with the component's size. If a Payload took 80 bytes, 819 would fit in 64 KiB, and
    // the count would be 819 * 2 + 7 = 1645.
    const size_t count = 64 * 1024 / sizeof(Payload) * 2 + 7;  // past two chunks' worth
    for (size_t i = 0; i < count; ++i) {
        Payload* p = holder->AddComponent<Payload>();
        for (auto& w : p->words) w = i;
        made.push_back(p);
    }
    size_t adjacent = 0;
    // Counts neighbours whose distance is positive and no more than the size rounded up to a
    // multiple of 16; a size of 72, for example, allows (72 + 15) / 16 * 16 = 80 bytes.
    for (size_t i = 1; i < count; ++i)
        if (reinterpret_cast<char*>(made[i]) - reinterpret_cast<char*>(made[i - 1]) > 0 &&
            static_cast<size_t>(reinterpret_cast<char*>(made[i]) - reinterpret_cast<char*>(made[i - 1])) <=
                (sizeof(Payload) + 15) / 16 * 16)
            ++adjacent;
    // There are count - 1 steps between slots, and two of them may jump to another chunk, which
    // leaves count - 3.
    EXPECT_GE(adjacent, count - 3);  // all but the steps to a new chunk
    // Read back only after all of them exist, so a later component that wrote over an earlier one
    // is noticed.
    for (size_t i = 0; i < count; ++i)
        for (auto w : made[i]->words) ASSERT_EQ(w, i);

    engine::GameObject* other = e.CreateObject("Other");
    // Kept as an integer, because the component is destroyed below and only its address is
    // compared, never followed.
    const auto gone = reinterpret_cast<std::uintptr_t>(other->AddComponent<Payload>());
    e.Destroy(other);
    // Destroy is deferred, so the slot is not free until a frame has run. Adding the next Payload
    // before that would get a different address.
    e.RunFrame(1 / 60.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(holder->AddComponent<Payload>()), gone);
}

}  // namespace
