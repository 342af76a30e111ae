// The first-person controller walking the fixture room: moving at walkSpeed, walls, steps, slopes,
// falling, jumping, crouching, looking, triggers, time scale and the app's calls.
#include <cmath>

#include "fps_fixture.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"

namespace mewo::testing {
namespace {

using fps = FpsTest;

TEST_F(fps, TheFixtureRampsRiseTowardForward) {
    load(cat(0, 0, 0));
    RaycastHit hit;
    // The ray drops from y = 5 at z = 5, which is 4 past the ramp's foot at z = 1, so the surface
    // should be at 4 × tan 15°, about 1.07. A ramp tilted the wrong way would fail here instead of
    // confusing the walking tests.
    ASSERT_TRUE(Physics::Raycast(Vector3(kGentleLane, 5, 5), Vector3(0, -1, 0), 10, Physics::AllLayers, hit));
    EXPECT_NEAR(hit.point.y, 4 * std::tan(glm::radians(15.0f)), 0.01);
    ASSERT_TRUE(Physics::Raycast(Vector3(kSteepLane, 5, 2), Vector3(0, -1, 0), 10, Physics::AllLayers, hit));
    EXPECT_NEAR(hit.point.y, std::tan(glm::radians(60.0f)), 0.01);
}

TEST_F(fps, WalksForwardAtWalkSpeedOnTheGround) {
    load(cat(0, 0, 0));
    // The frames before any input let the controller find the floor, so the grounded check does
    // not depend on the state at load.
    frames(2);
    EXPECT_TRUE(controller().isGrounded());
    hold(Action::MoveForward, 1);
    seconds(0.5);
    EXPECT_NEAR(controller().velocity().z, 3, 1e-3);
    EXPECT_NEAR(controller().velocity().x, 0, 1e-3);
    seconds(0.5);
    EXPECT_NEAR(feet().z, 3, 0.06) << "1 s at walkSpeed 3";
    EXPECT_NEAR(feet().y, 0, 0.02);
    seconds(0.5);
    EXPECT_NEAR(feet().z, 3, 0.06) << "stops when the key is let go";
    EXPECT_NEAR(glm::length(controller().velocity()), 0, 1e-4);

    controller().walkSpeed = 6;
    hold(Action::MoveRight, 0.5);
    // Half a second at 6 moves it 3 to the right, at z = 3. The box in the next lane begins at x =
    // 3 but ends at z = 2.5, so it is not in the way.
    seconds(0.5);
    EXPECT_NEAR(feet().x, 3, 0.06) << "strafes at the new walkSpeed";
    EXPECT_EQ(errors(), 0);
}

TEST_F(fps, StopsAtAWallAndSlidesAlongIt) {
    load(cat(kWallLane, 0, 3));
    frames(1);
    hold(Action::MoveForward, 1);
    // Unhindered, a second at 3 would carry the cat from z = 3 to 6, well past the wall face at
    // 4.9.
    seconds(1);
    const float stop = 4.9f - controller().radius;
    EXPECT_NEAR(feet().z, stop, 0.03) << "stopped by the wall";
    EXPECT_LE(feet().z, stop);

    // Walking into it at 45 degrees keeps the part of the move that runs along it.
    controller().setLook(45, 0);
    const float x0 = feet().x;
    hold(Action::MoveForward, 0.3);
    seconds(0.3);
    // The full move is 0.9, and its share along the wall is 0.9 × sin 45°, about 0.64. The wall
    // reaches x = 1, so the cat is still against it at the end.
    EXPECT_NEAR(feet().x - x0, 0.3 * 3 * std::sin(glm::radians(45.0f)), 0.08);
    EXPECT_LE(feet().z, stop + 1e-3);
    EXPECT_NEAR(feet().y, 0, 0.02);
}

TEST_F(fps, ClimbsWhatACatCanAndNotWhatItCannot) {
    struct Case {
        const char* what;
        float lane;
        double walk;       // seconds forward
        float minY, maxY;  // where the feet end up
        float maxZ;
    };
    // Distances follow from walkSpeed 3: one second ends at z = 3, in the middle of the step, and
    // 1.5 s would reach 4.5. On the gentle ramp that is 3.5 past its foot, and 3.5 × 0.26 asks for
    // a height of at least 0.91, a little under the exact tan 15° of about 0.268. The two refused
    // cases bound z, so the cat must stay in front of the obstacle as well as low.
    const Case cases[] = {
        {"the 0.1 step", kStepLane, 1.0, 0.09f, 0.11f, 10},
        {"the gentle ramp", kGentleLane, 1.5, (4.5f - 1.0f) * 0.26f, 10, 10},
        {"not the 0.5 box", kBoxLane, 1.5, -0.01f, 0.02f, 1.5f - 0.2f},
        {"not the steep ramp", kSteepLane, 1.5, -0.01f, 0.16f, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case loads a room with the same ids, so the engine is reset before the next one is
        // built.
        Engine::reset();
        load(cat(c.lane, 0, 0));
        frames(1);
        hold(Action::MoveForward, c.walk);
        seconds(c.walk);
        // Half a second without input lets the cat settle, so the checks see where it comes to
        // rest and not a moment on the way.
        frames(30);
        EXPECT_GE(feet().y, c.minY);
        EXPECT_LE(feet().y, c.maxY);
        EXPECT_LE(feet().z, c.maxZ);
        EXPECT_TRUE(controller().isGrounded());
    }
}

TEST_F(fps, ClimbsTheStepAtATenthOfTheSpeedToo) {
    load(cat(kStepLane, 0, 1.6f));
    frames(1);
    Time::setTimeScale(0.1f);
    // Five seconds at a tenth of the speed cover 1.5, from z = 1.6 to 3.1, which is on top of the
    // step. A frame moves the cat just 0.005, so a climb that needed a larger forward move per
    // frame would stall at the edge.
    hold(Action::MoveForward, 5);
    seconds(5);
    EXPECT_NEAR(feet().y, 0.1, 0.015) << "up the step however slowly it is approached";
    EXPECT_GT(feet().z, 2.5);
}

TEST_F(fps, WalksDownTheStepWithoutLeavingTheGround) {
    load(cat(kStepLane, 0.1f, 3));
    frames(5);
    ASSERT_NEAR(feet().y, 0.1, 0.015);
    // 0.6 s at 3 goes from z = 3 to 4.8, over the step's far edge at z = 4. The loop's 36 frames
    // cover exactly that time.
    hold(Action::MoveForward, 0.6);
    bool alwaysGrounded = true;
    for (int i = 0; i < 36; ++i) {
        frames(1);
        // Grounding is gathered frame by frame, because a short drop off the edge would be over
        // before a check at the end.
        alwaysGrounded = alwaysGrounded && controller().isGrounded();
    }
    EXPECT_NEAR(feet().y, 0, 0.015);
    EXPECT_TRUE(alwaysGrounded) << "snapped down the step";
}

TEST_F(fps, FallsWithGravityAndLands) {
    load(cat(0, 2, 0));
    frames(1);
    EXPECT_FALSE(controller().isGrounded());
    seconds(0.3);
    // Falling from rest: 2 - g t^2 / 2 after about 0.3 s.
    const double t = 0.3 + 1.0 / 60;
    // One frame plus 0.3 s have passed, hence the extra 1/60 in t. The engine moves in steps while
    // the formula is continuous, so the result is close but not equal.
    EXPECT_NEAR(feet().y, 2 - 0.5 * controller().gravity * t * t, 0.08);
    EXPECT_LT(controller().velocity().y, -3);
    seconds(0.5);
    EXPECT_TRUE(controller().isGrounded());
    EXPECT_NEAR(feet().y, 0, 0.02);
    EXPECT_NEAR(controller().velocity().y, 0, 1e-4);
}

TEST_F(fps, JumpsToJumpHeightOncePerPress) {
    load(cat(0, 0, 0));
    frames(2);
    hold(Action::Jump, 2);  // held: one jump, not a hop on every landing
    float top = 0;
    int takeOffs = 0;
    bool wasGrounded = true;
    // 120 frames are the full 2 s of the hold, so the key is still down at the landing, when a
    // repeated jump would show up as a second take-off.
    for (int i = 0; i < 120; ++i) {
        frames(1);
        top = std::max(top, feet().y);
        // A take-off is a change from grounded to airborne between two frames, so the frames spent
        // in the air count once.
        if (wasGrounded && !controller().isGrounded()) ++takeOffs;
        wasGrounded = controller().isGrounded();
    }
    EXPECT_NEAR(top, controller().jumpHeight, 0.03);
    EXPECT_EQ(takeOffs, 1);
    EXPECT_TRUE(controller().isGrounded());
    EXPECT_NEAR(feet().y, 0, 0.02);

    // These frames pass with the key up, so the controller sees a release before the new press.
    frames(2);
    hold(Action::Jump, 0.05);
    frames(10);
    EXPECT_GT(feet().y, 0.2) << "a new press jumps again";
}

TEST_F(fps, CrouchLowersCapsuleAndHeadSlowsAndStandsOnlyWhereThereIsRoom) {
    load(cat(kCeilingLane, 0, 0));
    frames(1);
    auto* capsule = object("cat").GetComponent<CapsuleCollider>();
    // The scene text gives the capsule no size. A centre at half the height puts its bottom at the
    // feet, which a change of height has to preserve.
    EXPECT_FLOAT_EQ(capsule->height, 0.5f);
    EXPECT_FLOAT_EQ(capsule->center.y, 0.25f);

    // Standing, the ceiling at 0.4 stops it.
    hold(Action::MoveForward, 1);
    seconds(1);
    EXPECT_LT(feet().z, 2 - 0.1f) << "not under the ceiling";

    // The hold is much longer than the crouched part needs. It is ended further down by replacing
    // the InputActions service, so the moment of release is under the test's control.
    hold(Action::Crouch, 10);
    seconds(0.3);
    EXPECT_TRUE(controller().isCrouching());
    EXPECT_FLOAT_EQ(capsule->height, controller().crouchHeight);
    // The head drops by as much as the capsule shrinks: 0.35 - 0.2 = 0.15.
    EXPECT_NEAR(head().localPosition().y, 0.35f - (0.5f - 0.3f), 1e-4);

    // Crouched it goes at half speed, and fits under.
    const float z0 = feet().z;
    hold(Action::MoveForward, 1);
    // At half speed one second covers 1.5, which leaves the cat between z = 2 and z = 4, beneath
    // the ceiling, for the release that follows.
    seconds(1);
    EXPECT_NEAR(feet().z - z0, 3 * 0.5f, 0.06);
    EXPECT_NEAR(feet().y, 0, 0.02);

    // Let go under the ceiling: it stays down.
    Engine::get().service<InputActions>() = InputActions();
    seconds(0.5);
    EXPECT_TRUE(controller().isCrouching());
    EXPECT_NEAR(feet().y, 0, 0.02);

    // Out from under it, up again.
    hold(Action::MoveForward, 1);
    // The cat is still crouched and slow until it clears the ceiling's end at z = 4, then it
    // stands and goes on at full speed. The half second after the key is released leaves it time
    // to settle.
    seconds(1.5);
    EXPECT_GT(feet().z, 4.3);
    EXPECT_FALSE(controller().isCrouching());
    EXPECT_FLOAT_EQ(capsule->height, 0.5f);
    EXPECT_NEAR(head().localPosition().y, 0.35f, 1e-4);
}

TEST_F(fps, LookInputTurnsBodyAndHeadWithPitchClamped) {
    load(cat(0, 0, 0));
    frames(1);
    hold(Action::LookRight, 1);
    seconds(1);
    EXPECT_NEAR(controller().yaw(), 90, 2);
    const Vector3 f = object("cat").transform().forward();
    EXPECT_NEAR(f.x, 1, 1e-3) << "the body takes the yaw";
    EXPECT_NEAR(head().localEulerAngles().y, 0, 1e-3) << "the head only pitches";

    hold(Action::LookDown, 2);
    // The same input turned 90 degrees in one second, so two would pass 85 without the clamp.
    // Going up, 4 s are ample for the 170 degrees between the two limits.
    seconds(2);
    EXPECT_FLOAT_EQ(controller().pitch(), 85);
    EXPECT_NEAR(head().forward().y, -std::sin(glm::radians(85.0f)), 1e-3) << "positive pitch looks down";
    EXPECT_NEAR(object("cat").transform().forward().y, 0, 1e-5) << "the body stays level";
    hold(Action::LookUp, 4);
    seconds(4);
    EXPECT_FLOAT_EQ(controller().pitch(), -85);

    // Mouse and sticks arrive as degrees this frame, scaled by the sensitivity.
    controller().lookSensitivity = 2;
    const float yaw0 = controller().yaw();
    Engine::get().service<InputActions>().lookDelta = Vector2(10, 0);
    frames(1);
    // 10 degrees times a sensitivity of 2 is 20, and a positive x turns to the right.
    EXPECT_NEAR(controller().yaw(), yaw0 + 20, 1e-3);

    // Forward follows the view.
    const Vector3 p0 = feet();
    hold(Action::MoveForward, 0.5);
    seconds(0.5);
    const Vector3 moved = feet() - p0;
    // The view is still pitched to -85 here, so covering the full 3 × 0.5 = 1.5 shows that pitch
    // takes nothing from the walking speed.
    EXPECT_NEAR(glm::length(moved), 1.5, 0.06);
    // atan2 answers from -180 to 180 while yaw runs from 0 to 360, so a yaw above 180 has 360
    // taken off before they are compared.
    EXPECT_NEAR(glm::degrees(std::atan2(moved.x, moved.z)),
                controller().yaw() - (controller().yaw() > 180 ? 360 : 0), 0.5);
}

TEST_F(fps, WalkingThroughATriggerFiresEnterAndExit) {
    load(cat(0, 0, -1));
    frames(2);
    auto& probe = *object("zone").GetComponent<TriggerProbe>();
    EXPECT_TRUE(probe.events.empty());
    // The zone spans z = -3.5 to -2.5. Walking back from -1 for 1.5 s ends near -5.5, so the cat
    // passes right through it.
    hold(Action::MoveBack, 1.5);
    bool inside = false;
    for (int i = 0; i < 90 && !inside; ++i) {
        frames(1);
        inside = !probe.events.empty();
    }
    ASSERT_EQ(probe.events, std::vector<std::string>{"enter:Player"});
    // The enter event has to come before the capsule has left by the far side, not after it has
    // gone by.
    EXPECT_GT(feet().z, -3.5 - controller().radius) << "entered while it overlaps";
    seconds(1.5);
    EXPECT_LT(feet().z, -3.5 - controller().radius);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"enter:Player", "exit:Player"}));
}

TEST_F(fps, TimeScaleSlowsWalkingButNotLooking) {
    load(cat(0, 0, 0));
    frames(1);
    Time::setTimeScale(0.1f);
    hold(Action::MoveForward, 1);
    seconds(1);
    // 3 × 0.1 for one second is 0.3, while the turn below still makes its 90 degrees in one
    // unscaled second.
    EXPECT_NEAR(feet().z, 0.3, 0.01);
    hold(Action::LookRight, 1);
    seconds(1);
    EXPECT_NEAR(controller().yaw(), 90, 2);

    Time::setTimeScale(0);
    const Vector3 p = feet();
    hold(Action::MoveForward, 1);
    seconds(1);
    // Exact equality is intended: at scale zero not even a tiny correction may move the cat.
    EXPECT_EQ(feet(), p) << "stopped time stops the cat";
}

TEST_F(fps, TeleportSetLookAndLookAtSetTheControllersOwnView) {
    load(cat(0, 0, 0));
    frames(1);
    controller().teleport(Vector3(-2, 0, -1));
    controller().setLook(90, 30);
    frames(3);
    // The position is compared exactly, so three frames on the floor must not shift a cat that was
    // put right on it.
    EXPECT_EQ(feet(), Vector3(-2, 0, -1));
    EXPECT_TRUE(controller().isGrounded());
    EXPECT_FLOAT_EQ(controller().yaw(), 90);
    EXPECT_FLOAT_EQ(controller().pitch(), 30);
    EXPECT_NEAR(object("cat").transform().forward().x, 1, 1e-4) << "the next frame keeps it";
    controller().setLook(-90, 120);
    // Yaw wraps, so -90 reads as 270, whereas pitch is clamped, so 120 becomes 85.
    EXPECT_FLOAT_EQ(controller().yaw(), 270);
    EXPECT_FLOAT_EQ(controller().pitch(), 85);

    // From the head (0.35 up), straight ahead, to the side, and down at 45 degrees.
    struct Case {
        Vector3 point;
        float yaw, pitch;
    };
    // The feet are still at (-2, 0, -1), so the head is at (-2, 0.35, -1) and each point lies 5
    // away along the axes used. The third is 5 ahead and 5 down, giving pitch 45; the last is 5 to
    // the left and 5 up, giving yaw 270 and pitch -45.
    const Case cases[] = {{{-2, 0.35f, 4}, 0, 0},
                          {{3, 0.35f, -1}, 90, 0},
                          {{-2, -4.65f, 4}, 0, 45},
                          {{-7, 5.35f, -1}, 270, -45}};
    for (const Case& c : cases) {
        controller().lookAt(c.point);
        EXPECT_NEAR(controller().yaw(), c.yaw, 1e-3);
        EXPECT_NEAR(controller().pitch(), c.pitch, 1e-3);
        const Vector3 toward = glm::normalize(c.point - head().position());
        EXPECT_NEAR(glm::dot(head().forward(), toward), 1, 1e-5);
    }

    // Teleporting into the air: it falls from there.
    controller().teleport(Vector3(0, 1, 0));
    // No frame has run since the teleport, so the call itself must update the grounded state.
    EXPECT_FALSE(controller().isGrounded());
    seconds(1);
    EXPECT_NEAR(feet().y, 0, 0.02);
}

TEST_F(fps, ACatPutPartlyInsideSomethingIsPushedOutButNotThroughAWall) {
    load(cat(kBoxLane, 0, 1.4f));  // 0.1 into the box's face at z = 1.5
    frames(3);
    EXPECT_NEAR(feet().z, 1.5f - controller().radius, 0.02f);
    EXPECT_NEAR(feet().y, 0, 0.02f);

    // Pinned between the box and a wall right behind it: out of the box only as far as the wall.
    Engine::reset();
    load(cat(kBoxLane, 0, 1.4f) + R"(,
      {"name": "Behind", "transform": {"position": [4, 0.5, 1.1]}, "components": [{"type": "BoxCollider", "size": [2, 1, 0.2]}]})");
    frames(3);
    // The wall's front face is at 1.1 + 0.1 = 1.2, and the box begins at 1.5. The bound is on the
    // cat's centre: being pushed out of the box may not carry it across that face.
    EXPECT_GE(feet().z, 1.2f - 0.005f) << "not pushed through the wall behind";
}

TEST_F(fps, OtherCodeTurningTheBodyIsKept) {
    load(cat(0, 0, 0));
    frames(1);
    object("cat").transform().setEulerAngles(Vector3(0, 45, 0));
    head().setLocalEulerAngles(Vector3(20, 0, 0));
    // The controller has to take up a rotation set from outside, yaw from the body and pitch from
    // the head, instead of writing its old view back over it.
    frames(2);
    EXPECT_NEAR(controller().yaw(), 45, 1e-3);
    EXPECT_NEAR(controller().pitch(), 20, 1e-3);
    EXPECT_NEAR(object("cat").transform().eulerAngles().y, 45, 1e-3);
}

TEST_F(fps, FootstepsEveryFootstepDistanceOnTheGroundOnly) {
    load(cat(0, 0, 0, "FirstPersonController", R"(, "footstepDistance": 0.5)"));
    frames(1);
    auto& steps = *object("steps").GetComponent<AudioSource>();
    seconds(1);
    EXPECT_EQ(steps.playCount(), 0) << "standing still";
    hold(Action::MoveForward, 1);
    seconds(1);
    const float walked = feet().z;
    ASSERT_GT(walked, 2.9f);
    // The expected count comes from the distance really walked. The end is close to 3, where a
    // hair less gives 5 steps and not 6, so a fixed number would be fragile.
    EXPECT_EQ(steps.playCount(), static_cast<int>(walked / 0.5f)) << walked << " m walked";

    // In the air, none.
    const int before = steps.playCount();
    controller().teleport(Vector3(-2, 3, 0));
    hold(Action::MoveForward, 0.4);
    // 0.4 s at 3 covers 1.2, more than two footstep distances, so a controller that also counted
    // distance in the air would have played a sound.
    seconds(0.4);
    EXPECT_FALSE(controller().isGrounded());
    EXPECT_EQ(steps.playCount(), before);
}

TEST_F(fps, SweepsIgnoreTheCatsOwnLayerTriggersAndIgnoredLayers) {
    // A solid on the cat's own layer, a trigger and a solid on a layer set not to meet the cat's
    // do not stop it; a solid on another layer does.
    const std::string things = cat(0, 0, 0) + R"(,
      {"name": "OwnLayer", "layer": 8, "transform": {"position": [0, 0.5, 1]},
       "components": [{"type": "BoxCollider", "size": [1, 1, 0.2]}]},
      {"name": "Glass", "transform": {"position": [0, 0.5, 1.5]},
       "components": [{"type": "BoxCollider", "size": [1, 1, 0.2], "isTrigger": true}]},
      {"name": "Ignored", "layer": 9, "transform": {"position": [0, 0.5, 2]},
       "components": [{"type": "BoxCollider", "size": [1, 1, 0.2]}]},
      {"name": "Solid", "layer": 6, "transform": {"position": [0, 0.5, 3]},
       "components": [{"type": "BoxCollider", "size": [1, 1, 0.2]}]})";
    Engine::get().loadSceneFromText(room(things), "fps_room.json");
    Physics::IgnoreLayerCollision(8, 9);
    frames(1);
    hold(Action::MoveForward, 1.5);
    // 1.5 s would take the cat to z = 4.5, through the first three objects and into the last,
    // whose face is at 2.9.
    seconds(1.5);
    EXPECT_NEAR(feet().z, 2.9f - controller().radius, 0.03);
    // A failed EXPECT does not end the test, so this is reached either way and the layer pair is
    // set back.
    Physics::IgnoreLayerCollision(8, 9, false);
}

}  // namespace
}  // namespace mewo::testing
