/*
 * Drives small scenes through the physics step and checks which trigger and collision callbacks
 * arrive, in what order and with what data. The scenes carry a Listener that appends a line to the
 * shared trace for what it hears; a test loads a scene, moves or changes objects, steps, then
 * drains the trace with take(). An expectation therefore covers just the events since the last
 * drain, and the comparisons are exact, order included. Where the data matters, the test reads the
 * Collision copies the listener kept.
 */
#include <gtest/gtest.h>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
#include "world_fixture.h"

namespace mewo::platform::testing {
namespace {

// Writes "<object> enter|exit <other object>" and keeps the collisions it heard of.
struct Listener : Behaviour {
    // Makes the listener destroy what it hit, but only after the hit is logged and kept, so the
    // destruction cannot hide the event that caused it.
    bool destroyOtherOnContact = false;
    bool replaceSceneOnEnter = false;
    // Copies that outlive the callback, so a test can inspect them after stepping. They go with
    // the listener, so its object must still exist when they are read.
    std::vector<Collision> collisions;
    void OnTriggerEnter(Collider& other) override {
        trace().push_back(gameObject().name + " enter " + other.gameObject().name);
        // Replaces the scene from inside a callback, while the step still has events to hand out.
        // The enter is logged first, so it survives the load.
        if (replaceSceneOnEnter) Engine::get().loadSceneFromText(R"({"objects": []})", "empty.json", 1);
    }
    void OnTriggerExit(Collider& other) override {
        trace().push_back(gameObject().name + " exit " + other.gameObject().name);
    }
    void OnCollisionEnter(const Collision& c) override {
        trace().push_back(gameObject().name + " hit " + c.gameObject->name);
        collisions.push_back(c);
        if (destroyOtherOnContact) Destroy(*c.gameObject);
    }
    // Lets a scene's JSON set the two switches by name, as the Gate object does. The collisions
    // list is a result and is left out.
    static void describe(Describe<Listener>& d) {
        d.field("destroyOtherOnContact", &Listener::destroyOtherOnContact)
            .field("replaceSceneOnEnter", &Listener::replaceSceneOnEnter);
    }
};

}  // namespace
}  // namespace mewo::platform::testing

using namespace mewo::platform;
using namespace mewo::platform::testing;
MEWO_REGISTER(Listener)

namespace {

using physics = WorldFixture;
using Trace = std::vector<std::string>;

// A static trigger zone, and a body whose sphere sits on a child: the zone, the child and the
// body's object all listen.
constexpr const char* kZone = R"({"objects": [
    {"id": "zone", "name": "Zone", "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Listener"}]},
    {"id": "ball", "name": "Ball", "transform": {"position": [-5, 0, 0]},
     "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "Listener"}],
     "children": [{"id": "shape", "name": "Shape",
                   "components": [{"type": "SphereCollider"}, {"type": "Listener"}]}]}
]})";

// One overlap gives three lines. The zone hears the collider's object, Shape, not the body's; Ball
// hears the zone as well because its body owns the child's collider.
const Trace kEnter = {"Zone enter Shape", "Shape enter Zone", "Ball enter Zone"};
const Trace kExit = {"Zone exit Shape", "Shape exit Zone", "Ball exit Zone"};

// Empties the trace as it returns it, so a second call with no steps between gives an empty list.
// Called bare, it discards events a test does not care about.
Trace take() {
    Trace t = trace();
    trace().clear();
    return t;
}

TEST_F(physics, TriggerEnterAndExitReachBothSidesAndTheBodysObject) {
    load(kZone);
    GameObject& ball = byId("ball");
    // Moved by a transform write into the zone and out again.
    ball.transform().setPosition(Vector3(0.5f, 0, 0));
    // The zone spans x -1 to 1, so a ball centred at 0.5 overlaps it after a single step, with no
    // velocity involved.
    steps(1);
    EXPECT_EQ(take(), kEnter);
    steps(3);
    EXPECT_EQ(take(), Trace{}) << "staying inside reports nothing";
    ball.transform().setPosition(Vector3(5, 0, 0));
    steps(1);
    EXPECT_EQ(take(), kExit);

    // Driven through by its velocity: one enter, one exit.
    ball.transform().setPosition(Vector3(-3, 0, 0));
    // The jump from 5 to -3 passes over the zone but must add no events: the trace below has room
    // for only the enter and exit of the drive through.
    ball.GetComponent<Rigidbody>()->setVelocity(Vector3(5, 0, 0));
    steps(60);
    EXPECT_EQ(take(), (Trace{"Zone enter Shape", "Shape enter Zone", "Ball enter Zone", "Zone exit Shape",
                             "Shape exit Zone", "Ball exit Zone"}));
    // Getting from -3 to beyond 2 shows that the trigger reported the ball without blocking it.
    EXPECT_GT(ball.transform().position().x, 2.0f);
}

TEST_F(physics, HidingDisablingAndDestroyingCountAsLeaving) {
    load(kZone);
    GameObject& ball = byId("ball");
    ball.transform().setPosition(Vector3(0, 0, 0));
    steps(1);
    // Drops the first enter, which another test covers, so that the next comparison starts from an
    // empty trace.
    take();

    // Hiding Ball hides its child Shape too, so two of the three listeners fall silent and only
    // the zone's line is left.
    ball.SetActive(false);
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone exit Shape"}) << "the hidden side hears nothing";
    ball.SetActive(true);
    steps(1);
    EXPECT_EQ(take(), kEnter) << "shown inside counts as entering";

    byId("zone").GetComponent<BoxCollider>()->setEnabled(false);
    steps(1);
    EXPECT_EQ(take(), kExit) << "the zone's object is still shown, so it hears its own exit";
    byId("zone").GetComponent<BoxCollider>()->setEnabled(true);
    steps(1);
    EXPECT_EQ(take(), kEnter);

    Destroy(ball);
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone exit Shape"}) << "the zone hears of it as the ball is torn down";
    // Further steps show that the exit was reported once and is not repeated after the ball is
    // gone.
    steps(2);
    EXPECT_EQ(take(), Trace{});
}

TEST_F(physics, AListenerThatReplacesTheSceneMidStepDropsTheEventsLeft) {
    // Gate's box reaches 0.5 from its centre and holds both A and B, so four enter lines would be
    // due. Gate hears A first and loads an empty scene there, which must cut off "A enter Gate"
    // and both lines for B.
    load(R"({"objects": [
        {"name": "Gate", "components": [
            {"type": "BoxCollider", "isTrigger": true}, {"type": "Listener", "replaceSceneOnEnter": true}]},
        {"name": "A", "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "Listener"}]},
        {"name": "B", "transform": {"position": [0.3, 0, 0]},
         "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "Listener"}]}
    ]})");
    steps(1);
    EXPECT_EQ(take(), Trace{"Gate enter A"}) << "the rest named torn-down objects and was dropped";
    // 1 is the index the listener passed to loadSceneFromText, so the load made inside the
    // callback took effect.
    EXPECT_EQ(Scenes::activeIndex(), 1);
    steps(2);
    EXPECT_EQ(take(), Trace{});
}

TEST_F(physics, TriggersSeeStaticCollidersAndOtherTriggersHoweverTheyMove) {
    load(R"({"objects": [
        {"name": "Pointer", "components": [
            {"type": "SphereCollider", "isTrigger": true, "radius": 0.2}, {"type": "Listener"}]},
        {"id": "wheel", "name": "Wheel", "transform": {"position": [0, -1, 0]},
         "children": [{"name": "500", "transform": {"position": [0, 0.9, 0]},
                       "components": [{"type": "BoxCollider", "size": [0.2, 0.2, 0.2]},
                                      {"type": "Listener"}]}]},
        {"id": "cloud", "name": "Cloud", "transform": {"position": [5, 0, 0]}, "components": [
            {"type": "BoxCollider", "isTrigger": true}, {"type": "Listener"}]}
    ]})");
    steps(1);
    EXPECT_EQ(take(), (Trace{"Pointer enter 500", "500 enter Pointer"})) << "static against static";
    // The box starts at y -0.1, within the pointer's 0.2 radius. Only the parent is written: a
    // quarter turn about x takes the child to y -1 and 0.9 away along z, and the pair must notice.
    byId("wheel").transform().Rotate(Vector3(90, 0, 0));  // the sector swings away
    steps(1);
    EXPECT_EQ(take(), (Trace{"Pointer exit 500", "500 exit Pointer"}));
    byId("cloud").transform().setPosition(Vector3(0.3f, 0, 0));
    steps(1);
    EXPECT_EQ(take(), (Trace{"Pointer enter Cloud", "Cloud enter Pointer"})) << "trigger against trigger";
}

// A ball dropped 4.5 units onto a static floor.
constexpr const char* kDrop = R"({"objects": [
    {"id": "floor", "name": "Floor", "transform": {"position": [0, -0.5, 0]},
     "components": [{"type": "BoxCollider", "size": [10, 1, 10]}, {"type": "Listener"}]},
    {"id": "ball", "name": "Ball", "transform": {"position": [0, 5, 0]},
     "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}, {"type": "Listener"}]},
    {"id": "lift", "name": "Lift", "transform": {"position": [4, 3, 0]},
     "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider"},
                    {"type": "Listener"}]}
]})";

TEST_F(physics, CollisionEnterOncePerPairOnBothSidesWithRelativeVelocity) {
    load(kDrop);
    GameObject& lift = byId("lift");
    // The lift starts at height 3 and sinks 0.05 a step, so its underside reaches the floor's top
    // at i = 50. It stays at x 4, clear of the ball falling at x 0.
    for (int i = 0; i < 100; ++i) {
        lift.transform().setPosition(
            Vector3(4, 3 - 0.05f * static_cast<float>(i), 0));  // a kinematic sinks into the floor
        steps(1);
    }
    EXPECT_EQ(take(), (Trace{"Floor hit Ball", "Ball hit Floor"})) << "once, and not for kinematic on static";

    const auto& onBall = byId("ball").GetComponent<Listener>()->collisions;
    const auto& onFloor = byId("floor").GetComponent<Listener>()->collisions;
    ASSERT_EQ(onBall.size(), 1u);
    ASSERT_EQ(onFloor.size(), 1u);
    // The centre falls from 5 to 0.5, the sphere's radius above the floor: 4.5 units, giving about
    // 9.4. The tolerance of 0.5 allows for motion in discrete steps.
    const float impact = std::sqrt(2 * 9.81f * 4.5f);
    EXPECT_NEAR(onBall[0].relativeVelocity.y, impact, 0.5f) << "the floor as seen from the falling ball";
    // Relative velocity is the other side's minus one's own: 0 - (-9.4) is upward for the ball,
    // and the floor gets the same value negated.
    EXPECT_NEAR(onFloor[0].relativeVelocity.y, -onBall[0].relativeVelocity.y, 1e-5);
    EXPECT_NEAR(onBall[0].relativeVelocity.x, 0, 1e-4);
    EXPECT_EQ(onBall[0].collider->gameObject().name, "Floor");
    EXPECT_FALSE(onBall[0].rigidbody) << "the floor has no body";
    EXPECT_EQ(onFloor[0].rigidbody.get(), byId("ball").GetComponent<Rigidbody>());
    ASSERT_GE(onBall[0].contactCount(), 1);
    EXPECT_NEAR(onBall[0].GetContact(0).normal.y, 1, 1e-3) << "from the floor toward the ball";
    EXPECT_NEAR(onFloor[0].GetContact(0).normal.y, -1, 1e-3);
    EXPECT_NEAR(onBall[0].GetContact(0).point.y, 0, 0.1f)
        << "at the surface, give or take the impact's overlap";
    EXPECT_EQ(onBall[0].GetContact(0).thisCollider.get(), byId("ball").GetComponent<SphereCollider>());
    EXPECT_NEAR(byId("ball").transform().position().y, 0.5f, 0.05f) << "resting on the floor";
}

TEST_F(physics, AContactPairIsDeliveredWholeEvenWhenTheFirstSideDestroysTheOther) {
    load(kDrop);
    // Floor is told first, so its listener destroys the ball before the ball's own callback is
    // due. Both lines must still appear, and the ball must be gone by the end.
    byId("floor").GetComponent<Listener>()->destroyOtherOnContact = true;
    steps(100);
    EXPECT_EQ(take(), (Trace{"Floor hit Ball", "Ball hit Floor"}));
    EXPECT_EQ(FindByName("Ball"), nullptr);
}

// Pairs at rest keep touching while their bodies sleep: waking them is no new contact, while
// parting and meeting again is one.
TEST_F(physics, ASleepingStackKeepsItsContactsAndMeetsAgainAfterParting) {
    load(R"({"objects": [
        {"id": "floor", "name": "Floor", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [10, 1, 10]}, {"type": "Listener"}]},
        {"id": "low", "name": "Low", "transform": {"position": [0, 0.55, 0]},
         "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}, {"type": "Listener"}]},
        {"id": "top", "name": "Top", "transform": {"position": [0, 1.6, 0]},
         "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}, {"type": "Listener"}]}
    ]})");
    Rigidbody& low = *byId("low").GetComponent<Rigidbody>();
    Rigidbody& top = *byId("top").GetComponent<Rigidbody>();
    // Both boxes start with gaps of 0.05 below them, so they settle quickly at centres 0.5 and 1.5
    // and have time to fall asleep.
    steps(250);
    ASSERT_TRUE(low.IsSleeping() && top.IsSleeping()) << "the stack came to rest";
    EXPECT_EQ(take(), (Trace{"Floor hit Low", "Low hit Floor", "Low hit Top", "Top hit Low"}));

    steps(50);
    low.WakeUp();
    top.WakeUp();
    steps(5);
    EXPECT_EQ(take(), Trace{}) << "asleep and awake again, the stack never parted";
    EXPECT_NEAR(byId("top").transform().position().y, 1.5f, 0.05f);

    steps(250);
    // The box must be asleep here, because the write below has to get a sleeping body moving
    // again; otherwise it would hang at 2.5 and fail the height check.
    ASSERT_TRUE(top.IsSleeping());
    byId("top").transform().setPosition(Vector3(0, 2.5f, 0));
    steps(40);
    // Listener records no end of a collision, so the parting itself leaves no line. The new hit
    // comes after a fall of one unit.
    EXPECT_EQ(take(), (Trace{"Low hit Top", "Top hit Low"})) << "lifted off and dropped: one new contact";
    EXPECT_NEAR(byId("top").transform().position().y, 1.5f, 0.05f);
}

TEST_F(physics, IgnoredLayerPairsPassThroughAndReportNothing) {
    load(R"({"objects": [
        {"name": "Floor", "layer": 3, "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [20, 1, 20]}, {"type": "Listener"}]},
        {"id": "ghost", "name": "Ghost", "layer": 6, "transform": {"position": [0, 5, 0]},
         "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}, {"type": "Listener"}]},
        {"id": "solid", "name": "Solid", "transform": {"position": [3, 2, 0]},
         "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]},
        {"id": "rest", "name": "Rest", "layer": 7, "transform": {"position": [-3, 0.5, 0]},
         "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]},
        {"name": "Sensor", "layer": 3, "transform": {"position": [0, 1, 0]},
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 0.5, 1]},
                        {"type": "Listener"}]}
    ]})");
    steps(20);
    EXPECT_NEAR(byId("rest").transform().position().y, 0.5f, 0.05f);
    // Floor and Sensor are both on layer 3, so this one pair silences the ghost's contacts and its
    // trigger events alike.
    Physics::IgnoreLayerCollision(3, 6);
    Physics::IgnoreLayerCollision(-1, 6);
    EXPECT_EQ(errorsContaining("Physics.IgnoreLayerCollision"), 1) << "an unknown layer is refused";
    // Asked with the layers swapped, since the setting belongs to the pair and not to an order.
    // Layer 0 against 6 stays unaffected by the refused call.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(6, 3));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(6, 0));
    Physics::IgnoreLayerCollision(7, 3);  // while already resting on it
    take();
    steps(60);
    EXPECT_LT(byId("ghost").transform().position().y, -2.0f) << "fell through the floor";
    EXPECT_LT(byId("rest").transform().position().y, -2.0f) << "its old contact did not hold it";
    EXPECT_NEAR(byId("solid").transform().position().y, 0.5f, 0.05f);
    // Floor may also report Solid landing, so the trace need not be empty; only lines that name
    // Ghost are ruled out.
    for (const std::string& line : take())
        EXPECT_EQ(line.find("Ghost"), std::string::npos) << "ignored pairs report nothing: " << line;

    Physics::IgnoreLayerCollision(3, 6, false);
    // At 0.5 the ghost's box spans y 0 to 1: flush with the floor and overlapping the sensor,
    // which starts at 0.75. Both pairs are therefore due at once, which lets the order be checked.
    byId("ghost").transform().setPosition(Vector3(0, 0.5f, 0));
    byId("ghost").GetComponent<Rigidbody>()->setVelocity(Vector3(0));  // a teleport keeps the fall otherwise
    steps(2);
    EXPECT_EQ(take(),
              (Trace{"Ghost enter Sensor", "Sensor enter Ghost", "Floor hit Ghost", "Ghost hit Floor"}))
        << "the pairs count again: triggers first, then contacts";
}

}  // namespace
