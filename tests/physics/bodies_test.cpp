/*
 * Builds rigid bodies and colliders from JSON, advances the world and compares the result with
 * values worked out by hand. Forces, transform writes and changes of a body's kind are made
 * between steps, and steps() then runs fixed steps of 0.02 s in which they take effect. Raycasts
 * show what the physics world itself holds, as opposed to what the objects' transforms say. The
 * test of drawn poses uses frames() instead, because it is about frames that fall between two
 * steps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
#include "world_fixture.h"

using namespace mewo::platform;
using namespace mewo::platform::testing;

namespace {

using physics = WorldFixture;

// Gravity and angular drag are off, so whatever motion appears comes from the test itself. The
// mass of 2 makes modes that divide by mass give other results than those that do not.
constexpr const char* kFloating = R"({"objects": [
    {"id": "b", "name": "B", "components": [
        {"type": "Rigidbody", "mass": 2, "useGravity": false, "angularDrag": 0}, {"type": "SphereCollider"}]}
]})";

TEST_F(physics, ForceModesChangeVelocityOverOneFixedStep) {
    struct Case {
        ForceMode mode;
        float force;
        float velocity;  // mass 2, one 0.02 s step
    };
    // Impulse divides by mass, 4 / 2 = 2, and VelocityChange applies 4 as it is. Force acts over
    // the step and divides by mass, 100 * 0.02 / 2 = 1, while Acceleration only acts over the
    // step, 100 * 0.02 = 2.
    const Case cases[] = {
        {ForceMode::Impulse, 4, 2},
        {ForceMode::VelocityChange, 4, 4},
        {ForceMode::Force, 100, 1},
        {ForceMode::Acceleration, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The body keeps its velocity from one step to the next, so every mode gets a new world
        // and starts from rest.
        Engine::reset();
        load(kFloating);
        Rigidbody& rb = *byId("b").GetComponent<Rigidbody>();
        rb.AddForce(Vector3(c.force, 0, 0), c.mode);
        EXPECT_EQ(rb.velocity(), Vector3(0)) << "nothing changes before the step";
        steps(1);
        EXPECT_NEAR(rb.velocity().x, c.velocity, 1e-4);
        // The position already moves with the new velocity in the same step: a velocity of 2 gives
        // 0.04 after one step.
        EXPECT_NEAR(byId("b").transform().position().x, c.velocity * 0.02f, 1e-4);
        steps(1);
        EXPECT_NEAR(rb.velocity().x, c.velocity, 1e-4) << "a force acts for one step only";
    }
}

TEST_F(physics, TorqueModesSpinTheBodyWithinItsLimit) {
    load(R"({"objects": [
        {"id": "light", "name": "Light", "components": [
            {"type": "Rigidbody", "mass": 1, "useGravity": false, "angularDrag": 0},
            {"type": "BoxCollider"}]},
        {"id": "heavy", "name": "Heavy", "transform": {"position": [5, 0, 0]}, "components": [
            {"type": "Rigidbody", "mass": 2, "useGravity": false, "angularDrag": 0}, {"type": "BoxCollider"}]}
    ]})");
    // Two boxes of the same size, one with twice the mass, lie far enough apart not to touch, so
    // any difference in spin comes from mass alone.
    Rigidbody& light = *byId("light").GetComponent<Rigidbody>();
    Rigidbody& heavy = *byId("heavy").GetComponent<Rigidbody>();
    light.AddTorque(Vector3(0, 3, 0), ForceMode::VelocityChange);
    // An acceleration of 100 over one 0.02 s step gives 2 rad/s whatever the mass, even for this
    // body of mass 2.
    heavy.AddTorque(Vector3(0, 100, 0), ForceMode::Acceleration);
    steps(10);
    EXPECT_NEAR(light.angularVelocity().y, 3, 1e-4);
    EXPECT_NEAR(heavy.angularVelocity().y, 2, 1e-4);
    // Ten steps are 0.2 s, so 3 rad/s turns the box by 0.6 rad, about 34.4 degrees.
    EXPECT_NEAR(byId("light").transform().eulerAngles().y, glm::degrees(3 * 0.2f), 0.05f) << "yaw turned";

    // The spin from the first half is cleared, otherwise it would be part of the ratio measured
    // below.
    light.setAngularVelocity(Vector3(0));
    heavy.setAngularVelocity(Vector3(0));
    light.AddTorque(Vector3(0, 0.05f, 0), ForceMode::Impulse);
    heavy.AddTorque(Vector3(0, 2.5f, 0), ForceMode::Force);  // 2.5 over 0.02 s: the same 0.05
    steps(1);
    // The ratio below means nothing if the bodies hardly turn, so real motion is required first.
    ASSERT_GT(light.angularVelocity().y, 0.01f);
    EXPECT_NEAR(light.angularVelocity().y / heavy.angularVelocity().y, 2, 1e-3)
        << "twice the mass, half the spin";

    // Far more than the body may take: the length of the angular velocity has to be cut to the
    // body's own limit, whichever axis it ends up about.
    light.AddTorque(Vector3(1000, 0, 0), ForceMode::Impulse);
    steps(1);
    EXPECT_NEAR(glm::length(light.angularVelocity()), light.maxAngularVelocity, 1e-3);
}

// Follows a carried object through its life: held by a parent as a kinematic body, released and
// thrown as a dynamic one, then held in place again.
TEST_F(physics, KinematicBodiesFollowTheirTransformAndSwitchToDynamic) {
    load(R"({"objects": [
        {"id": "paws", "name": "Paws", "transform": {"position": [0, 2, 0]},
         "children": [{"id": "cup", "name": "Cup", "components": [
             {"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}]},
        {"name": "Floor", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]}
    ]})");
    GameObject& cup = byId("cup");
    Rigidbody& rb = *cup.GetComponent<Rigidbody>();
    steps(10);
    EXPECT_NEAR(cup.transform().position().y, 2, 1e-5) << "no gravity for a kinematic body";
    // This impulse must be dropped, not saved up. The exact position check after the step would
    // show it otherwise.
    rb.AddForce(Vector3(0, 0, 100), ForceMode::Impulse);
    byId("paws").transform().setPosition(Vector3(3, 2.5f, 1));
    steps(1);
    // The cup sits at its parent's origin, so its world position equals the one just given to the
    // parent.
    EXPECT_EQ(cup.transform().position(), Vector3(3, 2.5f, 1)) << "moved with its parent, forces ignored";
    RaycastHit hit;
    // The ray asks the physics world rather than the transform, which proves that the collider
    // moved too. The cup's top is at 2.5 + 0.25 = 2.75.
    ASSERT_TRUE(Physics::Raycast(Vector3(3, 10, 1), Vector3(0, -1, 0), 20, Physics::AllLayers, hit));
    EXPECT_EQ(hit.gameObject.get(), &cup);
    EXPECT_NEAR(hit.point.y, 2.75f, 1e-4);

    // The release of a carried object: detach, dynamic, zero velocity, fling.
    cup.transform().SetParent(nullptr);
    rb.isKinematic = false;
    rb.setVelocity(Vector3(0));
    rb.AddForce(Vector3(2, 0, 0), ForceMode::Impulse);
    steps(1);
    // The JSON names no mass, so a velocity of 2 from an impulse of 2 also relies on a default
    // mass of 1.
    EXPECT_NEAR(rb.velocity().x, 2, 1e-4);
    EXPECT_LT(rb.velocity().y, 0) << "falling now";
    steps(100);
    // The floor's top is at 0 and the cup is 0.5 high, so its centre rests at 0.25. Two seconds
    // are plenty for a fall from 2.5.
    EXPECT_NEAR(cup.transform().position().y, 0.25f, 0.03f) << "landed on the floor";
    // It was released at x 3, so the throw must have carried it sideways while it fell.
    EXPECT_GT(cup.transform().position().x, 3.5f);

    // The switch comes before the write, so the new position is held by a kinematic body. A
    // dynamic one would drop from there during the 20 steps.
    rb.isKinematic = true;
    cup.transform().setPosition(Vector3(0, 4, 0));
    steps(20);
    EXPECT_EQ(cup.transform().position(), Vector3(0, 4, 0)) << "kinematic again: it stays put";
}

// A collider belongs to the nearest body above it, however the objects between were moved about.
TEST_F(physics, AColliderJoinsAndLeavesBodiesAsItsParentsAreReparented) {
    load(R"({"objects": [
        {"id": "tray", "name": "Tray", "transform": {"position": [0, 2, 0]},
         "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider", "size": [1, 0.1, 1]}]},
        {"id": "holder", "name": "Holder", "transform": {"position": [5, 2, 0]},
         "children": [{"id": "lid", "name": "Lid", "transform": {"position": [0, 0.5, 0]},
                       "components": [{"type": "BoxCollider", "size": [0.2, 0.2, 0.2]}]}]}
    ]})");
    Rigidbody* tray = byId("tray").GetComponent<Rigidbody>();
    // Casts a ray down from the given point and names the body that the collider it hits belongs
    // to. The other answers keep a miss, a wrong object and a collider without a body apart, so a
    // failure says which it was.
    auto lidBody = [](const Vector3& above) {
        RaycastHit hit;
        // From y 4 the ray ends at y 1, which takes in the lid's top at 2.6.
        if (!Physics::Raycast(above, Vector3(0, -1, 0), 3, Physics::AllLayers, hit))
            return std::string("nothing");
        if (hit.gameObject->name != "Lid" && hit.gameObject->name != "Tray")
            return std::string("something else");
        return std::string(hit.rigidbody.get() ? hit.rigidbody->gameObject().name : "no body");
    };
    steps(1);
    ASSERT_EQ(lidBody(Vector3(5, 4, 0)), "no body");

    // The holder (not the lid itself) goes onto the tray: the lid joins the tray's body.
    byId("holder").transform().SetParent(&byId("tray").transform());
    // The new parent was set two levels above the collider. The step gives the world the chance to
    // notice a change the lid itself took no part in.
    steps(1);
    EXPECT_EQ(lidBody(Vector3(5, 4, 0)), "Tray");
    // The holder now hangs below the tray, so moving the tray by 3 in z takes the lid to z 3, and
    // the next ray is cast there.
    byId("tray").transform().setPosition(Vector3(0, 2, 3));
    steps(1);
    EXPECT_EQ(lidBody(Vector3(5, 4, 3)), "Tray") << "and moves with it";
    // Taking in another collider must not replace the tray's body component, or pointers held
    // elsewhere would break.
    EXPECT_EQ(tray, byId("tray").GetComponent<Rigidbody>());

    // Off again, where it is: a collider of its own.
    byId("holder").transform().SetParent(nullptr);
    steps(1);
    EXPECT_EQ(lidBody(Vector3(5, 4, 3)), "no body");
    // The tray goes back to z 0. A lid still tied to its body would leave z 3 with it, and the ray
    // would find nothing there.
    byId("tray").transform().setPosition(Vector3(0, 2, 0));
    steps(1);
    EXPECT_EQ(lidBody(Vector3(5, 4, 3)), "no body") << "left behind when the tray moves";
}

TEST_F(physics, TransformWritesTeleportDynamicBodiesKeepingTheirVelocity) {
    load(kFloating);
    GameObject& b = byId("b");
    Rigidbody& rb = *b.GetComponent<Rigidbody>();
    rb.setVelocity(Vector3(1, 0, 0));
    steps(5);
    // Five steps of 0.02 s at speed 1 make 0.1.
    EXPECT_NEAR(b.transform().position().x, 0.1f, 1e-4);
    b.transform().setPosition(Vector3(10, 3, 0));
    steps(1);
    // The write sets x to 10 and the following step adds 0.02, so the body went on from the new
    // place with its old velocity.
    EXPECT_NEAR(b.transform().position().x, 10.02f, 1e-4);
    EXPECT_NEAR(b.transform().position().y, 3, 1e-5);
    EXPECT_NEAR(rb.velocity().x, 1, 1e-5);
}

TEST_F(physics, AnInstantiatedCopyHasItsBodyAtOnce) {
    load(R"({"templates": {"Crate": {"name": "Crate", "components": [
                {"type": "Rigidbody", "mass": 4, "useGravity": false}, {"type": "BoxCollider"}]}},
             "objects": []})");
    GameObject* tpl = Engine::get().findTemplate("Crate");
    ASSERT_NE(tpl, nullptr);
    GameObject& copy = Instantiate(*tpl, Vector3(0, 5, 0), Quaternion(1, 0, 0, 0));
    // No step has run since the copy was made, so this only works if its body exists as soon as
    // Instantiate returns.
    copy.GetComponent<Rigidbody>()->AddForce(Vector3(0, 0, 20), ForceMode::Impulse);
    steps(1);
    EXPECT_NEAR(copy.GetComponent<Rigidbody>()->velocity().z, 5, 1e-4) << "the copy kept its mass of 4";
    // The impulse of 20 on a mass of 4 gives 5, and one step at 5 covers 0.1. The ray below is
    // cast at that z.
    EXPECT_NEAR(copy.transform().position().z, 0.1f, 1e-4);
    EXPECT_TRUE(Physics::Raycast(Vector3(0, 10, 0.1f), Vector3(0, -1, 0)));
    EXPECT_TRUE(tpl->GetComponent<BoxCollider>() && !tpl->GetComponent<BoxCollider>()->inWorld())
        << "templates never join the world";
}

// Gravity stays on for both bodies. The first must neither fall nor turn under the torque, while
// the second may still slide along x.
TEST_F(physics, ConstraintsFreezeAxes) {
    load(R"({"objects": [
        {"id": "b", "name": "B", "components": [
            {"type": "Rigidbody", "constraints": 126}, {"type": "SphereCollider"}]},
        {"id": "c", "name": "C", "transform": {"position": [5, 0, 0]}, "components": [
            {"type": "Rigidbody", "constraints": 4}, {"type": "SphereCollider"}]}
    ]})");
    byId("b").GetComponent<Rigidbody>()->AddTorque(Vector3(0, 10, 0), ForceMode::VelocityChange);
    byId("c").GetComponent<Rigidbody>()->AddForce(Vector3(3, 0, 0), ForceMode::VelocityChange);
    steps(10);
    EXPECT_EQ(byId("b").transform().position(), Vector3(0));
    EXPECT_NEAR(byId("b").transform().eulerAngles().y, 0, 1e-4);
    EXPECT_NEAR(byId("c").transform().position().y, 0, 1e-5) << "y frozen: no fall";
    // Only the fall is held back: ten steps at speed 3 add 0.6 to the starting 5.
    EXPECT_NEAR(byId("c").transform().position().x, 5.6f, 1e-3);
}

TEST_F(physics, ABodyWakesWhenWhatHoldsItGoesAway) {
    // The book starts exactly on the shelf's top, half its height above y 0, so it has no drop to
    // recover from before it can sleep.
    load(R"({"objects": [
        {"id": "shelf", "name": "Shelf", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
        {"id": "book", "name": "Book", "transform": {"position": [0, 0.5, 0]},
         "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}
    ]})");
    steps(200);
    Rigidbody& rb = *byId("book").GetComponent<Rigidbody>();
    EXPECT_TRUE(rb.IsSleeping()) << "at rest long enough to sleep";
    // A sleeping body is not moved by the simulation, so hiding the shelf must also wake what
    // rested on it. Without that the book would stay hanging in the air.
    byId("shelf").SetActive(false);
    steps(30);
    EXPECT_LT(byId("book").transform().position().y, 0) << "it fell once the shelf was hidden";
}

// Components added from code get their fields after AddComponent returns, so the world must use
// the values as they stand later, not those at the moment of adding.
TEST_F(physics, CollidersAddedAtRunTimeTakeTheirFieldsAsWrittenAfterwards) {
    load(R"({"objects": []})");
    GameObject& late = CreateGameObject("Late");
    late.transform().setPosition(Vector3(0, 0, 5));
    auto& box = late.AddComponent<BoxCollider>();
    box.size = Vector3(1, 1, 4);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 10, Physics::AllLayers, hit));
    // The box is 4 deep around z 5, so its near face is at 3. No step ran between writing the size
    // and casting the ray.
    EXPECT_NEAR(hit.distance, 3, 1e-4);
    // The collider was there first and has to move over from standing alone to belonging to the
    // new body.
    auto& rb = late.AddComponent<Rigidbody>();
    rb.useGravity = false;
    rb.setVelocity(Vector3(0, 0, 1));
    steps(10);
    EXPECT_NEAR(late.transform().position().z, 5.2f, 1e-4) << "the box now moves as a body";
    // Only the body is destroyed. The object and its box stay, standing still where the body left
    // them.
    Destroy(rb);
    steps(2);
    EXPECT_NEAR(late.transform().position().z, 5.2f, 1e-4) << "static again once the body is gone";
    EXPECT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 10, Physics::AllLayers, hit));
    // The near face is now at 5.2 - 2 = 3.2, so the collider remained at the moved position and
    // did not jump back.
    EXPECT_NEAR(hit.distance, 3.2f, 1e-4);
}

// ---- drawing between the steps -------------------------------------------------------------------

TEST_F(physics, AFallingBodyIsDrawnBetweenItsLastTwoStepsAndMovesInEveryFrame) {
    load(R"({"objects": [
      {"id": "box", "name": "Box", "transform": {"position": [0, 10, 0]},
       "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}]},
      {"id": "wall", "name": "Wall", "transform": {"position": [5, 0, 0]}, "components": [{"type": "BoxCollider"}]}
    ]})");
    const Transform& box = byId("box").transform();
    Vector3 p;
    Quaternion q;
    EXPECT_FALSE(Physics::DrawnPose(byId("wall").transform(), p, q))
        << "nothing to draw between for a static";
    // At 60 Hz and at the pause panel's 0.1, a 50 Hz step does not come every frame; the drawn
    // height still falls in every one, and stays between the poses of the last two steps.
    for (float scale : {1.0f, 0.1f}) {
        SCOPED_TRACE(scale);
        Time::setTimeScale(scale);
        // A few frames run first, so that steps have been taken and there is something to blend
        // before measuring begins.
        frames(3);
        // The upper bound starts absurdly high because the pose before the current one is unknown
        // until the first step is seen inside the loop.
        float before = 0, stepBefore = 1e9f, stepNow = box.position().y;
        int stillFrames = 0;
        for (int f = 0; f < 120; ++f) {
            const float y = box.position().y;
            frames(1);
            // A changed transform height is how the test notices that a step ran in this frame. At
            // scale 0.1 a frame covers 1/600 s, so only about one frame in twelve has one.
            if (box.position().y != y) {
                stepBefore = y;
                stepNow = box.position().y;
            }
            ASSERT_TRUE(Physics::DrawnPose(box, p, q));
            // The box is falling, so the newer pose is the lower bound and the older one the
            // upper. The margins only absorb rounding.
            EXPECT_GE(p.y, stepNow - 1e-5f);
            EXPECT_LE(p.y, stepBefore + 1e-5f);
            // The first frame has no earlier drawn height to compare with, so counting starts at
            // the second.
            if (f > 0 && !(p.y < before)) ++stillFrames;
            before = p.y;
        }
        EXPECT_EQ(stillFrames, 0);
    }
    // Put somewhere by hand, it is drawn where it was put until the next step.
    Time::setTimeScale(1);
    // After a jump by hand there is no meaningful way between the old and the new place. Blending
    // would draw the box somewhere along the jump, so no drawn pose is offered.
    byId("box").transform().setPosition(Vector3(0, 20, 0));
    EXPECT_FALSE(Physics::DrawnPose(box, p, q));
}

}  // namespace

// A mesh collider is a hull on a dynamic body and the mesh itself on a kinematic one: switching the
// body rebuilds its shape, which a ray from inside tells apart (a hull has no inside to hit).
TEST_F(physics, AMeshCollidersShapeFollowsItsBodyBetweenKinematicAndDynamic) {
    // The pot is centred on (0, 5, 0), and the rays start at that same point, inside the mesh.
    load(R"({"objects": [
        {"id": "pot", "name": "Pot", "transform": {"position": [0, 5, 0], "scale": [2, 2, 2]},
         "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                        {"type": "MeshCollider", "mesh": "cylinder"}]}
    ]})");
    Rigidbody& rb = *byId("pot").GetComponent<Rigidbody>();
    auto hitFromInside = [] {
        RaycastHit hit;
        return Physics::Raycast(Vector3(0, 5, 0), Vector3(1, 0, 0), 5, Physics::AllLayers, hit);
    };
    steps(1);
    EXPECT_TRUE(hitFromInside()) << "kinematic: the mesh's faces, seen from inside";
    // The same collider component is kept throughout. Each switch is followed by one step before
    // the ray is cast again.
    rb.isKinematic = false;
    steps(1);
    EXPECT_FALSE(hitFromInside()) << "dynamic: a solid hull";
    rb.isKinematic = true;
    steps(1);
    EXPECT_TRUE(hitFromInside()) << "kinematic again";
}
