/*
 * Checks raycasts, sweeps and overlap queries against small scenes whose distances can be worked
 * out by hand. A test loads a scene, asks, then often changes a transform, a collider or an object
 * and asks again without a step between, so the queries have to reflect the change at once. A
 * query returns whether it hit and fills a RaycastHit, which the tests read only after a success.
 * Masks, triggers and an ignored object decide what a query may see.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/physics/physics.h"
#include "world_fixture.h"

using namespace mewo::platform;
using namespace mewo::platform::testing;

namespace {

using physics = WorldFixture;

// Along +z from (0, 1, -10): a trigger, a box on layer 3, a body whose sphere sits on a child on
// layer 4, a box on "Ignore Raycast" (2), a plain box.
constexpr const char* kRow = R"({"objects": [
    {"id": "zone", "name": "Zone", "transform": {"position": [0, 1, -5]},
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 1]}]},
    {"id": "near", "name": "Near", "layer": 3, "transform": {"position": [0, 1, 0]},
     "components": [{"type": "BoxCollider"}]},
    {"id": "body", "name": "Body", "transform": {"position": [0, 1, 5]},
     "components": [{"type": "Rigidbody", "useGravity": false}],
     "children": [{"id": "shape", "name": "Shape", "layer": 4, "components": [{"type": "SphereCollider"}]}]},
    {"id": "behind", "name": "Behind", "layer": 2, "transform": {"position": [0, 1, 8]},
     "components": [{"type": "BoxCollider"}]},
    {"id": "far", "name": "Far", "transform": {"position": [0, 1, 12]}, "components": [{"type": "BoxCollider"}]}
]})";

// One row of the table: mask and maxDistance go in, the rest is expected. An empty hitObject means
// a miss, and the fields after it are then not looked at.
struct RayCase {
    const char* label;
    int mask;
    float maxDistance;
    std::optional<std::string> hitObject;  // the hit's gameObject
    // Differs from hitObject when the collider sits on a child of a body: the hit names Body as
    // its object but Shape as the collider's.
    std::string colliderObject;
    float distance;
    bool hasBody;
};

TEST_F(physics, RaycastTakesTheNearestHitUnderTheMaskSkippingTriggers) {
    load(kRow);
    const Vector3 origin(0, 1, -10), dir(0, 0, 1);
    const int all = Physics::AllLayers;
    // Distances run from z -10 to the near face: Near's is at -0.5, giving 9.5, and the sphere's
    // at 4.5, giving 14.5. The trigger's face would be at 4.5 from the origin, so any row that
    // failed to skip it would show.
    const RayCase cases[] = {
        {"everything: the trigger is skipped", all, Physics::Infinity, "Near", "Near", 9.5f, false},
        {"short of the first box", all, 9.0f, std::nullopt, "", 0, false},
        {"layer 3 masked: the body's object is hit", all & ~(1 << 3), Physics::Infinity, "Body", "Shape",
         14.5f, true},
        {"layers 3 and 4 masked", all & ~((1 << 3) | (1 << 4)), Physics::Infinity, "Behind", "Behind", 17.5f,
         false},
        {"default layers skip Ignore Raycast", Physics::DefaultRaycastLayers & ~((1 << 3) | (1 << 4)),
         Physics::Infinity, "Far", "Far", 21.5f, false},
        {"empty mask", 0, Physics::Infinity, std::nullopt, "", 0, false},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.label);
        RaycastHit hit;
        const bool got = Physics::Raycast(origin, dir, c.maxDistance, c.mask, hit);
        // The overload without a hit must give the same answer for the same arguments.
        EXPECT_EQ(got, Physics::Raycast(origin, dir, c.maxDistance, c.mask));
        // Stops the test on a mismatch, so the lines below never read an unfilled hit or an empty
        // hitObject.
        ASSERT_EQ(got, c.hitObject.has_value());
        if (!got) continue;
        EXPECT_EQ(hit.gameObject->name, *c.hitObject);
        EXPECT_EQ(hit.collider->gameObject().name, c.colliderObject);
        EXPECT_EQ(static_cast<bool>(hit.rigidbody), c.hasBody);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3);
        EXPECT_NEAR(hit.point.z, origin.z + c.distance, 1e-3);
        // The surfaces are all struck head on, the sphere at its pole included, so the normal
        // points straight back along the ray.
        EXPECT_NEAR(hit.normal.z, -1, 1e-4);
    }
    // A zero vector cannot be normalised, so the query has to report a miss.
    EXPECT_FALSE(Physics::Raycast(origin, Vector3(0), Physics::Infinity, all)) << "no direction, no ray";
}

// Queries between steps find a body where the last step left it: here a light box struck by a
// heavy one, sent off in the very step that saw it at rest.
TEST_F(physics, QueriesBetweenStepsFindAStruckBodyWhereTheStepLeftIt) {
    load(R"({"objects": [
        {"id": "ram", "name": "Ram", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "Rigidbody", "mass": 10, "useGravity": false},
                        {"type": "BoxCollider", "size": [0.1, 0.1, 0.1]}]},
        {"id": "box", "name": "Box", "transform": {"position": [1.2, 1, 0]},
         "components": [{"type": "Rigidbody", "mass": 0.1, "useGravity": false},
                        {"type": "BoxCollider", "size": [0.1, 0.1, 0.1]}]}
    ]})");
    // The facing sides are 1.1 apart, so the ram reaches the box within the first few steps. With
    // a hundred times the mass, it sends the box off fast.
    byId("ram").GetComponent<Rigidbody>()->setVelocity(Vector3(40, 0, 0));
    bool struck = false;
    for (int i = 0; i < 12; ++i) {
        steps(1);
        // Casts straight down through where the transform says each object is. The boxes are 0.1
        // wide, so a query lagging the transform by more than 0.05 along x would miss.
        for (const char* id : {"ram", "box"}) {
            const Vector3 at = byId(id).transform().position();
            RaycastHit hit;
            EXPECT_TRUE(
                Physics::Raycast(at + Vector3(0, 1, 0), Vector3(0, -1, 0), 2, Physics::AllLayers, hit) &&
                hit.gameObject.get() == &byId(id))
                << id << " not found at x " << at.x << " after step " << i;
        }
        // Remembers the strike across the loop. Without it the test would pass even if the two
        // never met and nothing was sent off.
        struck = struck || byId("box").GetComponent<Rigidbody>()->velocity().x > 10;
    }
    EXPECT_TRUE(struck) << "the box was sent off";
}

TEST_F(physics, ShortRaysStartingJustOffASurfaceStillHitIt) {
    // A falling particle's last step often starts a hair above the floor.
    load(R"({"objects": [
        {"name": "Floor", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Ball", "transform": {"position": [5, 1, 0]},
         "components": [{"type": "SphereCollider", "radius": 1}]}
    ]})");
    const float gaps[] = {0.0005f, 0.002f, 0.01f, 0.03f, 0.05f};
    for (float gap : gaps) {
        SCOPED_TRACE(gap);
        // The slanted ray is normalised so that 0.2 is its true length. It then drops about 0.11,
        // still more than the largest gap of 0.05.
        for (const Vector3& dir : {Vector3(0, -1, 0), glm::normalize(Vector3(0.7f, -0.5f, 0.3f))}) {
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(Vector3(-3, gap, 2), dir, 0.2f, Physics::AllLayers, hit));
            EXPECT_NEAR(hit.point.y, 0, 1e-3) << "to the cast's precision of about a millimetre";
        }
        RaycastHit hit;
        // The ball's centre is at 1 and its radius is 1, so its top is at 2. This repeats the
        // check on a curved surface.
        ASSERT_TRUE(
            Physics::Raycast(Vector3(5, 2 + gap, 0), Vector3(0, -1, 0), 0.2f, Physics::AllLayers, hit));
        EXPECT_NEAR(hit.point.y, 2, 1e-3);
    }
}

TEST_F(physics, TheGamesLayersByNameAndTheGunMask) {
    // Has to come before the scene below, which gives its layers by name and needs the game's
    // table to resolve them.
    Layers::load(std::filesystem::path(MEWO_SOURCE_DIR) / "assets" / "layers.json");
    const std::pair<const char*, int> fixed[] = {
        {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4},
        {"UI", 5},      {"GunTarget", 7}};
    for (auto [name, index] : fixed) EXPECT_EQ(Layers::NameToLayer(name), index) << name;
    // Only the existence of these names matters here; their numbers are not pinned as those above
    // are.
    for (const char* name : {"PickObjects", "abcc", "Player", "Enemy"})
        EXPECT_GE(Layers::NameToLayer(name), 0) << name;
    EXPECT_EQ(Layers::GetMask({"GunTarget"}), 128) << "gun mode aims at layer 7 alone";

    load(R"({"objects": [
        {"name": "Target", "layer": "GunTarget", "transform": {"position": [0, 0, 5]},
         "components": [{"type": "BoxCollider"}]},
        {"name": "Crate", "layer": "PickObjects", "transform": {"position": [0, 0, 3]},
         "components": [{"type": "BoxCollider"}]}
    ]})");
    RaycastHit hit;
    // The crate's face at 2.5 is nearer than the target's at 4.5, but the mask 128 is bit 7 alone
    // and leaves the crate out.
    ASSERT_TRUE(Physics::Raycast(Vector3(0), Vector3(0, 0, 1), 10, 128, hit));
    EXPECT_EQ(hit.gameObject->name, "Target") << "past the crate on another layer";
}

TEST_F(physics, ColliderThatIsDisabledHiddenOrDestroyedIsNoLongerHit) {
    load(kRow);
    GameObject& near = byId("near");
    // Looks along the whole row with every layer allowed and names the first collider's object.
    // Taking out the nearest each time exposes the next: Near, Shape, Behind, Far, nothing.
    auto hitName = [] {
        RaycastHit hit;
        if (!Physics::Raycast(Vector3(0, 1, -10), Vector3(0, 0, 1), Physics::Infinity, Physics::AllLayers,
                              hit))
            return std::string("nothing");
        return hit.collider->gameObject().name;
    };
    EXPECT_EQ(hitName(), "Near");
    near.GetComponent<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(hitName(), "Shape") << "a disabled collider is gone at once";
    near.GetComponent<BoxCollider>()->setEnabled(true);
    EXPECT_EQ(hitName(), "Near");
    near.SetActive(false);
    EXPECT_EQ(hitName(), "Shape") << "so is a hidden one";
    near.SetActive(true);
    steps(1);
    EXPECT_EQ(hitName(), "Near");
    // Takes Shape out of the way first, so that a skipped Near shows up as Behind.
    byId("shape").SetActive(false);
    // Near is still in place until the next step tears it down, so the query itself must pass over
    // it. The same look after the step must agree.
    Destroy(near);
    EXPECT_EQ(hitName(), "Behind") << "a collider being destroyed is skipped before the teardown";
    steps(1);
    EXPECT_EQ(hitName(), "Behind");
    // Each on its own, with nothing else shown or hidden since the last look.
    Destroy(*byId("behind").GetComponent<BoxCollider>());
    EXPECT_EQ(hitName(), "Far") << "a collider component being destroyed";
    steps(1);
    // Far goes by its whole object, where Behind lost only its collider component; either way the
    // collider must drop out before the next step.
    Destroy(byId("far"));
    EXPECT_EQ(hitName(), "nothing") << "an object being destroyed";
}

TEST_F(physics, StaticCollidersFollowTransformWritesScaleAndParents) {
    load(R"({"objects": [
        {"id": "box", "name": "Box", "transform": {"position": [0, 0, 0]},
         "components": [{"type": "BoxCollider", "center": [0, 0, 0.5]}]},
        {"id": "wheel", "name": "Wheel", "transform": {"position": [10, 0, 0]},
         "children": [{"name": "Sector", "transform": {"position": [0, 0, 2]},
                       "components": [{"type": "BoxCollider"}]}]}
    ]})");
    // A miss gives -1, which no expected distance comes near, so it fails the comparison instead
    // of passing for a hit.
    auto distanceAlong = [](const Vector3& origin) {
        RaycastHit hit;
        return Physics::Raycast(origin, Vector3(0, 0, 1), 100, Physics::AllLayers, hit) ? hit.distance
                                                                                        : -1.0f;
    };
    const Vector3 boxRay(0, 0, -10), wheelRay(10, 0, -10);
    EXPECT_NEAR(distanceAlong(boxRay), 10.0f, 1e-3) << "the centre offsets the box";
    GameObject& box = byId("box");
    box.transform().setPosition(Vector3(0, 0, 3));
    EXPECT_NEAR(distanceAlong(boxRay), 13.0f, 1e-3);
    box.transform().setLocalScale(Vector3(1, 1, 4));  // the centre scales with it: 3 + 2 - 2
    EXPECT_NEAR(distanceAlong(boxRay), 13.0f, 1e-3);
    // A plain field write calls no setter, so the query has to notice the new size itself. Scaled
    // by 4 the box is 8 deep around z 5, and its near face at 1 is 11 from the ray's start.
    box.GetComponent<BoxCollider>()->size = Vector3(1, 1, 2);  // field written directly: z 1..9
    EXPECT_NEAR(distanceAlong(boxRay), 11.0f, 1e-3);

    EXPECT_NEAR(distanceAlong(wheelRay), 11.5f, 1e-3);
    // Half a turn about y takes the sector from z 2 to z -2, so its near face moves from 1.5 to
    // -2.5 and the distance from 11.5 to 7.5.
    byId("wheel").transform().Rotate(Vector3(0, 180, 0));
    EXPECT_NEAR(distanceAlong(wheelRay), 7.5f, 1e-3) << "the child turned with its parent";
}

TEST_F(physics, MeshCollidersFromPrimitivesAndUnknownMeshes) {
    load(R"({"objects": [
        {"name": "Floor", "transform": {"position": [0, 0, 0], "scale": [2, 1, 2]},
         "components": [{"type": "MeshCollider", "mesh": "plane"}]},
        {"name": "Ramp", "transform": {"position": [40, 0, 0], "rotation": [0, 0, 45]},
         "components": [{"type": "MeshCollider", "mesh": "box"}]},
        {"name": "Broken", "components": [{"type": "MeshCollider", "mesh": "teapot"}]}
    ]})");
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(9, 5, 9), Vector3(0, -1, 0), 10, Physics::AllLayers, hit))
        << "a 10 x 10 plane scaled by 2 reaches 10 units out";
    EXPECT_NEAR(hit.distance, 5, 1e-3);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4);
    // One unit beyond the scaled plane's edge at 10, so together with the hit at 9 it brackets the
    // mesh's real extent.
    EXPECT_FALSE(Physics::Raycast(Vector3(11, 5, 0), Vector3(0, -1, 0), 10, Physics::AllLayers));
    // Cast 0.1 to the side of the ridge, where just one face can answer. The ridge is at
    // sqrt(0.5), about 0.707, and a 45 degree slope loses 0.1 over that distance, giving 0.607.
    ASSERT_TRUE(Physics::Raycast(Vector3(40.1f, 5, 0), Vector3(0, -1, 0), 10, Physics::AllLayers, hit));
    EXPECT_NEAR(hit.point.y, std::sqrt(0.5f) - 0.1f, 1e-3) << "just off the tilted cube's ridge";
    EXPECT_NEAR(hit.normal.x, std::sqrt(0.5f), 1e-3);
    // The casts above and these steps all run with the broken collider in the scene, yet the error
    // count must stay at one.
    steps(2);
    EXPECT_EQ(errorsContaining("unknown mesh \"teapot\""), 1) << "reported once, not every step";
}

TEST_F(physics, CapsuleSweepsAndOverlapsForTheCharacterController) {
    load(R"({"objects": [
        {"name": "Floor", "layer": 0, "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Wall", "layer": 5, "transform": {"position": [0, 2, 5]},
         "components": [{"type": "BoxCollider", "size": [10, 4, 1]}]},
        {"name": "Mist", "transform": {"position": [0, 1, 2]},
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 1]}]},
        {"id": "cat", "name": "Cat", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 2}]}
    ]})");
    const GameObject& cat = byId("cat");
    // Centres of the capsule's end spheres, not its tips: with radius 0.5 it spans y 0.1 to 1.9
    // and clears the floor by 0.1.
    const Vector3 p1(0, 0.6f, 0), p2(0, 1.4f, 0);
    RaycastHit hit;
    // The capsule's front starts at z 0.5 and the wall's face is at 4.5, leaving 4.0 to travel.
    // The last argument leaves out the cat's own collider, which the sweep starts inside.
    ASSERT_TRUE(Physics::CapsuleCast(p1, p2, 0.5f, Vector3(0, 0, 1), 10, Physics::AllLayers, hit, &cat));
    EXPECT_EQ(hit.gameObject->name, "Wall") << "its own capsule and the trigger are not in the way";
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3);
    // With the wall's layer masked out nothing is left in the way, as the floor lies 0.1 below the
    // sweep.
    EXPECT_FALSE(Physics::CapsuleCast(p1, p2, 0.5f, Vector3(0, 0, 1), 10, ~(1 << 5), hit, &cat));
    // The sphere's underside starts at 2.5 and the floor's top is at 0. The cat stands 2 high
    // right below and would be met first if it were not left out.
    ASSERT_TRUE(
        Physics::SphereCast(Vector3(0, 3, 0), 0.5f, Vector3(0, -1, 0), 10, Physics::AllLayers, hit, &cat));
    EXPECT_EQ(hit.gameObject->name, "Floor");
    EXPECT_NEAR(hit.distance, 2.5f, 0.02f);

    // Sunk 0.1 into the floor: the way out is up by 0.1.
    const auto overlaps =
        Physics::OverlapCapsule(Vector3(0, 0.4f, 0), Vector3(0, 1.4f, 0), 0.5f, Physics::AllLayers, &cat);
    // The wall and the mist lie beyond the capsule's reach of 0.5 and the cat is left out, so the
    // floor is the one overlap.
    ASSERT_EQ(overlaps.size(), 1u);
    EXPECT_EQ(overlaps[0].collider->gameObject().name, "Floor");
    EXPECT_NEAR(overlaps[0].normal.y, 1, 1e-3);
    EXPECT_NEAR(overlaps[0].depth, 0.1f, 0.01f);
}

}  // namespace
