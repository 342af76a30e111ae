// Keys: they spin in place, count quest 2 once when the cat touches them, and stay put when there is
// no quest manager to report to.
#include "props/key.h"

#include <nlohmann/json.hpp>

#include "../quests/house_fixture.h"

namespace mewo::testing {
namespace {

// The key component sits on a trigger child and points back to the root through "parent", so
// collecting must remove the root and not just the trigger. The two keys stand 3 apart with
// triggers half a unit wide, so the cat can touch them one at a time.
struct props_Key : HouseTest {
    void SetUp() override {
        HouseTest::SetUp();
        add(R"([
          {"id": "key", "name": "Key", "transform": {"position": [0, 1, 5]},
           "components": [{"type": "MeshRenderer"}],
           "children": [{"id": "keytrigger", "name": "Trigger",
                         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.5, 0.5, 0.5]},
                                        {"type": "key", "parent": "#key"}]}]},
          {"id": "key2", "name": "Key", "transform": {"position": [3, 1, 5]},
           "children": [{"id": "key2trigger", "name": "Trigger",
                         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.5, 0.5, 0.5]},
                                        {"type": "key", "parent": "#key2"}]}]},
          {"id": "varo", "name": "Varo", "tag": "Enemy", "transform": {"position": [10, 1, -30]},
           "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                          {"type": "CapsuleCollider", "radius": 0.3, "height": 1}]}
        ])");
        unbindCompletion();
    }
};

TEST_F(props_Key, TouchingAKeyCountsQuestTwoOnceAndRemovesIt) {
    start();
    moveTo("cat", Vector3(0, 1, 5));
    frames(3);
    EXPECT_EQ(manager().start[2], 1);
    EXPECT_EQ(text("q2"), "1");
    EXPECT_FALSE(exists("key")) << "the key's whole object is gone";
    EXPECT_FALSE(exists("keytrigger"));
    // Going away and coming back gives the spot a fresh chance to report an enter, which would
    // raise the count if the trigger had outlived the key.
    away("cat");
    frames(3);
    moveTo("cat", Vector3(0, 1, 5));
    frames(3);
    EXPECT_EQ(manager().start[2], 1) << "a collected key counts once";

    moveTo("cat", Vector3(3, 1, 5));
    frames(3);
    EXPECT_EQ(manager().start[2], 2) << "another key counts again";
    EXPECT_TRUE(manager().alreadygiven[2]);
    EXPECT_EQ(text("q2"), "2");
}

TEST_F(props_Key, OnlyTheCatCollects) {
    start();
    moveTo("varo", Vector3(0, 1, 5));
    frames(3);
    EXPECT_EQ(manager().start[2], 0);
    EXPECT_TRUE(exists("key"));
}

TEST_F(props_Key, SpinsAboutItsOwnAxes) {
    // The tilt makes the key's own up axis differ from the world's. Without it, spinning about
    // either one would look the same.
    node("keytrigger")["transform"] = Json::parse(R"({"rotation": [90, 0, 0]})");
    component("keytrigger", "key")["rotationSpeed"] = Json::parse("[0, 60, 0]");
    start();
    const Quaternion before = obj("keytrigger").transform().localRotation();
    seconds(1);
    // If the new rotation is before * turn, multiplying by the inverse on the left leaves just the
    // turn, in the key's own axes. A spin about the world's up axis would show here with a y part
    // near 0.
    const Quaternion turned = glm::inverse(before) * obj("keytrigger").transform().localRotation();
    EXPECT_NEAR(glm::degrees(glm::angle(turned)), 60, 0.5);
    // The absolute value accepts either sign of the axis, so this checks the line of the axis and
    // not the direction of the spin.
    EXPECT_NEAR(std::abs(glm::axis(turned).y), 1, 1e-3) << "about its own up axis, whatever its tilt";
}

TEST_F(props_Key, WithoutAQuestManagerTheKeyStaysAndTheReportStopsWithAnError) {
    removeQuestManager();
    start();
    moveTo("cat", Vector3(0, 1, 5));
    frames(3);
    EXPECT_EQ(errors("key.OnTriggerEnter: missing reference to Mewo_questmanager"), 1);
    // The report comes before the removal, so a report that fails leaves the key in the world.
    EXPECT_TRUE(exists("key"));
}

TEST_F(props_Key, AReportWithABadIndexStopsTheHandlerWithAnError) {
    // Two entries give the valid indexes 0 and 1, so quest 2 is the first index past the end.
    Json totals = Json::array({3, 10});  // lists too short for quest 2
    quests()["total"] = totals;
    start();
    moveTo("cat", Vector3(0, 1, 5));
    frames(3);
    EXPECT_EQ(errors("key.OnTriggerEnter: quest index 2 is outside the quest lists"), 1);
    EXPECT_TRUE(exists("key")) << "the handler stopped before removing the key";
    // The bad index is caught before the count is touched, so the failed report leaves no
    // half-made change.
    EXPECT_EQ(manager().start[2], 0);
}

}  // namespace
}  // namespace mewo::testing
