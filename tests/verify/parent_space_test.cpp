// Everything in the house that moves, turns or shakes, hung under a parent that is itself moved and turned
// off the axes, so that a mover which mixes up its local and world space, or the order of its
// rotations, lands somewhere else.
#include "../quests/house_fixture.h"
#include "antagonists/Mewo_shake.h"
#include "antagonists/camerashake.h"
#include "props/dooropen.h"
#include "props/slidingdoor.h"
#include "rewards/spinwheel.h"

namespace mewo::testing {
namespace {

// Turned about all three axes, and away from the origin.
const char* kParent = R"("transform": {"position": [3, 1, 8], "rotation": [20, 120, -15]})";

// 1 when the two rotations are the same (either sign of the quaternion).
float sameness(const Quaternion& a, const Quaternion& b) {
    return std::abs(glm::dot(a, b));
}

struct movers_under_a_turned_parent : HouseTest {
    // Adds `child` (an object's JSON) under a fresh parent placed as kParent.
    void addUnderParent(const std::string& child) {
        add(Json::parse(std::string(R"({"id": "parent", "name": "Parent", )") + kParent +
                            R"(, "children": [)" + child + "]}",
                        nullptr, true, true));
    }
    static Transform& t(const std::string& id) { return obj(id).transform(); }
};

// The leaf swings about its parent's up axis after its closed pose: open = R(0, angle, 0) x closed,
// which differs from closed x R when the closed pose is tilted.
TEST_F(movers_under_a_turned_parent, ASwingingDoorOpensAboutItsFramesUpAxisAfterItsClosedPose) {
    addUnderParent(
        R"({"id": "leaf", "name": "Leaf", "transform": {"position": [0.5, 1, 0], "rotation": [25, 40, 10]},
                       "components": [{"type": "MeshRenderer"}]})");
    add(R"({"id": "door", "name": "DoorTrigger", "transform": {"position": [40, 1, 40]},
            "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]},
                           {"type": "dooropen", "door": "#leaf", "openAngle": 90, "isOpen": true}]})");
    start();
    const Quaternion closed = eulerToQuat(Vector3(25, 40, 10));
    const Quaternion open = eulerToQuat(Vector3(0, 90, 0)) * closed;
    ASSERT_LT(sameness(open, closed * eulerToQuat(Vector3(0, 90, 0))), 0.99f)
        << "the pose tells the orders apart";
    seconds(10);
    EXPECT_GT(sameness(t("leaf").localRotation(), open), 0.99999f);
    EXPECT_GT(sameness(t("leaf").rotation(), t("parent").rotation() * open), 0.99999f);
    EXPECT_NEAR(glm::distance(t("leaf").position(),
                              t("parent").position() + t("parent").rotation() * Vector3(0.5f, 1, 0)),
                0, 1e-4)
        << "the leaf turns in place";

    comp<dooropen>("door").isOpen = false;
    seconds(10);
    EXPECT_GT(sameness(t("leaf").localRotation(), closed), 0.99999f);
}

// The open offsets are world displacements: under a turned parent the leaves still slide along the
// world X axis, by the offsets, and come back to where they were.
TEST_F(movers_under_a_turned_parent, ASlidingDoorsLeavesMoveByTheirWorldOffsets) {
    addUnderParent(
        R"({"id": "frame", "name": "Frame", "transform": {"position": [0, 0, 1], "rotation": [0, 30, 0]},
                       "children": [
                         {"id": "left", "name": "Left", "transform": {"position": [-0.5, 1, 0]}},
                         {"id": "right", "name": "Right", "transform": {"position": [0.5, 1, 0]}}]})");
    add(R"({"id": "sliding", "name": "SlidingTrigger", "transform": {"position": [40, 1, 40]},
            "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]},
                           {"type": "slidingdoor", "leftDoor": "#left", "rightDoor": "#right",
                            "leftOpenOffset": [-2, 0, 0], "rightOpenOffset": [0, 0, 1.5]}]})");
    start();
    const Vector3 left = t("left").position(), right = t("right").position();
    comp<slidingdoor>("sliding").isOpen = true;
    seconds(10);
    EXPECT_NEAR(glm::distance(t("left").position(), left + Vector3(-2, 0, 0)), 0, 1e-3);
    EXPECT_NEAR(glm::distance(t("right").position(), right + Vector3(0, 0, 1.5f)), 0, 1e-3);
    EXPECT_EQ(t("left").parent(), &t("frame")) << "the leaves stay on their frame";
    comp<slidingdoor>("sliding").isOpen = false;
    seconds(10);
    EXPECT_NEAR(glm::distance(t("left").position(), left), 0, 1e-3);
    EXPECT_NEAR(glm::distance(t("right").position(), right), 0, 1e-3);
}

// A key and the spinning prop turn about their own axes: local = start x R(speed x time), whatever
// their parent's pose, and they do not wander.
TEST_F(movers_under_a_turned_parent, KeysAndSpinningPropsTurnAboutTheirOwnAxes) {
    addUnderParent(
        R"({"id": "keyobj", "name": "Key", "transform": {"position": [1, 0, 0], "rotation": [30, 0, 10]},
                       "components": [{"type": "key", "rotationSpeed": [0, 100, 0], "parent": "#keyobj"}]},
                      {"id": "fan", "name": "Fan", "transform": {"position": [-1, 0, 0], "rotation": [0, 0, 40]},
                       "components": [{"type": "rotate", "rotationSpeed": [0, 0, 90]}]})");
    start();
    struct Case {
        const char* id;
        Vector3 speed;
    };
    const Case cases[] = {{"keyobj", {0, 100, 0}}, {"fan", {0, 0, 90}}};
    std::map<std::string, Vector3> where;
    std::map<std::string, Quaternion> was;
    for (const Case& c : cases) {
        where[c.id] = t(c.id).position();
        was[c.id] = t(c.id).localRotation();
    }
    frames(45);  // 0.75 s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Quaternion self = glm::inverse(was[c.id]) * t(c.id).localRotation();  // was x R = now
        EXPECT_GT(std::abs(glm::dot(glm::axis(self), glm::normalize(c.speed))), 0.9999f)
            << "about its own axis";
        EXPECT_NEAR(glm::degrees(glm::angle(self)), glm::length(c.speed) * 0.75f, 0.05f);
        EXPECT_NEAR(glm::distance(t(c.id).position(), where[c.id]), 0, 1e-4) << "in place";
    }
}

// The prize wheel turns about the world X axis (its face looks along X in the house), not its own.
TEST_F(movers_under_a_turned_parent, ThePrizeWheelTurnsAboutTheWorldXAxis) {
    addUnderParent(R"({"id": "wheel", "name": "Wheel", "transform": {"rotation": [10, 20, 0]},
                       "components": [{"type": "spinwheel"}]})");
    start();
    spinwheel& w = comp<spinwheel>("wheel");
    w.SpinR();
    for (int i = 0; i < 3; ++i) {
        const Quaternion before = t("wheel").rotation();
        const float turnedBefore = w.totalRotation;
        frames(1);
        const Quaternion delta = t("wheel").rotation() * glm::inverse(before);
        const float angle = glm::degrees(glm::angle(delta));
        EXPECT_NEAR(angle, w.totalRotation - turnedBefore, 1e-2) << "frame " << i;
        EXPECT_GT(std::abs(glm::axis(delta).x), 0.9999f) << "frame " << i;
    }
}

// The shakes move their object within its parent's plane of x and y: its local z never changes, the
// sideways moves stay within the magnitude, and it comes back to its local rest position.
TEST_F(movers_under_a_turned_parent, ShakesMoveInTheirParentsSpaceAndComeBackToRest) {
    addUnderParent(R"({"id": "struck", "name": "Person", "transform": {"position": [0.5, 1, -2]},
                       "components": [{"type": "Mewo_shake"}]},
                      {"id": "camera", "name": "Camera", "transform": {"position": [0, 1.6, 0.2]},
                       "components": [{"type": "camerashake", "levelfail": "#camera"}]})");
    start();
    struct Case {
        const char* id;
        float magnitude, seconds;
        std::function<void()> shake;
    };
    const Case cases[] = {
        {"struck", 0.2f, 0.3f, [] { comp<Mewo_shake>("struck").Shake(0.3f, 0.2f); }},
        {"camera", 0.3f, 0.5f, [] { comp<camerashake>("camera").Startshakecamera(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Vector3 rest = t(c.id).localPosition();
        c.shake();
        float furthest = 0;
        for (int i = 0; i < static_cast<int>(c.seconds * 60) - 2; ++i) {
            frames(1);
            const Vector3 off = t(c.id).localPosition() - rest;
            EXPECT_NEAR(off.z, 0, 1e-5) << "frame " << i;
            EXPECT_LE(std::max(std::abs(off.x), std::abs(off.y)), c.magnitude + 1e-5) << "frame " << i;
            furthest = std::max(furthest, glm::length(off));
        }
        EXPECT_GT(furthest, 0.01f) << "it shook";
        seconds(0.2);
        EXPECT_NEAR(glm::distance(t(c.id).localPosition(), rest), 0, 1e-5) << "back at rest";
    }
}

}  // namespace
}  // namespace mewo::testing
