// Doors: the swinging door's easing, who opens it and who closes it, the sliding door that opens for
// the cat only, and doors authored without their leaves.
#include "../quests/house_fixture.h"
#include "props/dooropen.h"
#include "props/slidingdoor.h"

namespace mewo::testing {
namespace {

// Microseconds for one frame at about 60 per second. The expectations multiply this same rounded
// number by 1e-6, so the rounding cannot show up as an error in the easing.
constexpr std::int64_t kFrameUs = 16667;

// Folds angles above 180 to the negative side, so 350 reads as -10 while 180 stays 180. Expected
// angles can then be written as small signed numbers.
float yaw(const Quaternion& q) {
    float y = quatToEuler(q).y;
    return y > 180 ? y - 360 : y;
}

// The trigger spans x -1 to 1, y 0 to 2 and z 9 to 11. Varo and the visitor wait at z = -30, well
// outside it, and are kinematic without gravity, so they stay where a test puts them.
struct DoorTest : HouseTest {
    void SetUp() override {
        HouseTest::SetUp();
        // The leaf hangs in a frame turned 30 degrees, so its swing is about the frame's up axis.
        add(R"([
          {"id": "frame", "name": "DoorFrame", "transform": {"position": [0, 0, 10], "rotation": [0, 30, 0]},
           "children": [{"id": "leaf", "name": "Leaf", "transform": {"position": [0.5, 1, 0], "rotation": [0, 10, 0]},
                         "components": [{"type": "MeshRenderer"}]}]},
          {"id": "door", "name": "DoorTrigger", "transform": {"position": [0, 1, 10]},
           "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
                          {"type": "dooropen", "door": "#leaf"}]},
          {"id": "varo", "name": "Varo", "tag": "Enemy", "transform": {"position": [10, 1, -30]},
           "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                          {"type": "CapsuleCollider", "radius": 0.3, "height": 1}]},
          {"id": "visitor", "name": "Visitor", "transform": {"position": [-10, 1, -30]},
           "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                          {"type": "SphereCollider", "radius": 0.3}]}
        ])");
    }
    static dooropen& door() { return comp<dooropen>("door"); }
    // Read in the frame's space: the closed leaf gives 10, not the 40 it would have with the
    // frame's own 30 degrees added.
    static float leafYaw() { return yaw(obj("leaf").transform().localRotation()); }
};

using props_SwingingDoor = DoorTest;

TEST_F(props_SwingingDoor, OpenPoseIsTheSwingAboutUpAfterTheClosedPose) {
    // Written into the scene data before start(), because the open pose is expected to be worked
    // out already when start() returns: 10 closed plus 75 gives 85.
    component("door", "dooropen")["openAngle"] = 75;
    start();
    EXPECT_NEAR(yaw(door().closedRotation), 10, 1e-3);
    EXPECT_NEAR(yaw(door().openRotation), 85, 1e-3);
    // The dot product of two unit quaternions is 1 when they are the same, which compares the
    // whole rotation and not just its yaw. The swing stands on the left, so it is applied after
    // the closed pose.
    EXPECT_NEAR(
        glm::dot(door().openRotation, eulerToQuat(Vector3(0, 75, 0)) * eulerToQuat(Vector3(0, 10, 0))), 1,
        1e-5);
}

// Uses the default swing of 90 degrees, from 10 closed to 100 open, and the default speed of 2.
TEST_F(props_SwingingDoor, EachFrameCoversTheFrameTimesSpeedFractionOfTheRemainingAngle) {
    start();
    ASSERT_NEAR(leafYaw(), 10, 1e-3);
    door().isOpen = true;
    double expected = 10;
    // The fraction applies to what is left, so the steps shrink: 10 goes to about 13.0, then 15.9,
    // then 18.7. A constant turning speed would fail on the second pass.
    for (int i = 0; i < 3; ++i) {
        step(kFrameUs);
        expected += (100 - expected) * (kFrameUs * 1e-6 * 2);  // a thirtieth at 60 frames per second
        EXPECT_NEAR(leafYaw(), expected, 1e-3) << "frame " << i;
    }
    // At a thirtieth per frame, 300 frames leave roughly 81 * (29/30)^300, some 0.003 degrees:
    // inside the tolerance, yet not equal to the target.
    seconds(5);
    EXPECT_NEAR(leafYaw(), 100, 0.05) << "approaches the open pose";
    EXPECT_NE(obj("leaf").transform().localRotation(), door().openRotation) << "without a fixed end time";

    door().isOpen = false;
    step(kFrameUs);
    EXPECT_LT(leafYaw(), 100) << "a change of state reverses the easing from where the leaf is";
    // The fraction is 0.5 * 2 = 1, the whole remaining angle, which is why the next check can ask
    // for exact equality.
    step(500000);
    EXPECT_EQ(obj("leaf").transform().localRotation(), door().closedRotation)
        << "a frame of 0.5 s at speed 2 lands exactly on the target";
}

TEST_F(props_SwingingDoor, AuthoredOpenStartsOpeningAtOnce) {
    component("door", "dooropen")["isOpen"] = true;
    start();
    // One frame at 60 per second already turns the leaf about 3 degrees, so half a degree is
    // enough to tell a moving leaf from a resting one.
    EXPECT_GT(leafYaw(), 10.5);
}

struct Visitor {
    const char* tag;
    bool opens;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Visitor. Without
// it a failing case would print the struct as raw bytes.
void PrintTo(const Visitor& v, std::ostream* os) {
    *os << "tag " << v.tag;
}

class props_SwingingDoorTags : public DoorTest, public ::testing::WithParamInterface<Visitor> {};

TEST_P(props_SwingingDoorTags, OpensForTheCatPeopleVaroAndRadOnly) {
    // The tag is set before the scene starts, so the visitor carries it from the first frame.
    node("visitor")["tag"] = GetParam().tag;
    start();
    moveTo("visitor", Vector3(0, 1, 10));
    frames(3);
    EXPECT_EQ(door().isOpen, GetParam().opens);
    // For the other tags the door was never open, so a check after leaving would prove nothing.
    if (GetParam().opens) {
        away("visitor");
        frames(3);
        EXPECT_FALSE(door().isOpen) << "closes when it leaves";
    }
}

// The lower-case "player" shows that the match is case sensitive. The tag doubles as the test
// name, so a new case needs a distinct tag that is valid in one.
INSTANTIATE_TEST_SUITE_P(Cases, props_SwingingDoorTags,
                         ::testing::Values(Visitor{"Player", true}, Visitor{"Human", true},
                                           Visitor{"Enemy", true}, Visitor{"rad", true},
                                           Visitor{"PickObjects", false}, Visitor{"Untagged", false},
                                           Visitor{"player", false}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST_F(props_SwingingDoor, TheFirstToLeaveClosesItEvenWithVaroStillInside) {
    start();
    // Both stand within the 2 unit wide trigger, 0.3 to each side of its centre, so Varo is still
    // inside when the cat goes.
    moveTo("varo", Vector3(0.3f, 1, 10));
    moveTo("cat", Vector3(-0.3f, 1, 10));
    frames(3);
    ASSERT_TRUE(door().isOpen);
    away("cat");
    frames(3);
    EXPECT_FALSE(door().isOpen) << "the door does not count who is inside";
}

TEST_F(props_SwingingDoor, WithoutItsLeafItStopsAtStartAndEveryFrameWithAnError) {
    component("door", "dooropen")["door"] = nullptr;
    start();  // the frame of Start and one more
    // Start gives up once, but Update still runs in that same frame and in the next one, hence two
    // errors here and 2 + 3 = 5 after three more frames.
    EXPECT_EQ(errors("dooropen.Start: missing reference"), 1);
    EXPECT_EQ(errors("dooropen.Update: missing reference"), 2);
    frames(3);
    EXPECT_EQ(errors("dooropen.Update: missing reference"), 5);
}

// ---- sliding door ----------------------------------------------------------------------------

struct SlidingTest : DoorTest {
    // The trigger covers x 18.5 to 21.5 around two leaves that stand 1 apart. It lies far from the
    // swinging door's trigger, so the cat sets off one door at a time.
    void SetUp() override {
        DoorTest::SetUp();
        add(R"([
          {"id": "left", "name": "LeftLeaf", "transform": {"position": [19.5, 1, 0]}},
          {"id": "right", "name": "RightLeaf", "transform": {"position": [20.5, 1, 0]}},
          {"id": "sliding", "name": "SlidingTrigger", "transform": {"position": [20, 1, 0]},
           "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 2, 3]},
                          {"type": "slidingdoor", "leftDoor": "#left", "rightDoor": "#right"}]}
        ])");
    }
    static slidingdoor& sliding() { return comp<slidingdoor>("sliding"); }
    static Vector3 pos(const std::string& id) { return obj(id).transform().position(); }
};

using props_SlidingDoor = SlidingTest;

TEST_F(props_SlidingDoor, OpensForTheCatAndEasesEachLeafTowardItsOffset) {
    start();
    // Each leaf opens 2 units outward from its authored place: 19.5 - 2 = 17.5 and 20.5 + 2 =
    // 22.5.
    EXPECT_EQ(sliding().leftOpenPos, Vector3(17.5f, 1, 0));
    EXPECT_EQ(sliding().rightOpenPos, Vector3(22.5f, 1, 0));
    moveTo("cat", Vector3(20, 1, 0));
    frames(3);
    ASSERT_TRUE(sliding().isOpen);

    // The leaves may already have moved during the three frames above, so the single step below is
    // measured from here and not from the closed positions.
    const Vector3 left = pos("left");
    const Vector3 right = pos("right");
    step(kFrameUs);
    const float t = static_cast<float>(kFrameUs * 1e-6 * 2);
    EXPECT_NEAR(pos("left").x, left.x + (17.5f - left.x) * t, 1e-4);
    EXPECT_NEAR(pos("right").x, right.x + (22.5f - right.x) * t, 1e-4);
    // Again 0.5 * 2 = 1, so the leaves cover the full remaining distance and exact comparison is
    // valid.
    step(500000);
    EXPECT_EQ(pos("left"), sliding().leftOpenPos) << "a 0.5 s frame lands exactly on the open position";
    EXPECT_EQ(pos("right"), sliding().rightOpenPos);

    away("cat");
    frames(3);
    EXPECT_FALSE(sliding().isOpen);
    // Closing eases in the same way and never quite arrives: 2 * (29/30)^300 is under 0.0001, well
    // within the tolerance.
    seconds(5);
    EXPECT_NEAR(pos("left").x, 19.5f, 1e-3);
    EXPECT_NEAR(pos("right").x, 20.5f, 1e-3);
}

TEST_F(props_SlidingDoor, IgnoresVaroAndPeople) {
    node("visitor")["tag"] = "Human";
    start();
    // Both stand in the trigger together, half a unit to each side of its centre, so one check
    // covers the two of them.
    moveTo("varo", Vector3(20, 1, 0.5f));
    moveTo("visitor", Vector3(20, 1, -0.5f));
    frames(3);
    EXPECT_FALSE(sliding().isOpen);
}

TEST_F(props_SlidingDoor, AMissingLeafStopsAtStartWithAnErrorAndThenIdles) {
    component("sliding", "slidingdoor")["rightDoor"] = nullptr;
    start();
    EXPECT_EQ(errors("slidingdoor.Start: missing reference"), 1);
    moveTo("cat", Vector3(20, 1, 0));
    seconds(1);
    // Matching the bare component name also counts errors from its other methods, so a failure in
    // Update or in the trigger handler would raise this above 1.
    EXPECT_EQ(errors("slidingdoor"), 1) << "no error per frame";
    EXPECT_EQ(pos("left"), Vector3(19.5f, 1, 0)) << "the leaf that is there does not move";
}

}  // namespace
}  // namespace mewo::testing
