/*
 * Small behaviours are loaded from scene text and driven frame by frame to pin down the engine's
 * callback order, clocks, routines, scheduled calls, references, cloning and destruction. The
 * behaviours append to the shared trace() or count calls in their own fields, and the tests
 * compare the result with an exact expectation. Callbacks that run during a load or another direct
 * call are checked at once; the rest need frames(n), where 60 frames of the default length make
 * one second. Tests clear the trace between steps, so an expected list covers just what happened
 * since the last clear.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/core/engine_internal.h"
#include "test_support.h"

namespace mewo::platform::testing {
namespace {

// One line per callback, with the label, makes the order across several objects visible in a
// single list.
struct Tracer : Behaviour {
    std::string label;
    void Awake() override { trace().push_back("Awake " + label); }
    void OnEnable() override { trace().push_back("OnEnable " + label); }
    void OnDisable() override { trace().push_back("OnDisable " + label); }
    void Start() override { trace().push_back("Start " + label); }
    void Update() override { trace().push_back("Update " + label); }
    void OnDestroy() override { trace().push_back("OnDestroy " + label); }
    // The label from the scene text is already set when Awake runs, which is why even the first
    // trace line can carry it.
    static void describe(Describe<Tracer>& d) { d.field("label", &Tracer::label); }
};

struct Timers : Behaviour {
    int ticks = 0;
    int pings = 0;
    void Tick() { ++ticks; }
    void Ping() { ++pings; }
    void StopTicking() { CancelInvoke("Tick"); }
    // Cancels its own repeat while the call is still running, so the scheduler must cope with an
    // entry that goes away under it.
    void TickAndCancel() {
        ++ticks;
        CancelInvoke("TickAndCancel");
    }
    // Invoke and InvokeRepeating look methods up by the names given here; a name not listed is
    // reported as an error.
    static void describe(Describe<Timers>& d) {
        d.field("ticks", &Timers::ticks)
            .method("Tick", &Timers::Tick)
            .method("Ping", &Timers::Ping)
            .method("TickAndCancel", &Timers::TickAndCancel);
    }
};

// Holds one reference to an object, one to a component and one meant to point outside the holder's
// own subtree, so that cloning and destruction can be checked for each.
struct Holder : Behaviour {
    Ref<GameObject> target;
    Ref<Tracer> tracer;
    Ref<GameObject> outside;
    // The target is dereferenced without a test on purpose of the reference checks: once it is
    // gone, this line ends the Update with an error that names the field.
    void Update() override { trace().push_back("Holder sees " + target->name); }
    static void describe(Describe<Holder>& d) {
        d.field("target", &Holder::target)
            .field("tracer", &Holder::tracer)
            .field("outside", &Holder::outside);
    }
};

struct Waiter : Behaviour {
    // The routines reach the trace through this member, so one that was resumed after its
    // component was freed would read freed memory.
    std::vector<std::string>* log = &trace();
    // Both clock routines log the real time at which they wake, which makes the game clock and the
    // real clock comparable in one trace.
    Routine GameClock() {
        co_await Wait::seconds(1);
        log->push_back("game 1s at " + fmt::format("{:.2f}", Time::realtime()));
    }
    Routine RealClock() {
        co_await Wait::realSeconds(1);
        log->push_back("real 1s at " + fmt::format("{:.2f}", Time::realtime()));
    }
    // Writes one line per frame and never ends by itself, so the length of the trace tells how
    // many times it was resumed.
    Routine Forever() {
        for (;;) {
            co_await Wait::frame();
            log->push_back("tick");
        }
    }
    Routine Inner() {
        co_await Wait::seconds(0.5);
        log->push_back("inner done");
    }
    Routine Outer() {
        log->push_back("outer start");
        co_await Inner();
        log->push_back("outer after inner");
    }
    // The wait comes first so that the exception leaves from a later frame and not from inside
    // StartRoutine.
    Routine Throws() {
        co_await Wait::frame();
        throw std::runtime_error("boom");
    }
};

// Runs another component's routine inside one of its own.
struct Relay : Behaviour {
    // The outer routine belongs to this component, but the awaited one runs on the other
    // component's data. The engine has to watch both owners.
    Routine AwaitOther(Waiter* other) { co_await other->Forever(); }
};

}  // namespace
}  // namespace mewo::platform::testing

using namespace mewo::platform;
using namespace mewo::platform::testing;
// Makes the types known under the names that the scene text uses in "type".
MEWO_REGISTER(Tracer)
MEWO_REGISTER(Timers)
MEWO_REGISTER(Holder)
MEWO_REGISTER(Waiter)
MEWO_REGISTER(Relay)

namespace {

TEST_F(EngineTest, LifecycleOrderIncludingObjectsThatStartInactive) {
    load(R"({"objects": [
        {"name": "A", "components": [{"type": "Tracer", "label": "a"}],
         "children": [{"name": "C", "components": [{"type": "Tracer", "label": "c"}]}]},
        {"id": "b", "name": "B", "active": false, "components": [{"type": "Tracer", "label": "b"}]},
        {"name": "D", "components": [{"type": "Tracer", "label": "d", "enabled": false}]}
    ]})");
    // Loading works in two passes: Awake for the whole scene, then OnEnable. Awake reaches the
    // disabled component d but not b, whose object is inactive.
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"Awake a", "Awake c", "Awake d", "OnEnable a", "OnEnable c"}));
    trace().clear();
    frames(1);
    // Every pending Start comes before the first Update of the frame, so an Update can rely on
    // other objects having started.
    EXPECT_EQ(trace(), (std::vector<std::string>{"Start a", "Start c", "Update a", "Update c"}));

    trace().clear();
    GameObject* b = FindByName("B");
    EXPECT_EQ(b, nullptr) << "lookups skip inactive objects";
    // FindByName cannot reach B while it is inactive; the true at the end makes this walk include
    // inactive objects.
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.name == "B") b = &o;
            return false;
        },
        true);
    ASSERT_NE(b, nullptr);
    b->SetActive(true);
    // Activation runs Awake and OnEnable inside the SetActive call, while Start waits for the next
    // frame.
    EXPECT_EQ(trace(), (std::vector<std::string>{"Awake b", "OnEnable b"}));
    trace().clear();
    frames(1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"Start b", "Update a", "Update c", "Update b"}));

    trace().clear();
    FindByName("A")->SetActive(false);
    // Hiding the parent disables the child's components too, the parent's first.
    EXPECT_EQ(trace(), (std::vector<std::string>{"OnDisable a", "OnDisable c"}));
    trace().clear();
    FindByName("A");  // hidden now
    b->SetActive(false);
    b->SetActive(true);
    EXPECT_EQ(trace(), (std::vector<std::string>{"OnDisable b", "OnEnable b"})) << "Awake and Start run once";
    frames(1);
    EXPECT_EQ(trace().back(), "Update b");
}

TEST_F(EngineTest, DisabledBehaviourStartsWhenEnabled) {
    load(
        R"({"objects": [{"name": "D", "components": [{"type": "Tracer", "label": "d", "enabled": false}]}]})");
    frames(2);
    EXPECT_EQ(trace(), (std::vector<std::string>{"Awake d"}));
    // Awake already ran at load, so enabling adds OnEnable at once and leaves Start and the first
    // Update to the next frame.
    FindByName("D")->GetComponent<Tracer>()->setEnabled(true);
    frames(1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"Awake d", "OnEnable d", "Start d", "Update d"}));
}

TEST_F(EngineTest, GameTimeRoutineFollowsTimeScaleAndRealTimeRoutineDoesNot) {
    load(R"({"objects": [{"name": "W", "components": [{"type": "Waiter"}]}]})");
    auto* w = FindByName("W")->GetComponent<Waiter>();
    // At a scale of 0.1, one game second takes ten real seconds. The 720 frames below make 12 real
    // seconds, enough for both waits.
    Time::setTimeScale(0.1f);
    w->StartRoutine(w->GameClock());
    w->StartRoutine(w->RealClock());
    frames(60 * 12);
    EXPECT_EQ(trace(), (std::vector<std::string>{"real 1s at 1.00", "game 1s at 10.00"}));
}

// A frame of 1/60 s is not a whole number of microseconds. Cutting each one to 16,666 would give
// 3,999,840 after 240 frames instead of 4,000,000, so the remainder must be carried on.
TEST_F(EngineTest, TimeIsExactOverManyFrames) {
    frames(240);
    EXPECT_EQ(Engine::get().realUs(), 4'000'000);
    EXPECT_EQ(Engine::get().gameUs(), 4'000'000);
    Time::setTimeScale(0.5f);
    frames(120);
    // 120 frames add 2 s of real time but, at half speed, 1 s of game time.
    EXPECT_EQ(Engine::get().gameUs(), 5'000'000);
    EXPECT_EQ(Engine::get().realUs(), 6'000'000);
}

TEST_F(EngineTest, RoutineEndsWhenItsObjectIsHiddenOrDestroyed) {
    load(R"({"objects": [{"name": "H", "components": [{"type": "Waiter"}]},
                        {"name": "K", "components": [{"type": "Waiter"}]}]})");
    GameObject* h = FindByName("H");
    GameObject* k = FindByName("K");
    h->GetComponent<Waiter>()->StartRoutine(h->GetComponent<Waiter>()->Forever());
    k->GetComponent<Waiter>()->StartRoutine(k->GetComponent<Waiter>()->Forever());
    frames(2);
    // Two routines with one line per frame give 4 lines after two frames. The count must then
    // stand still, since one owner is hidden and the other destroyed.
    EXPECT_EQ(trace().size(), 4u);
    h->SetActive(false);
    Destroy(*k);
    frames(3);
    EXPECT_EQ(trace().size(), 4u);
    h->SetActive(true);
    frames(3);
    EXPECT_EQ(trace().size(), 4u) << "a stopped routine does not come back with its object";
}

// A's routine runs on B, straight or awaited inside one of B's own; A is destroyed while it waits.
// It must end with A: resuming it would run A's member function on freed memory.
TEST_F(EngineTest, AnotherComponentsRoutineEndsWhenThatComponentIsDestroyed) {
    for (bool awaited : {false, true}) {
        SCOPED_TRACE(awaited ? "awaited inside the runner's own routine" : "started on the runner");
        // Each pass needs an empty engine and trace, because the objects carry the same names and
        // the trace is checked by its length.
        Engine::reset();
        trace().clear();
        load(R"({"objects": [{"name": "A", "components": [{"type": "Waiter"}]},
                            {"name": "B", "components": [{"type": "Relay"}]}]})");
        auto* a = FindByName("A")->GetComponent<Waiter>();
        auto* b = FindByName("B")->GetComponent<Relay>();
        b->StartRoutine(awaited ? b->AwaitOther(a) : a->Forever());
        frames(2);
        // Both ways give one line per frame, so awaiting through the runner costs no extra frame.
        ASSERT_EQ(trace().size(), 2u);
        // The component still exists until the end of the next frame, but its routine must already
        // stop within that frame. After it, the pointer a is dangling and must not be used.
        Destroy(a->gameObject());
        frames(1);
        EXPECT_EQ(trace().size(), 2u) << "no step once its component is being destroyed";
        frames(3);
        EXPECT_EQ(trace().size(), 2u);
        EXPECT_TRUE(FindByName("B")->activeInHierarchy()) << "the runner itself goes on";
    }
}

TEST_F(EngineTest, NestedRoutineResumesItsCallerInTheSameStep) {
    load(R"({"objects": [{"name": "W", "components": [{"type": "Waiter"}]}]})");
    auto* w = FindByName("W")->GetComponent<Waiter>();
    w->StartRoutine(w->Outer());
    EXPECT_EQ(trace(), (std::vector<std::string>{"outer start"})) << "runs at once up to its first wait";
    // 30 frames are exactly the 0.5 s that Inner waits. There is no spare frame, so Outer has to
    // go on in the same step in which Inner ends.
    frames(30);
    EXPECT_EQ(trace(), (std::vector<std::string>{"outer start", "inner done", "outer after inner"}));
}

TEST_F(EngineTest, ThrowingRoutineWritesOneGuardedErrorLine) {
    load(R"({"objects": [{"name": "W", "components": [{"type": "Waiter"}]}]})");
    auto* w = FindByName("W")->GetComponent<Waiter>();
    w->StartRoutine(w->Throws());
    // The exception ends the routine; the further frames show that it is neither resumed nor
    // reported again.
    frames(3);
    EXPECT_EQ(errorsContaining("Waiter.Throws: boom"), 1);
}

TEST_F(EngineTest, ScheduledCallsRepeatCancelGoOnWhileHiddenAndEndOnDestroy) {
    load(R"({"objects": [{"name": "T", "components": [{"type": "Timers"}]}]})");
    GameObject* obj = FindByName("T");
    auto* t = obj->GetComponent<Timers>();
    t->InvokeRepeating("Tick", 0.5f, 1.0f);
    t->Invoke("Ping", 0.25f);
    t->Invoke("Ping", 0.25f);
    EXPECT_TRUE(t->IsInvoking("Tick"));
    frames(60 * 3);  // 3 s: ticks at 0.5, 1.5, 2.5
    EXPECT_EQ(t->ticks, 3);
    EXPECT_EQ(t->pings, 2) << "two invokes of one name both run";
    obj->SetActive(false);
    frames(60);
    // The fourth tick was due at 3.5 s, inside the hidden second from 3 to 4 s.
    EXPECT_EQ(t->ticks, 4) << "scheduled calls go on while hidden";
    t->CancelInvoke("Tick");
    EXPECT_FALSE(t->IsInvoking("Tick"));
    frames(120);
    EXPECT_EQ(t->ticks, 4);

    obj->SetActive(true);
    // Half a second at this interval would allow several calls; the count rises from 4 to 5
    // because the first call cancels the rest.
    t->InvokeRepeating("TickAndCancel", 0, 0.1f);
    frames(30);
    EXPECT_EQ(t->ticks, 5) << "cancelling inside the call stops the repeat";

    t->InvokeRepeating("Tick", 0, 0.1f);
    // A delay of 0 means the next frame, and one frame is too short for the repeat at 0.1 s, so
    // exactly one tick is added.
    frames(1);
    EXPECT_EQ(t->ticks, 6);
    Destroy(*obj);
    frames(30);
    // Destroying the object must also drop its repeating call, or the engine would keep an entry
    // for a component that is gone.
    EXPECT_EQ(Engine::get().pendingInvokes(), 0u);
}

TEST_F(EngineTest, RepeatingCallKeepsItsScheduleWithoutDrift) {
    load(R"({"objects": [{"name": "T", "components": [{"type": "Timers"}]}]})");
    auto* t = FindByName("T")->GetComponent<Timers>();
    t->InvokeRepeating("Tick", 0, 0.05f);  // shorter than a frame at 1/10 s
    // Every frame spans two due times, so the calls must be caught up within a frame: 20 in one
    // second plus the one at 0. Counting the next call from the frame's time instead of the last
    // due time would give fewer.
    frames(10, 0.1);                       // 1 s: calls at 0, 0.05, ..., 1.0
    EXPECT_EQ(t->ticks, 21);
}

TEST_F(EngineTest, UnknownScheduledMethodWritesAnErrorAndSchedulesNothing) {
    load(R"({"objects": [{"name": "T", "components": [{"type": "Timers"}]}]})");
    auto* t = FindByName("T")->GetComponent<Timers>();
    // The name is checked when the call is scheduled, so the error is there without running a
    // frame.
    t->Invoke("Nope", 0);
    EXPECT_EQ(errorsContaining("Timers.Invoke: no method named \"Nope\""), 1);
    EXPECT_EQ(Engine::get().pendingInvokes(), 0u);
}

TEST_F(EngineTest, RefReadsEmptyAfterDestroyAndDerefIsGuarded) {
    load(R"({"objects": [
        {"id": "victim", "name": "Victim", "components": [{"type": "Tracer", "label": "v"}]},
        {"name": "H", "components": [{"type": "Holder", "target": "#victim", "tracer": "#victim"}]},
        {"name": "After", "components": [{"type": "Tracer", "label": "after"}]}
    ]})");
    frames(1);
    auto* h = FindByName("H")->GetComponent<Holder>();
    EXPECT_TRUE(h->target);
    EXPECT_TRUE(h->tracer);
    Destroy(*FindByName("Victim"));
    EXPECT_TRUE(h->target) << "teardown happens at the end of the frame";
    EXPECT_EQ(FindByName("Victim"), nullptr) << "lookups skip objects being destroyed";
    trace().clear();
    frames(1);
    EXPECT_FALSE(h->target);
    EXPECT_FALSE(h->tracer);
    // Holder still reaches the victim in this frame, because teardown comes after the updates. The
    // victim itself gets no Update once Destroy was called.
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"Holder sees Victim", "Update after", "OnDisable v", "OnDestroy v"}));
    trace().clear();
    frames(1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"Update after"})) << "the next component still runs";
    // The count is one because the reference was empty in just one of the frames run so far.
    EXPECT_EQ(errorsContaining("Holder.Update: missing reference to GameObject in field target"), 1);
}

TEST_F(EngineTest, InstantiateCopiesFieldsAndRemapsInternalReferences) {
    load(R"({"objects": [
        {"id": "out", "name": "Outside"},
        {"id": "src", "name": "Source", "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]},
         "components": [{"type": "Holder", "target": "#kid", "tracer": "#kid", "outside": "#out"}],
         "children": [{"id": "kid", "name": "Kid", "components": [{"type": "Tracer", "label": "kid"}]}]}
    ]})");
    GameObject* src = FindByName("Source");
    trace().clear();
    // glm takes w first, so this is the identity rotation. The given position replaces the
    // source's own, while its scale is kept.
    GameObject& copy = Instantiate(*src, Vector3(5, 0, 0), Quaternion(1, 0, 0, 0));
    EXPECT_EQ(trace(), (std::vector<std::string>{"Awake kid", "OnEnable kid"}));
    EXPECT_EQ(copy.name, "Source");
    EXPECT_EQ(copy.transform().position(), Vector3(5, 0, 0));
    EXPECT_EQ(copy.transform().localScale(), Vector3(2, 2, 2));
    auto* h = copy.GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    // The copy has the same name as the source, so the test goes through the returned reference
    // and its child instead of looking names up.
    GameObject* kidCopy = &copy.transform().GetChild(0)->gameObject();
    // References that pointed into the source's subtree must now point into the copy's, or the
    // copy would act on the original kid.
    EXPECT_EQ(h->target.get(), kidCopy);
    EXPECT_EQ(h->tracer.get(), kidCopy->GetComponent<Tracer>());
    EXPECT_EQ(kidCopy->GetComponent<Tracer>()->label, "kid");
    EXPECT_EQ(h->outside.get(), FindByName("Outside")) << "references outside the source stay";
}

TEST_F(EngineTest, DestroyedObjectGetsNoFurtherCallbacks) {
    load(
        R"({"objects": [{"name": "A", "components": [{"type": "Tracer", "label": "a"}, {"type": "Timers"}]}]})");
    GameObject* a = FindByName("A");
    // A call due at once is left pending, so that Destroy has to deal with a scheduled call as
    // well as a Start that never ran.
    a->GetComponent<Timers>()->Invoke("Tick", 0);
    Destroy(*a);
    trace().clear();
    frames(1);
    // OnDisable and OnDestroy come even though Start never did, so cleanup code must not assume
    // that Start has run.
    EXPECT_EQ(trace(), (std::vector<std::string>{"OnDisable a", "OnDestroy a"}))
        << "no Start or Update after Destroy";
}

TEST_F(EngineTest, DelayedDestroyUsesGameTime) {
    load(R"({"objects": [{"name": "A", "components": [{"type": "Tracer", "label": "a"}]}]})");
    GameObject* a = FindByName("A");
    // The Ref can be asked after the object is gone; the raw pointer could not.
    Ref<GameObject> ref(a);
    Destroy(*a, 1.0);
    // One second is 60 frames: the object must outlast the 59th and be gone after the next.
    frames(59);
    EXPECT_TRUE(ref);
    frames(1);
    EXPECT_FALSE(ref);
}

}  // namespace
