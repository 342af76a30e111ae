/*
 * Builds small worlds from JSON, lets the engine bake a navigation mesh from them, and checks both
 * the mesh and the agents walking on it. An agent test asks for a destination, runs frames so that
 * the path is computed and followed, and then compares the object's transform with the goal.
 * Requests and movement are separate: a new destination stays pending until the next frame's
 * navigation step. The bake tests use no agent and query the mesh through the static Navigation
 * calls. Times are written as 60 frames to the second.
 */
#include "platform/nav/nav.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "../physics/world_fixture.h"
#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"

using namespace mewo::platform;
using namespace mewo::platform::testing;

namespace {

using nav = WorldFixture;

// A 20 x 20 floor split by a wall from z -6 to 6; the agent starts west of it.
constexpr const char* kWalled = R"({"objects": [
    {"name": "Floor", "navStatic": true, "transform": {"position": [0, -0.1, 0]},
     "components": [{"type": "BoxCollider", "size": [20, 0.2, 20]}]},
    {"name": "Wall", "navStatic": true, "transform": {"position": [0, 1, 0]},
     "components": [{"type": "BoxCollider", "size": [0.4, 2, 12]}]},
    {"id": "walker", "name": "Walker", "transform": {"position": [-5, 0, 0]},
     "components": [{"type": "NavMeshAgent", "speed": 3.5, "radius": 0.3}]}
]})";

// The component is dereferenced unchecked, so this is only for objects known to carry an agent.
NavMeshAgent& agentOf(GameObject& o) {
    return *o.GetComponent<NavMeshAgent>();
}
// Height is left out, so a goal floating straight above the agent counts as distance 0. Tests that
// care about height compare y or the full vector as well.
float flatDistance(const Vector3& a, const Vector3& b) {
    return glm::length(Vector2(a.x - b.x, a.z - b.z));
}

// The straight line from x -5 to x 5 runs into the middle of the wall, so the agent can only
// arrive by going round one of its ends at z 6 or -6.
TEST_F(nav, AnAgentWalksAroundAWallToItsDestination) {
    load(kWalled);
    // Without a mesh every later check would fail for the same reason, so the test stops here.
    ASSERT_TRUE(Engine::get().service<Navigation>().hasMesh());
    GameObject& walker = byId("walker");
    NavMeshAgent& agent = agentOf(walker);
    ASSERT_TRUE(agent.isOnNavMesh());
    const Vector3 goal(5, 0, 0);
    ASSERT_TRUE(agent.SetDestination(goal));
    EXPECT_TRUE(agent.pathPending());
    EXPECT_TRUE(std::isinf(agent.remainingDistance())) << "unknown while the path is pending";
    // One frame is enough to turn the request into a path. Before it the distance is infinite
    // rather than 0, so a waiting agent cannot be mistaken for one that has arrived.
    frames(1);
    EXPECT_FALSE(agent.pathPending()) << "computed in the frame's navigation step";
    const float first = agent.remainingDistance();
    // From the start to a wall end is hypot(5, 6), about 7.81, and the same again to the goal, so
    // 15.62 is the shortest way round a wall without thickness. The real path must be longer, as
    // the wall is 0.4 thick and the agent has a radius.
    EXPECT_GT(first, 2 * std::hypot(5.0f, 6.0f)) << "the path goes round the wall's end";

    float widest = 0, fastest = 0;
    bool arrived = false;
    // The limit is 12 seconds. The way round takes roughly 5 at full speed, which leaves time for
    // speeding up and turning.
    for (int i = 0; i < 60 * 12 && !arrived; ++i) {
        frames(1);
        // The absolute value accepts either end of the wall, since both ways round are equally
        // long.
        widest = std::max(widest, std::fabs(walker.transform().position().z));
        fastest = std::max(fastest, glm::length(agent.velocity()));
        // Being close is not enough: the agent must also have stopped, or passing the goal at
        // speed would count as arriving.
        arrived =
            flatDistance(walker.transform().position(), goal) < 0.1f && glm::length(agent.velocity()) < 0.01f;
    }
    EXPECT_TRUE(arrived) << "ended at " << walker.transform().position().x << ", "
                         << walker.transform().position().z;
    EXPECT_GT(widest, 6.0f) << "it went round, not through";
    EXPECT_GT(fastest, 3.0f);
    // 3.5 is the speed given in the JSON. The small margin only covers rounding.
    EXPECT_LE(fastest, 3.5f + 1e-3f);
    EXPECT_NEAR(agent.remainingDistance(), 0, 0.1f);
    EXPECT_NEAR(walker.transform().position().y, 0, 0.05f) << "on the floor";
    // The last leg runs from about (0, 6) or (0, -6) to (5, 0), a direction whose x part is 5 /
    // 7.81, about 0.64, so 0.3 leaves room for the final turn.
    EXPECT_GT(walker.transform().forward().x, 0.3f)
        << "it faces the way it last walked, from the wall's end to the goal";
}

// A follower asks for its target every frame: the same point again keeps the request under way
// (nothing planned afresh, the path known), a new point is a new request, and one that arrived
// sets off again when asked.
TEST_F(nav, AskingAgainForTheSamePointKeepsTheRequest) {
    load(kWalled);
    GameObject& walker = byId("walker");
    NavMeshAgent& agent = agentOf(walker);
    // Straight ahead on the agent's own side of the wall, so the remaining distance shrinks evenly
    // with the walking.
    const Vector3 goal(-5, 0, 4);
    ASSERT_TRUE(agent.SetDestination(goal));
    frames(1);
    const float left = agent.remainingDistance();
    for (int i = 0; i < 30; ++i) {
        // If repeating the request restarted it, the path would be pending again after every call
        // and the check below would fail in the first frame.
        ASSERT_TRUE(agent.SetDestination(goal));
        EXPECT_FALSE(agent.pathPending()) << "frame " << i;
        frames(1);
    }
    // Half a second at 3.5 covers at most 1.75. Asking for more than 1 allows for the start from
    // rest.
    EXPECT_LT(agent.remainingDistance(), left - 1) << "walking on meanwhile";
    ASSERT_TRUE(agent.SetDestination(Vector3(-5, 0, -4)));
    EXPECT_TRUE(agent.pathPending()) << "a new point";
    frames(60 * 4);
    EXPECT_LT(flatDistance(walker.transform().position(), Vector3(-5, 0, -4)), 0.1f);
    ASSERT_TRUE(agent.SetDestination(goal));
    frames(60 * 4);
    EXPECT_LT(flatDistance(walker.transform().position(), goal), 0.1f);
    walker.transform().setPosition(Vector3(-5, 0, 0));  // moved away from where it arrived
    frames(1);
    // This is the same point as the last request, but that one ended on arrival, so it no longer
    // counts as under way and a new path is asked for.
    ASSERT_TRUE(agent.SetDestination(goal));
    EXPECT_TRUE(agent.pathPending()) << "arrived before: asked again, it sets off";
    frames(60 * 4);
    EXPECT_LT(flatDistance(walker.transform().position(), goal), 0.1f);
}

// Stopping and the destination are independent: a stopped agent accepts a new goal and holds its
// place until it is resumed, then walks to the newest goal rather than the one it had when
// stopped.
TEST_F(nav, IsStoppedHaltsAtOnceAndResumingWalksOn) {
    load(kWalled);
    GameObject& walker = byId("walker");
    NavMeshAgent& agent = agentOf(walker);
    ASSERT_TRUE(agent.SetDestination(Vector3(-5, 0, 8)));
    frames(30);
    ASSERT_GT(glm::length(agent.velocity()), 0.1f) << "walking";
    agent.setIsStopped(true);
    EXPECT_EQ(agent.velocity(), Vector3(0)) << "zeroed at once";
    // Taken right after the stop, so any sliding on during the next half second would show against
    // it.
    const Vector3 held = walker.transform().position();
    frames(30);
    EXPECT_LT(glm::length(walker.transform().position() - held), 1e-3f);
    EXPECT_TRUE(agent.SetDestination(Vector3(-5, 0, -8)));
    EXPECT_TRUE(agent.isStopped()) << "a new destination does not resume";
    frames(30);
    EXPECT_LT(glm::length(walker.transform().position() - held), 1e-3f);
    agent.setIsStopped(false);
    frames(10);
    EXPECT_GT(glm::length(agent.velocity()), 0.1f);
    frames(60 * 8);
    EXPECT_LT(flatDistance(walker.transform().position(), Vector3(-5, 0, -8)), 0.1f)
        << "walked on to the new one";
}

TEST_F(nav, DestinationsOffTheMeshAreReachedOnlyAtTheirFootOrRefused) {
    load(kWalled);
    GameObject& walker = byId("walker");
    NavMeshAgent& agent = agentOf(walker);
    // The floor's top is at y 0, so this point hangs 2.5 above it. The request succeeds with the
    // goal moved down onto the mesh.
    const Vector3 above(-5, 2.5f, 4);
    ASSERT_TRUE(agent.SetDestination(above)) << "the floor below is within the search box";
    EXPECT_NEAR(agent.destination().y, 0, 0.05f);
    frames(60 * 4);
    EXPECT_LT(flatDistance(walker.transform().position(), above), 0.1f);
    // Measured in full, the agent ends about 2.5 away from the point it was given. Code that waits
    // for the 3D distance to become small would wait forever.
    EXPECT_GE(glm::length(walker.transform().position() - above), 2.0f)
        << "a point 2.5 above is never reached";
    EXPECT_LT(glm::length(agent.velocity()), 0.1f) << "standing at its foot";

    // A refused request must not disturb the goal already held.
    const Vector3 before = agent.destination();
    EXPECT_FALSE(agent.SetDestination(Vector3(-5, 10, 4))) << "nothing within reach below";
    EXPECT_EQ(agent.destination(), before);

    // The floor ends at x 10, so an agent created at 100 has no mesh under it and refuses every
    // destination.
    GameObject& lost = CreateGameObject("Lost");
    lost.transform().setPosition(Vector3(100, 0, 0));
    NavMeshAgent& stray = lost.AddComponent<NavMeshAgent>();
    EXPECT_FALSE(stray.isOnNavMesh());
    EXPECT_FALSE(stray.SetDestination(Vector3(0, 0, 0)));
    EXPECT_FALSE(stray.SetDestination(Vector3(0, 0, 0)));
    EXPECT_EQ(errorsContaining("needs an agent on the navigation mesh"), 1) << "said once, not every call";
    EXPECT_EQ(stray.velocity(), Vector3(0));
}

struct DoorCase {
    // Width of the opening between the two wall pieces.
    float gap;
    bool passes;
};

// Each case bakes a new world with one door width and checks that only objects that are both
// navStatic and active become walkable or block the way. The door is judged by the bake alone, as
// the world holds no agent.
TEST_F(nav, TheBakeTakesNavStaticShownCollidersAndPassesHouseDoors) {
    const DoorCase cases[] = {{1.0f, true}, {0.5f, false}};
    for (const DoorCase& c : cases) {
        SCOPED_TRACE(c.gap);
        Engine::reset();
        // Two rooms joined only by a door of the given width in a wall across x = 0.
        const float half = c.gap * 0.5f;
        // The walls fill z from -10 to 10 apart from the gap. For a gap of 1, half is 0.5 and side
        // is 9.5, so WallA is centred at -(0.5 + 4.75) = -5.25 and reaches from -10 to -0.5.
        const float side = 10 - half;
        // Braces are doubled because the text goes through fmt::format, which reads a single pair
        // as a placeholder. The four arguments fill WallA's centre and length, then WallB's.
        load(fmt::format(R"({{"objects": [
            {{"name": "Floor", "navStatic": true, "transform": {{"position": [0, -0.1, 0]}},
             "components": [{{"type": "BoxCollider", "size": [20, 0.2, 20]}}]}},
            {{"name": "WallA", "navStatic": true, "transform": {{"position": [0, 1, {}]}},
             "components": [{{"type": "BoxCollider", "size": [0.2, 2, {}]}}]}},
            {{"name": "WallB", "navStatic": true, "transform": {{"position": [0, 1, {}]}},
             "components": [{{"type": "BoxCollider", "size": [0.2, 2, {}]}}]}},
            {{"name": "Rug", "transform": {{"position": [30, -0.1, 0]}},
             "components": [{{"type": "BoxCollider", "size": [4, 0.2, 4]}}]}},
            {{"name": "Attic", "navStatic": true, "active": false, "transform": {{"position": [40, -0.1, 0]}},
             "components": [{{"type": "BoxCollider", "size": [4, 0.2, 4]}}]}},
            {{"name": "Table", "navStatic": true, "transform": {{"position": [-5, 0.4, 0]}},
             "components": [{{"type": "BoxCollider", "size": [1.5, 0.8, 1.5]}}]}},
            {{"name": "Step", "navStatic": true, "transform": {{"position": [5, 0.1, 5]}},
             "components": [{{"type": "BoxCollider", "size": [2, 0.2, 2]}}]}}
        ]}})",
                         -(half + side * 0.5f), side, half + side * 0.5f, side));
        Engine::get().service<Navigation>();
        std::vector<Vector3> corners;
        EXPECT_EQ(Navigation::CalculatePath(Vector3(-5, 0, 3), Vector3(5, 0, 3), corners), c.passes);
        NavMeshHit hit;
        EXPECT_FALSE(Navigation::SamplePosition(Vector3(30, 0, 0), hit, 0.5f)) << "not navStatic";
        EXPECT_FALSE(Navigation::SamplePosition(Vector3(40, 0, 0), hit, 0.5f)) << "hidden";
        // The table reaches 0.75 out from its centre, so a search of 0.3 stays underneath it and
        // cannot find the open floor beside it.
        EXPECT_FALSE(Navigation::SamplePosition(Vector3(-5, 0, 0), hit, 0.3f)) << "no floor under the table";
        ASSERT_TRUE(Navigation::CalculatePath(Vector3(-7, 0, 0), Vector3(-3, 0, 0), corners));
        // A straight path has just its two end points, so more than two corners means it bends.
        EXPECT_GT(corners.size(), 2u) << "round the table, a 0.8 block is not climbed";
        ASSERT_TRUE(Navigation::SamplePosition(Vector3(5, 0.5f, 5), hit, 1));
        EXPECT_GT(hit.position.y, 0.15f) << "a 0.2 step is walked on (heights come in 0.05 cells)";
        EXPECT_LT(hit.position.y, 0.35f);
        // Finding the step's surface is not enough: it must also be joined to the floor around it,
        // so a path has to lead up from y 0 to 0.2.
        ASSERT_TRUE(Navigation::CalculatePath(Vector3(2, 0, 5), Vector3(5, 0.2f, 5), corners));
    }
}

// Three ways of being moved are told apart: a plain transform write keeps the destination, a warp
// drops the path, and loading a scene replaces the mesh itself.
TEST_F(nav, TransformWritesAndWarpsMoveTheAgentAndASceneLoadRebakes) {
    load(kWalled);
    GameObject& walker = byId("walker");
    NavMeshAgent& agent = agentOf(walker);
    ASSERT_TRUE(agent.SetDestination(Vector3(-5, 0, 8)));
    frames(10);
    walker.transform().setPosition(Vector3(-8, 0, -8));  // put elsewhere by game code
    frames(1);
    // The agent already walks on from the new place within that frame, at most 3.5 / 60 or about
    // 0.06, so the position is not compared exactly.
    EXPECT_LT(flatDistance(walker.transform().position(), Vector3(-8, 0, -8)), 0.2f);
    frames(60 * 8);
    EXPECT_LT(flatDistance(walker.transform().position(), Vector3(-5, 0, 8)), 0.1f) << "kept its destination";

    ASSERT_TRUE(agent.Warp(Vector3(-2, 0, -2)));
    EXPECT_FALSE(agent.hasPath()) << "a warp drops the path";
    frames(30);
    // With no path left the agent stands still for the whole half second, hence the much tighter
    // limit.
    EXPECT_LT(flatDistance(walker.transform().position(), Vector3(-2, 0, -2)), 1e-3f);

    // The walker and its agent belong to the scene being replaced, so nothing after this load may
    // use those references.
    load(R"({"objects": [
        {"name": "Loft", "navStatic": true, "transform": {"position": [0, 4.9, 0]},
         "components": [{"type": "BoxCollider", "size": [6, 0.2, 6]}]}
    ]})");
    NavMeshHit hit;
    ASSERT_TRUE(Navigation::SamplePosition(Vector3(0, 5, 0), hit, 1));
    // The loft's top is at 4.9 + 0.1 = 5, and the margin is a little over one height cell of 0.05.
    EXPECT_NEAR(hit.position.y, 5, 0.06f);
    EXPECT_FALSE(Navigation::SamplePosition(Vector3(-5, 0, 0), hit, 1)) << "the old floor is gone";
}

}  // namespace
