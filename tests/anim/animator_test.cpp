/*
 * Runs animators on JSON controllers frame by frame and checks their state, their parameters and
 * the events they fire. The fixture loads the controllers, then a test loads a scene whose object
 * has both an Animator and a Recorder. The animator calls the Recorder's methods by name, and
 * these append to the shared trace(), which take() reads and empties, so an expectation covers
 * only what happened since the last take(). A frame from frames(n) lasts 1/60 s, so the frame
 * counts are clip times in disguise and change with the lengths in the controllers.
 */
#include "platform/anim/animator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../physics/world_fixture.h"
#include "platform/core/engine_internal.h"

namespace mewo::platform::testing {
namespace {

// Hears animation events and writes them into the trace.
struct Recorder : Behaviour {
    void Tick() { trace().push_back("Tick"); }
    void Begin() { trace().push_back("Begin"); }
    void End() { trace().push_back("End"); }
    void Late() { trace().push_back("Late"); }
    void Amount(float f) { trace().push_back(fmt::format("Amount {}", f)); }
    void Count(int n) { trace().push_back(fmt::format("Count {}", n)); }
    void Say(std::string s) { trace().push_back("Say " + s); }
    void Varo_Attack_On() { trace().push_back("On"); }
    void Varo_Attack_Off() { trace().push_back("Off"); }
    // Writes to the animator from inside the event that the animator is firing, so SetBool has to
    // work in the middle of an update. The test of Varo's controller relies on it to get out of
    // Hurt.
    void animatorsetfalse() {
        trace().push_back("hurt over");
        GetComponent<Animator>()->SetBool("hurt", false);
    }
    // These strings are what the "method" fields of the controllers are matched against. A name
    // that is absent here, such as NoSuchMethod, ends in an error line instead of a call.
    static void describe(Describe<Recorder>& d) {
        d.method("Tick", &Recorder::Tick)
            .method("Begin", &Recorder::Begin)
            .method("End", &Recorder::End)
            .method("Late", &Recorder::Late)
            .method("Amount", &Recorder::Amount)
            .method("Count", &Recorder::Count)
            .method("Say", &Recorder::Say)
            .method("Varo_Attack_On", &Recorder::Varo_Attack_On)
            .method("Varo_Attack_Off", &Recorder::Varo_Attack_Off)
            .method("animatorsetfalse", &Recorder::animatorsetfalse);
    }
};

}  // namespace
}  // namespace mewo::platform::testing

using namespace mewo::platform;
using namespace mewo::platform::testing;
// Lets scene text create the component by its type name.
MEWO_REGISTER(Recorder)

namespace {

using anim = WorldFixture;
using Trace = std::vector<std::string>;

// Two units of time are mixed here. Event times are seconds into the clip, while exitTime counts
// clip lengths: Opening is 0.5 s long and its exitTime of 1 means 0.5 s, the same moment as its
// End event. The conditions in one "when" must hold together. Many expectations below are worked
// out from these numbers.
constexpr const char* kControllers = R"({
  "Door": {
    "parameters": {"open": "bool", "knock": "trigger", "speed": {"type": "float", "default": 1},
                   "mode": {"type": "int", "default": 2}},
    "defaultState": "Closed",
    "states": {
      "Closed": {"length": 1, "loop": true, "events": [{"time": 0.5, "method": "Tick"}]},
      "Opening": {"length": 0.5, "events": [{"time": 0, "method": "Begin"}, {"time": 0.5, "method": "End"}]},
      "Open": {"length": 1, "loop": true, "events": [{"time": 0.2, "method": "Amount", "arg": 2.5},
                                                      {"time": 0.3, "method": "Count", "arg": 7},
                                                      {"time": 0.4, "method": "Say", "arg": "hi"},
                                                      {"time": 0.8, "method": "Late"}]},
      "Knocked": {"length": 0.2},
      "Fast": {"length": 1, "loop": true},
      "Odd": {"length": 1, "loop": true, "events": [{"time": 0.1, "method": "NoSuchMethod"}]}
    },
    "transitions": [
      {"from": "any", "to": "Knocked", "when": {"knock": true}},
      {"from": "Closed", "to": "Opening", "when": {"open": true}},
      {"from": "Opening", "to": "Open", "exitTime": 1},
      {"from": "Open", "to": "Closed", "when": {"open": false}},
      {"from": "Open", "to": "Fast", "when": {"speed": [">", 2], "mode": ["==", 3]}},
      {"from": "Knocked", "to": "Closed", "exitTime": 1}
    ]
  },
  "Lamp": {
    "parameters": {"lit": {"type": "bool", "default": true}},
    "defaultState": "On",
    "states": {"On": {"length": 1, "loop": true}, "Off": {"length": 1, "loop": true}},
    "transitions": [{"from": "On", "to": "Off", "when": {"lit": false}}]
  }
})";

// Both components sit on one object because an event looks for its method among the components of
// the animator's own object.
constexpr const char* kDoorScene = R"({"objects": [
    {"id": "door", "name": "Door",
     "components": [{"type": "Animator", "controller": "@Door"}, {"type": "Recorder"}]}
]})";

// A call whose result is ignored serves to drop events a test does not care about.
Trace take() {
    Trace t = trace();
    trace().clear();
    return t;
}

// The controllers go in before a test loads its scene, so that "@Door" has something to refer to.
struct AnimFixture : WorldFixture {
    void SetUp() override {
        WorldFixture::SetUp();
        loadControllersFromText(kControllers, "controllers.json");
    }
};
using animator = AnimFixture;

TEST_F(animator, TransitionsOnBoolsTriggersNumbersAndExitTime) {
    load(kDoorScene);
    Animator& a = *byId("door").GetComponent<Animator>();
    EXPECT_EQ(a.currentStateName(), "Closed");
    EXPECT_EQ(a.GetInteger("mode"), 2) << "defaults from the controller";
    a.SetBool("open", true);
    // One frame is enough to take a transition whose conditions hold. The new state begins at time
    // 0 and first advances on the following frame.
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Opening");
    frames(29);  // 0.483 s into a 0.5 s clip
    EXPECT_EQ(a.currentStateName(), "Opening");
    // Now 31 frames, or 0.517 s, have passed in Opening, beyond its 0.5 s.
    frames(2);
    EXPECT_EQ(a.currentStateName(), "Open") << "left at its exit time";

    // A speed of 3 passes "> 2", but mode still has its default 2 and the transition asks for 3.
    a.SetFloat("speed", 3);
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Open") << "every condition must hold";
    a.SetInteger("mode", 3);
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Fast");

    // With open cleared, the later return to Closed stays there instead of going on to Opening.
    // Fast has no transition of its own, so only the any-state one can leave it.
    a.SetBool("open", false);
    a.SetTrigger("knock");
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Knocked");
    FieldValue v;
    ASSERT_TRUE(a.parameterValue("knock", v));
    EXPECT_FALSE(v.boolean) << "taking the transition consumed the trigger";
    // Set while Knocked is already the current state, so nothing takes it and it stays waiting.
    a.SetTrigger("knock");
    // Six frames are 0.1 s, half of the 0.2 s clip. Entering the state again would have put the
    // normalized time back near 0.
    frames(6);
    EXPECT_EQ(a.currentStateName(), "Knocked");
    EXPECT_GT(a.normalizedTime(), 0.45f) << "an any-state transition does not re-enter its own state";
    frames(8);  // past the exit time, back to Closed, and the waiting trigger fires at once
    EXPECT_EQ(a.currentStateName(), "Knocked");
    // Fourteen frames are 0.233 s, more than the whole clip, so a value below 0.5 can only come
    // from a second entry.
    EXPECT_LT(a.normalizedTime(), 0.5f);
    ASSERT_TRUE(a.parameterValue("knock", v));
    EXPECT_FALSE(v.boolean);

    frames(20);
    EXPECT_EQ(a.currentStateName(), "Closed");
    a.SetTrigger("knock");
    a.ResetTrigger("knock");
    a.SetBool("open", true);
    frames(3);
    EXPECT_EQ(a.currentStateName(), "Opening") << "reset before use: no knock";
}

TEST_F(animator, EventsFireOncePerPassAndLeavingAStateSkipsTheRest) {
    load(kDoorScene);
    Animator& a = *byId("door").GetComponent<Animator>();
    // Tick sits at 0.5 s of a 1 s loop, so it fires at 0.5, 1.5 and 2.5 s. The next one is due at
    // 3.5 s.
    frames(60 * 3 + 12);  // 3.2 s in the looping Closed state
    EXPECT_EQ(take(), (Trace{"Tick", "Tick", "Tick"}));
    // The argument is in microseconds. Going from 3.2 s to 5.7 s passes 3.5, 4.5 and 5.5 s, and
    // each of these passes must get its own call although only one update runs.
    Engine::get().frame(2'500'000);  // one long frame crosses three passes' events
    EXPECT_EQ(take(), (Trace{"Tick", "Tick", "Tick"}));

    a.SetBool("open", true);
    frames(1);
    // Dropping the trace here does not lose Begin. An event at time 0 fires on the first frame
    // that advances the state, not on the frame that enters it.
    take();
    frames(40);  // Opening from its start to its end, then 0.18 s of Open
    EXPECT_EQ(take(), (Trace{"Begin", "End"})) << "the clip's start and end events, once";
    frames(20);  // to 0.52 s into Open
    EXPECT_EQ(take(), (Trace{"Amount 2.5", "Count 7", "Say hi"})) << "arguments from the file";
    a.SetBool("open", false);
    // One frame goes to the transition and 59 to Closed, about 0.98 s, which holds a single Tick
    // at 0.5 s.
    frames(60);
    EXPECT_EQ(take(), (Trace{"Tick"})) << "Late (0.8 s) was skipped: Open was left at 0.53 s";
}

TEST_F(animator, AnEventNobodyListensToWritesOneErrorEachTime) {
    load(kDoorScene);
    Animator& a = *byId("door").GetComponent<Animator>();
    a.Play("Odd");
    // In 2.5 s the event at 0.1 s comes up at 0.1, 1.1 and 2.1 s. Its error is written each time,
    // unlike the parameter warnings, which come once per name.
    frames(60 * 2 + 30);
    EXPECT_EQ(errorsContaining("Animator.event: no component of /Door has a method \"NoSuchMethod\""), 3);
    // An unknown state is reported and the current one goes on.
    a.Play("Nowhere");
    EXPECT_EQ(linesContaining("no state \"Nowhere\""), 1);
    EXPECT_EQ(a.currentStateName(), "Odd");
}

TEST_F(animator, SwappingTheControllerStartsItFresh) {
    load(kDoorScene);
    Animator& a = *byId("door").GetComponent<Animator>();
    a.SetBool("open", true);
    frames(10);
    // The setter acts at once: the new state and parameters are read below with no frame in
    // between.
    a.setRuntimeAnimatorController(Assets::find<AnimatorController>("Lamp"));
    EXPECT_EQ(a.currentStateName(), "On");
    EXPECT_TRUE(a.GetBool("lit"));
    EXPECT_FALSE(a.HasParameter("open"));
    // Both writes name a parameter Lamp does not have and share one warning. The SetFloat after
    // them names one that exists with another type, which counts as missing too.
    a.SetBool("open", false);
    a.SetBool("open", true);
    a.SetFloat("lit", 1);
    EXPECT_EQ(linesContaining("has no bool parameter \"open\""), 1) << "one warning per name";
    EXPECT_EQ(linesContaining("has no float parameter \"lit\""), 1);
    a.SetBool("lit", false);
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Off");
    a.controller = Assets::find<AnimatorController>("Door");  // written directly, as scene code may
    // A direct write to the field is noticed only when the animator next updates, so this frame is
    // needed before the new state can be read.
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Closed");
    // Open was true when Door was last in use. That value must not survive the swap.
    EXPECT_FALSE(a.GetBool("open"));
}

TEST_F(animator, HiddenAnimatorsHoldStillAndStartOverWhenShown) {
    load(kDoorScene);
    GameObject& door = byId("door");
    Animator& a = *door.GetComponent<Animator>();
    a.SetBool("open", true);
    frames(10);
    door.SetActive(false);
    // Two seconds pass while hidden, enough to finish Opening four times over, yet End never
    // arrives.
    frames(120);
    EXPECT_EQ(take(), Trace{"Begin"});
    EXPECT_EQ(a.currentStateName(), "Opening");
    // Showing the object resets the animator immediately, before any frame runs.
    door.SetActive(true);
    EXPECT_EQ(a.currentStateName(), "Closed");
    EXPECT_FALSE(a.GetBool("open")) << "back to the controller's defaults";
    a.setEnabled(false);
    // Set while disabled, this value is lost as well, because enabling puts the parameters back to
    // their defaults.
    a.SetBool("open", true);
    frames(10);
    EXPECT_EQ(a.currentStateName(), "Closed") << "a disabled animator does not advance";
    a.setEnabled(true);
    EXPECT_FALSE(a.GetBool("open")) << "and starts over when enabled again";
    a.SetBool("open", true);
    Time::setTimeScale(0);
    frames(10);
    EXPECT_EQ(a.currentStateName(), "Opening") << "transitions still happen at time scale 0";
    EXPECT_EQ(a.stateTime(), 0) << "but time does not pass";
}

// This test reads the controllers from the assets folder, so its frame counts and event orders
// follow that file. Changing a clip length or an event there can break it.
TEST_F(animator, TheGamesControllersLoadAndDriveVarosEvents) {
    loadControllers(std::filesystem::path(MEWO_SOURCE_DIR) / "assets" / "controllers.json");
    for (const char* name : {"Varo", "Person", "CatPaw", "SpinSwitch", "MenuCatOrange", "MenuCatBlack",
                             "MenuCatWhite", "MenuCatTabby", "MenuCatCalico"})
        EXPECT_TRUE(Assets::find<AnimatorController>(name)) << name;
    load(R"({"objects": [
        {"id": "varo", "name": "Varo",
         "components": [{"type": "Animator", "controller": "@Varo"}, {"type": "Recorder"}]}
    ]})");
    Animator& a = *byId("varo").GetComponent<Animator>();
    a.SetBool("isWalking", true);
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Walk");
    EXPECT_EQ(take(), Trace{"Off"}) << "idle keeps the swing off";
    a.SetBool("isAttacking", true);
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Attack");
    frames(144);  // two 1.2 s swings
    // The first Off belongs to Walk, whose start event fires on the frame that then moves on to
    // Attack. Each swing adds one On and one Off.
    EXPECT_EQ(take(), (Trace{"Off", "On", "Off", "On", "Off"})) << "walking kept it off too";
    a.SetBool("hurt", true);
    frames(1);
    EXPECT_EQ(a.currentStateName(), "Hurt") << "hurt wins over attacking";
    // Nothing in the test clears hurt. The Recorder does so when the clip's last event calls it,
    // and without that call the animator would not be back in Attack.
    frames(61);
    EXPECT_EQ(take(), (Trace{"Off", "hurt over"})) << "the hurt clip's closing event hands control back";
    EXPECT_EQ(a.currentStateName(), "Attack") << "still attacking once hurt is over";

    // A swing cut short between its start and its end still ends with the swing off.
    take();
    frames(30);  // 0.5 s into the swing: on, not yet off
    EXPECT_EQ(take(), Trace{"On"});
    a.SetBool("isAttacking", false);
    frames(3);  // through idle into walking (still set), whose starts fire on their first frames
    EXPECT_EQ(a.currentStateName(), "Walk");
    EXPECT_EQ(take(), (Trace{"Off", "Off"}));
}

// Each text has one mistake, and the expected message is only a part of the full one. The name of
// the file must be in it too.
TEST_F(animator, MalformedControllersAreRefusedWithTheirPlace) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"A": {"states": {"S": {"length": 1}}}})", "controller \"A\": needs a \"defaultState\""},
        {R"({"A": {"defaultState": "S", "states": {"S": {"length": 0}}}})",
         "length must be a number above 0"},
        {R"({"A": {"defaultState": "S",
                   "states": {"S": {"length": 1, "events": [{"time": 2, "method": "X"}]}}}})",
         "event X at 2 is outside the clip"},
        {R"({"A": {"defaultState": "S", "states": {"S": {"length": 1}},
                   "transitions": [{"from": "S", "to": "T", "exitTime": 1}]}})",
         "transition 0: \"T\" is not a state"},
        {R"({"A": {"parameters": {"p": "bool"}, "defaultState": "S", "states": {"S": {"length": 1}},
                   "transitions": [{"from": "any", "to": "S"}]}})",
         "needs conditions, an exit time or both"},
        {R"({"A": {"parameters": {"t": "trigger"}, "defaultState": "S", "states": {"S": {"length": 1}},
                   "transitions": [{"from": "any", "to": "S", "when": {"t": false}}]}})",
         "\"t\" is a trigger: test it with true"},
        {R"({"A": {"parameters": {"f": "float"}, "defaultState": "S", "states": {"S": {"length": 1}},
                   "transitions": [{"from": "S", "to": "S", "when": {"f": ["==", 1]}}]}})",
         "\"f\" cannot be tested with \"==\""},
        {R"({"A": {"parameters": {"x": "vector"}, "defaultState": "S", "states": {"S": {"length": 1}}}})",
         "unknown type \"vector\""},
        {R"({"Good": {"defaultState": "S", "states": {"S": {"length": 1}}}, "Bad": {"states": {}}})",
         "controller \"Bad\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A try block instead of EXPECT_THROW, because the text of the exception is checked as
        // well as its type.
        try {
            loadControllersFromText(c.json, "bad.json");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Good is valid by itself but shares a text with Bad, so the loader has to check the whole
    // text before it adds a controller.
    EXPECT_FALSE(Assets::find<AnimatorController>("Good")) << "a bad file adds nothing";
}

}  // namespace
