// Trigger pairs keep their last answer while neither side changes; these cases change one side in
// every way that matters and expect the exit and the enter on the very step it happens.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
#include "world_fixture.h"

namespace mewo::platform::testing {
namespace {

struct Watcher : Behaviour {
    void OnTriggerEnter(Collider& other) override {
        trace().push_back(gameObject().name + " enter " + other.gameObject().name);
    }
    void OnTriggerExit(Collider& other) override {
        trace().push_back(gameObject().name + " exit " + other.gameObject().name);
    }
    static void describe(Describe<Watcher>&) {}
};

}  // namespace
}  // namespace mewo::platform::testing

using namespace mewo::platform;
using namespace mewo::platform::testing;
MEWO_REGISTER(Watcher)

namespace {

using triggers = WorldFixture;
using Trace = std::vector<std::string>;

Trace take() {
    Trace t = trace();
    trace().clear();
    return t;
}

// A static round zone with a static post reaching into it: a static against static pair. Moved to
// a corner, either stays inside the other's bounds while no longer touching it.
constexpr const char* kPost = R"({"objects": [
    {"id": "zone", "name": "Zone", "components": [
        {"type": "SphereCollider", "isTrigger": true, "radius": 1}, {"type": "Watcher"}]},
    {"id": "post", "name": "Post", "layer": 4, "transform": {"position": [1.5, 0, 0]},
     "components": [{"type": "BoxCollider", "size": [2, 2, 2]}, {"type": "Watcher"}]}
]})";

const Trace kEnter = {"Zone enter Post", "Post enter Zone"};
const Trace kExit = {"Zone exit Post", "Post exit Zone"};

struct Change {
    const char* name;
    std::function<void()> leave, back;
};

TEST_F(triggers, AStaticPairFollowsEveryChangeOfEitherSide) {
    auto post = [] { return &byId("post"); };
    auto box = [] { return byId("post").GetComponent<BoxCollider>(); };
    const std::vector<Change> changes = {
        {"post moves away", [&] { post()->transform().setPosition(Vector3(5, 0, 0)); },
         [&] { post()->transform().setPosition(Vector3(1.5f, 0, 0)); }},
        {"post slides to the zone's corner", [&] { post()->transform().setPosition(Vector3(1.9f, 1.9f, 0)); },
         [&] { post()->transform().setPosition(Vector3(1.5f, 0, 0)); }},
        {"zone slides to the post's corner",
         [] { byId("zone").transform().setPosition(Vector3(-0.4f, 1.9f, 0)); },
         [] { byId("zone").transform().setPosition(Vector3(0)); }},
        {"zone moves away", [] { byId("zone").transform().setPosition(Vector3(-5, 0, 0)); },
         [] { byId("zone").transform().setPosition(Vector3(0)); }},
        {"post shrinks out", [&] { box()->size = Vector3(0.5f); }, [&] { box()->size = Vector3(2); }},
        {"post scaled out", [&] { post()->transform().setLocalScale(Vector3(0.25f)); },
         [&] { post()->transform().setLocalScale(Vector3(1)); }},
        {"post turns into a layer the zone ignores", [&] { post()->layer = 6; }, [&] { post()->layer = 4; }},
        {"the layers stop colliding", [] { Physics::IgnoreLayerCollision(0, 4); },
         [] { Physics::IgnoreLayerCollision(0, 4, false); }},
        {"post collider disabled", [&] { box()->setEnabled(false); }, [&] { box()->setEnabled(true); }},
        {"zone collider disabled", [] { byId("zone").GetComponent<SphereCollider>()->setEnabled(false); },
         [] { byId("zone").GetComponent<SphereCollider>()->setEnabled(true); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        Engine::reset();
        trace().clear();
        load(kPost);
        Physics::IgnoreLayerCollision(0, 6);
        steps(1);
        ASSERT_EQ(take(), kEnter);
        steps(3);
        ASSERT_EQ(take(), Trace{});
        c.leave();
        steps(1);
        EXPECT_EQ(take(), kExit) << "left on the step of the change";
        steps(3);
        EXPECT_EQ(take(), Trace{}) << "and stays out";
        c.back();
        steps(1);
        EXPECT_EQ(take(), kEnter) << "back in on the step it is undone";
        steps(2);
        EXPECT_EQ(take(), Trace{});
    }
}

TEST_F(triggers, DestroyingTheStaticPartnerIsAnExitAndAFreshOneInItsPlaceAnEnter) {
    load(kPost);
    steps(1);
    take();
    Destroy(byId("post"));
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone exit Post"});
    // A new post where the old one stood: its Bullet object may well reuse the old one's memory.
    GameObject& again = CreateGameObject("Again");
    again.transform().setPosition(Vector3(1.5f, 0, 0));
    again.AddComponent<BoxCollider>().size = Vector3(2);
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone enter Again"});
}

// A body that falls asleep in the zone and is then pushed out: the pair must be tested again as
// soon as the body moves, not when something else changes.
TEST_F(triggers, ASleepingBodyLeavesOnTheStepItCrossesTheEdge) {
    load(R"({"objects": [
        {"id": "zone", "name": "Zone", "components": [
            {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Watcher"}]},
        {"id": "crate", "name": "Crate", "transform": {"position": [0.5, 0, 0]},
         "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider",
                        "size": [0.2, 0.2, 0.2]}, {"type": "Watcher"}]}
    ]})");
    steps(1);
    EXPECT_EQ(take(), (Trace{"Zone enter Crate", "Crate enter Zone"}));
    steps(200);
    EXPECT_EQ(take(), Trace{});
    GameObject& crate = byId("crate");
    crate.GetComponent<Rigidbody>()->setVelocity(Vector3(1, 0, 0));
    float before = crate.transform().position().x;
    for (int i = 0; i < 100 && trace().empty(); ++i) {
        before = crate.transform().position().x;
        steps(1);
    }
    EXPECT_EQ(take(), (Trace{"Zone exit Crate", "Crate exit Zone"}));
    // The zone ends at x = 1 and the crate is 0.1 wide each side of its centre.
    EXPECT_LE(before, 1.1f + 1e-3f) << "still touching one step earlier";
    EXPECT_GT(crate.transform().position().x, 1.1f) << "clear of the zone when the exit came";
}

// A body reaching into the zone by a collider added later, then losing it again: the body is
// rebuilt each time and the pair follows.
TEST_F(triggers, ABodyGainingAndLosingAColliderInTheZone) {
    load(R"({"objects": [
        {"id": "zone", "name": "Zone", "components": [
            {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Watcher"}]},
        {"id": "cart", "name": "Cart", "transform": {"position": [3, 0, 0]},
         "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider"}]}
    ]})");
    steps(2);
    EXPECT_EQ(take(), Trace{});
    GameObject& arm = CreateGameObject("Arm");
    arm.transform().SetParent(&byId("cart").transform(), false);
    arm.transform().setLocalPosition(Vector3(-2.2f, 0, 0));
    arm.AddComponent<SphereCollider>().radius = 0.5f;
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone enter Arm"});
    steps(3);
    EXPECT_EQ(take(), Trace{});
    arm.transform().setLocalPosition(Vector3(-1.2f, 0, 0));  // the arm folds back, the cart stays
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone exit Arm"});
    arm.transform().setLocalPosition(Vector3(-2.2f, 0, 0));
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone enter Arm"});
    Destroy(arm);
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone exit Arm"});
    steps(2);
    EXPECT_EQ(take(), Trace{});
}

// A body's shapes are filtered by layer while its pair with the zone is tested, so a layer change
// alone must bring a shape in or out, though nothing moved.
TEST_F(triggers, ABodysShapeComesAndGoesWithItsLayer) {
    load(R"({"objects": [
        {"id": "zone", "name": "Zone", "components": [
            {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "Watcher"}]},
        {"id": "cart", "name": "Cart", "transform": {"position": [0.5, 0, 0]},
         "components": [{"type": "Rigidbody", "isKinematic": true}],
         "children": [
            {"name": "Seat", "components": [{"type": "SphereCollider", "radius": 0.3}]},
            {"id": "flag", "name": "Flag", "layer": 6, "transform": {"position": [0, 0.4, 0]},
             "components": [{"type": "SphereCollider", "radius": 0.3}]}]}
    ]})");
    Physics::IgnoreLayerCollision(0, 6);
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone enter Seat"});
    steps(2);
    Physics::IgnoreLayerCollision(0, 6, false);
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone enter Flag"}) << "the layers collide again";
    Physics::IgnoreLayerCollision(0, 6);
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone exit Flag"});
    byId("flag").layer = 0;
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone enter Flag"}) << "moved to a layer the zone sees";
    byId("flag").layer = 6;
    steps(1);
    EXPECT_EQ(take(), Trace{"Zone exit Flag"});
    steps(2);
    EXPECT_EQ(take(), Trace{});
}

}  // namespace
