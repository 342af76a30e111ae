// Small props: the spinning prop that catches poop (quest 8, 3 s after the catch), the object that
// removes itself and hides the throw button, and the layer pair kept apart for the whole world.
#include <fstream>

#include "../quests/house_fixture.h"
#include "platform/physics/physics.h"
#include "props/Mewo_IgnoreLayerCollision.h"
#include "props/destroyaftersometime.h"
#include "props/poop.h"
#include "props/rotate.h"
#include "props/scene_markers.h"

namespace mewo::testing {
namespace {

// ---- the spinning prop -----------------------------------------------------------------------

struct props_Rotate : HouseTest {
    // The fan's trigger is a unit cube around (0, 1, 8). The splatter starts inactive, so seeing
    // it shown proves a catch. Both poops wait at z = -20 and are kinematic, so they move when a
    // test moves them.
    void SetUp() override {
        HouseTest::SetUp();
        add(R"([
          {"id": "fan", "name": "CeilingFan", "transform": {"position": [0, 1, 8]},
           "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]},
                          {"type": "rotate", "prefab": "#splat"}]},
          {"id": "splat", "name": "Splatter", "active": false},
          {"id": "poop1", "name": "Poop", "tag": "PickObjects", "transform": {"position": [0, 1, -20]},
           "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.1},
                          {"type": "poop"}]},
          {"id": "poop2", "name": "Poop", "tag": "PickObjects", "transform": {"position": [1, 1, -20]},
           "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.1},
                          {"type": "poop"}]}
        ])");
        unbindCompletion();
    }
};

TEST_F(props_Rotate, ACaughtPoopVanishesShowsTheSplatterAndCountsQuestEightThreeSecondsLater) {
    start();
    moveTo("poop1", Vector3(0, 1, 8));
    frames(3);
    EXPECT_EQ(exactInfos("rotate: trigger entered by PickObjects"), 1);
    EXPECT_FALSE(exists("poop1"));
    EXPECT_TRUE(shown("splat"));
    EXPECT_EQ(manager().start[8], 0) << "not at the catch";
    // With the three frames above this is about 2.85 s after the catch, just short of the 3 s
    // delay. The 0.3 s further down brings it to about 3.15 s, just past it.
    seconds(2.8);
    EXPECT_EQ(manager().start[8], 0);
    EXPECT_TRUE(shown("splat"));
    seconds(0.3);
    EXPECT_EQ(manager().start[8], 1);
    EXPECT_EQ(text("q8"), "1");
    EXPECT_FALSE(shown("splat"));
}

// Each catch keeps its own 3 s timer. The second neither restarts nor replaces the first, so the
// splatter goes out while the second count is still pending.
TEST_F(props_Rotate, TwoPoopsWithinThreeSecondsCountTwiceAndTheFirstScheduleHidesTheSplatter) {
    start();
    moveTo("poop1", Vector3(0, 1, 8));
    frames(3);
    seconds(1);
    moveTo("poop2", Vector3(0, 1, 8));
    frames(3);
    EXPECT_FALSE(exists("poop2"));
    // The second catch is only about 2 s old here, so a count of 1 shows that its timer has not
    // run yet.
    seconds(2);  // about 3.05 s after the first catch
    EXPECT_EQ(manager().start[8], 1);
    EXPECT_FALSE(shown("splat")) << "the first off hides it";
    // Takes the second catch to about 3.15 s, past its own delay.
    seconds(1.1);
    EXPECT_EQ(manager().start[8], 2);
}

struct Passer {
    const char* tag;
    bool withPoop;
};
// Names both halves of the case in a failure message, since the tag alone does not tell whether
// the component was there.
void PrintTo(const Passer& p, std::ostream* os) {
    *os << "tag " << p.tag << (p.withPoop ? " with poop" : "");
}

class props_RotatePassThrough : public props_Rotate, public ::testing::WithParamInterface<Passer> {};

TEST_P(props_RotatePassThrough, AnythingButAPoopTaggedPickObjectsOnlyWritesTheLine) {
    node("poop1")["tag"] = GetParam().tag;
    // Removed from the scene data before start(), so the object enters the trigger with its tag
    // but without the component.
    if (!GetParam().withPoop) removeComponent("poop1", "poop");
    start();
    moveTo("poop1", Vector3(0, 1, 8));
    frames(3);
    // The line is written before the tag and the component are judged, so it appears for objects
    // that are then ignored.
    EXPECT_EQ(exactInfos(std::string("rotate: trigger entered by ") + GetParam().tag), 1);
    EXPECT_TRUE(exists("poop1"));
    EXPECT_FALSE(shown("splat"));
    // Waits longer than the 3 s delay, so a count wrongly scheduled at the catch would have landed
    // by now.
    seconds(4);
    EXPECT_EQ(manager().start[8], 0);
}

// The first case has the right tag but no component; the others have the component but a wrong
// tag, one of them wrong by case alone. Together they show that both conditions are needed.
INSTANTIATE_TEST_SUITE_P(Cases, props_RotatePassThrough,
                         ::testing::Values(Passer{"PickObjects", false}, Passer{"Untagged", true},
                                           Passer{"Player", true}, Passer{"pickobjects", true}),
                         [](const auto& info) {
                             // GoogleTest needs distinct names made of letters, digits and
                             // underscores. The suffix keeps two cases apart even if they share a
                             // tag.
                             return std::string(info.param.tag) + (info.param.withPoop ? "_poop" : "_plain");
                         });

TEST_F(props_Rotate, SpinsAboutItsOwnAxes) {
    start();
    const float before = quatToEuler(obj("fan").transform().localRotation()).y;
    seconds(0.5);
    // The default speed is 100 degrees per second, so half a second gives 50. The plain
    // subtraction relies on the angle not wrapping in that short turn.
    EXPECT_NEAR(quatToEuler(obj("fan").transform().localRotation()).y - before, 50, 0.2);
}

TEST_F(props_Rotate, WithoutAQuestManagerTheCountStopsWithAnErrorBeforeHidingTheSplatter) {
    removeQuestManager();
    start();
    moveTo("poop1", Vector3(0, 1, 8));
    frames(3);
    // Runs past the 3 s delay, since the missing manager is not noticed at the catch but when the
    // delayed call runs.
    seconds(3.1);
    EXPECT_EQ(errors("rotate.off: missing reference to Mewo_questmanager"), 1);
    // Counting comes before hiding in that call, so the error leaves the splatter on screen.
    EXPECT_TRUE(shown("splat"));
}

// ---- removing itself -------------------------------------------------------------------------

using props_DestroyAfterSomeTime = HouseTest;

TEST_F(props_DestroyAfterSomeTime, RemovesItsObjectAfterTheDelayAndHidesTheThrowButton) {
    // The first object sets its own delay and has a child, to show that the whole subtree goes.
    // The second gives no time, so it uses the default.
    add(R"([{"id": "soon", "name": "Soon", "components": [{"type": "destroyaftersometime", "time": 1.5}],
             "children": [{"id": "soonchild", "name": "Child"}]},
            {"id": "later", "name": "Later", "components": [{"type": "destroyaftersometime"}]}])");
    start();
    seconds(1.4);
    EXPECT_TRUE(exists("soon"));
    EXPECT_TRUE(shown("throwbutton"));
    // Brings the total to about 1.6 s, past the authored 1.5 but short of the default 2, so the
    // two objects can be told apart.
    seconds(0.2);
    EXPECT_FALSE(exists("soon"));
    EXPECT_FALSE(exists("soonchild"));
    EXPECT_FALSE(shown("throwbutton"));
    EXPECT_TRUE(exists("later")) << "the default delay is 2 s";
    // About 2.1 s in all, just past the default delay.
    seconds(0.5);
    EXPECT_FALSE(exists("later"));
}

TEST_F(props_DestroyAfterSomeTime, WithoutAQuestManagerItStopsWithAnErrorAndStays) {
    removeQuestManager();
    add(R"({"id": "soon", "name": "Soon", "components": [{"type": "destroyaftersometime", "time": 0.5}]})");
    start();
    // Twice the authored delay, so the object had its chance to go. It stays because the manager
    // is needed before the removal is reached.
    seconds(1);
    EXPECT_EQ(errors("destroyaftersometime.Destroyobject: missing reference to Mewo_questmanager"), 1);
    EXPECT_TRUE(exists("soon"));
}

// ---- the layer pair ----------------------------------------------------------------------------

struct props_IgnoreLayerCollision : HouseTest {
    void SetUp() override {
        HouseTest::SetUp();
        // The stream is a temporary: it is destroyed at the end of this statement, which flushes
        // and closes the file before the next line reads it.
        std::ofstream(dir / "layers.json") << R"({"8": "abcc", "9": "PickObjects", "10": "Furniture"})";
        // Has to come before the scene is started, because the objects below give their layers by
        // name and those names are defined here.
        Layers::load(dir / "layers.json");
        // A floor on "abcc", and two boxes dropped onto it: one on "PickObjects", one on "Furniture".
        add(R"([
          {"id": "floor", "name": "Floor", "layer": "abcc", "transform": {"position": [30, 0, 0]},
           "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
          {"id": "pick", "name": "PickBox", "layer": "PickObjects", "transform": {"position": [29, 1.5, 0]},
           "components": [{"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]},
          {"id": "chair", "name": "ChairBox", "layer": "Furniture", "transform": {"position": [31, 1.5, 0]},
           "components": [{"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}
        ])");
    }
};

// The chair box is the control. It falls onto the same floor from the same height, so a floor that
// had stopped colliding altogether would fail the test too.
TEST_F(props_IgnoreLayerCollision, TheDefaultPairStopsTouchingForGood) {
    add(R"({"id": "ignore", "name": "LayerRule", "components": [{"type": "Mewo_IgnoreLayerCollision"}]})");
    start();
    // The scene gives no layer names, so these are the component's defaults. They match layers 8
    // and 9 of the file written in SetUp.
    EXPECT_EQ(comp<Mewo_IgnoreLayerCollision>("ignore").layer1, "abcc");
    EXPECT_EQ(comp<Mewo_IgnoreLayerCollision>("ignore").layer2, "PickObjects");
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 10));
    // The rule's object goes before the boxes have had time to land, so the fall below depends on
    // the setting and not on the object.
    Destroy(obj("ignore"));
    seconds(1.5);
    // The floor is 1 thick around y = 0, so its underside is at -0.5 and a box centre below -1 has
    // passed right through.
    EXPECT_LT(obj("pick").transform().position().y, -1) << "fell through the floor";
    // The floor's top at 0.5 plus half of the 0.5 box gives a resting centre of 0.75.
    EXPECT_NEAR(obj("chair").transform().position().y, 0.75f, 0.05f) << "rests on the floor";
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9)) << "the setting outlives its object";
}

TEST_F(props_IgnoreLayerCollision, AnUnknownLayerNameIsRefusedWithAnError) {
    add(R"({"id": "ignore", "name": "LayerRule",
            "components": [{"type": "Mewo_IgnoreLayerCollision", "layer1": "abcc", "layer2": "NoSuchLayer"}]})");
    start();
    EXPECT_EQ(errors("IgnoreLayerCollision"), 1);
    // Goes through all 32 layers and not just 9, so an unknown name that was wrongly turned into
    // some layer number would show up here.
    for (int other = 0; other < 32; ++other)
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, other)) << other;
    // Tests the result in motion as well: the pick box now has to land at the same 0.75 as the
    // chair box did in the test above.
    seconds(1.5);
    EXPECT_NEAR(obj("pick").transform().position().y, 0.75f, 0.05f) << "collisions stay as they were";
}

TEST_F(props_IgnoreLayerCollision, SceneMarkersLoadWithoutBehaviour) {
    add(R"({"id": "markers", "name": "Markers",
            "components": [{"type": "line"}, {"type": "rateus"}, {"type": "uGUITools"}]})");
    start();
    // Finding each component by its type shows that the scene's type names lead to the right
    // classes, so scenes that use these markers still load.
    EXPECT_NE(obj("markers").GetComponent<line>(), nullptr);
    EXPECT_NE(obj("markers").GetComponent<rateus>(), nullptr);
    EXPECT_NE(obj("markers").GetComponent<uGUITools>(), nullptr);
}

}  // namespace
}  // namespace mewo::testing
