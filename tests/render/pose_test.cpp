// Procedural poses: which motion a state name means, which part an object name is, and how the
// parts move.
#include "platform/render/pose.h"

#include <gtest/gtest.h>

namespace mewo::platform::render {
namespace {

float pitchOf(const PartPose& p) {
    const Vector3 fwd = p.rotation * Vector3(0, 0, 1);
    return glm::degrees(std::atan2(-fwd.y, fwd.z));
}

TEST(Pose, StateNamesPickTheirMotion) {
    struct Case {
        const char* state;
        Motion motion;
    };
    for (const Case& c :
         {Case{"Idle", Motion::Idle}, Case{"Walking", Motion::Walk}, Case{"walk", Motion::Walk},
          Case{"Patrol", Motion::Walk}, Case{"Run", Motion::Run}, Case{"Chase", Motion::Run},
          Case{"Varo_Attack", Motion::Attack}, Case{"isAttack", Motion::Attack}, Case{"Swat", Motion::Attack},
          Case{"hurt", Motion::Hurt}, Case{"Damage", Motion::Hurt}, Case{"Peed", Motion::Hurt},
          Case{"PawSwipe", Motion::Swipe}, Case{"Sitting", Motion::Idle}, Case{"", Motion::Idle}})
        EXPECT_EQ(motionForState(c.state), c.motion) << c.state;
}

TEST(Pose, ObjectNamesPickTheirPart) {
    struct Case {
        const char* name;
        PartRole role;
    };
    for (const Case& c :
         {Case{"Head", PartRole::Head}, Case{"head_mesh", PartRole::Head}, Case{"LeftArm", PartRole::LeftArm},
          Case{"ArmL", PartRole::LeftArm}, Case{"Arm_L", PartRole::LeftArm},
          Case{"RightArm", PartRole::RightArm}, Case{"ArmR", PartRole::RightArm},
          Case{"arm_r", PartRole::RightArm}, Case{"HandRight", PartRole::RightArm},
          Case{"LegLeft", PartRole::LeftLeg}, Case{"Leg_R", PartRole::RightLeg}, Case{"Tail", PartRole::Tail},
          Case{"Body", PartRole::Other}, Case{"Vase", PartRole::Other}})
        EXPECT_EQ(roleForName(c.name), c.role) << c.name;
}

TEST(Pose, WalkingSwingsArmsAndLegsAgainstEachOtherAndBobsTheBody) {
    for (float t : {0.2f, 0.25f, 0.7f}) {
        const float left = pitchOf(poseFor(Motion::Walk, PartRole::LeftArm, t, 0));
        const float right = pitchOf(poseFor(Motion::Walk, PartRole::RightArm, t, 0));
        EXPECT_GT(std::abs(left), 5) << t;
        EXPECT_NEAR(left, -right, 1e-3f) << t;
        // The leg on a side swings against the arm on that side.
        EXPECT_LT(left * pitchOf(poseFor(Motion::Walk, PartRole::LeftLeg, t, 0)), 0) << t;
        EXPECT_GE(poseFor(Motion::Walk, PartRole::Root, t, 0).offset.y, 0) << t;
    }
    // Running swings further than walking.
    EXPECT_GT(std::abs(pitchOf(poseFor(Motion::Run, PartRole::LeftArm, 0.25f, 0))),
              std::abs(pitchOf(poseFor(Motion::Walk, PartRole::LeftArm, 0.25f, 0))));
    // A whole cycle later the pose repeats.
    EXPECT_NEAR(pitchOf(poseFor(Motion::Walk, PartRole::LeftArm, 1.25f, 0)),
                pitchOf(poseFor(Motion::Walk, PartRole::LeftArm, 0.25f, 0)), 1e-3f);
}

TEST(Pose, OneShotMotionsStartAndEndAtRest) {
    for (Motion m : {Motion::Swipe, Motion::Hurt}) {
        const PartPose end = poseFor(m, PartRole::Root, 1, 0);
        EXPECT_LT(glm::length(end.offset), 1e-3f);
        EXPECT_LT(std::abs(pitchOf(end)), 0.5f);
    }
    // The paw reaches forward in the middle of its swipe; the swat's arm strikes forward.
    EXPECT_GT(poseFor(Motion::Swipe, PartRole::Root, 0.5f, 0).offset.z, 0.2f);
    EXPECT_GT(std::abs(pitchOf(poseFor(Motion::Attack, PartRole::RightArm, 0.5f, 0))), 20);
    EXPECT_TRUE(poseFor(Motion::Swipe, PartRole::Root, 0, 0).identity() ||
                glm::length(poseFor(Motion::Swipe, PartRole::Root, 0, 0).offset) < 1e-3f);
    // Standing still leaves the arms alone.
    EXPECT_TRUE(poseFor(Motion::Idle, PartRole::LeftArm, 0.3f, 2).identity());
}

// The walking cycle follows the ground covered: faster walkers step faster, a standing one stops,
// climbing or a teleport adds no strides, and each walker keeps its own count.
TEST(Pose, StridesFollowTheGroundCovered) {
    StrideClock clock;
    int a = 0, b = 0;
    EXPECT_FLOAT_EQ(clock.cycle(&a, {0, 0, 0}, 1.3f, 0), 0);
    struct Step {
        Vector3 to;
        float cycles;  // after the step
    };
    double now = 0;
    for (const Step s : {Step{{0.65f, 0, 0}, 0.5f}, Step{{0.65f, 0, 0}, 0.5f}, Step{{0.65f, 0.5f, 0}, 0.5f},
                         Step{{0.65f, 0.5f, 0.65f}, 1.0f}, Step{{40, 0.5f, 0.65f}, 1.0f}}) {
        now += 1.0 / 60;
        EXPECT_NEAR(clock.cycle(&a, s.to, 1.3f, now), s.cycles, 1e-4)
            << s.to.x << " " << s.to.y << " " << s.to.z;
    }
    EXPECT_FLOAT_EQ(clock.cycle(&b, {5, 0, 5}, 1.3f, now), 0);
    EXPECT_NEAR(clock.cycle(&b, {5, 0, 5.8f}, 2.0f, now), 0.4f, 1e-4);
}

}  // namespace
}  // namespace mewo::platform::render
