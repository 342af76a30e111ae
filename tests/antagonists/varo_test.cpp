// Varo on a real navigation mesh with her shipped animation controller: patrol and waits, anger
// only when called on, the chase, the swat with its cooldown, giving up, hurt, and registration.
#include <fmt/format.h>

#include <cmath>
#include <optional>

#include "antagonists/AICharacter.h"
#include "antagonists_test.h"
#include "platform/anim/animator.h"
#include "platform/core/engine_internal.h"
#include "platform/nav/nav.h"

namespace mewo::testing {
namespace {

// Loads the shipped controllers on top of the shared set-up, because the tests rely on events in
// her clips: they show and hide the swing collider and close the hurt state.
struct antagonists_Varo : AntagonistsTest {
    void SetUp() override {
        AntagonistsTest::SetUp();
        loadControllers(std::filesystem::path(MEWO_SOURCE_DIR) / "assets/controllers.json");
    }

    // The defaults give an undisturbed patrol: the cat is 12 units away, beyond chase range, and
    // she isn't following. Starting at index 1 rather than 0 shows that the authored index is
    // used, and makes p1 the first point she walks to.
    struct Options {
        int startIndex = 1;
        Vector3 p1{0, 0, 6};
        bool patrol = true;
        // An empty optional leaves the cat out of the scene altogether.
        std::optional<Vector3> cat = Vector3(0, 0, -12);
        bool following = false;
        bool secondVaro = false;
    };

    // A 30 x 30 floor, Varo at the centre, patrol points east, north and west of her, 6 units out.
    static std::string scene(const Options& o) {
        auto vec = [](const Vector3& v) { return fmt::format("[{}, {}, {}]", v.x, v.y, v.z); };
        // Doubled braces are literal braces to fmt. The id is used again as a prefix for the
        // children, so "varo" gets "varoangry", "varohurt" and "varoswing", and a second Varo gets
        // objects of her own instead of sharing these.
        auto varo = [&](const std::string& id, const std::string& name, const Vector3& at) {
            return fmt::format(R"(
          {{"id": "{0}", "name": "{1}", "tag": "Enemy", "transform": {{"position": {2}}},
           "components": [{{"type": "NavMeshAgent", "speed": 3.5, "radius": 0.3}},
                          {{"type": "Animator", "controller": "@Varo"}},
                          {{"type": "AICharacter", "angry": "#{0}angry", "particle": "#{0}hurt",
                            "Varo_Collider": "#{0}swing", "patrolPoints": {5},
                            "currentPatrolIndex": {3}, "patrolWaitTime": 1, "isFollowing": {4}}}],
           "children": [{{"id": "{0}angry", "name": "Angry", "active": false}},
                        {{"id": "{0}hurt", "name": "HurtEffect", "active": false}},
                        {{"id": "{0}swing", "name": "Swing", "tag": "Cat_Attack", "active": false}}]}})",
                               id, name, vec(at), o.startIndex, o.following ? "true" : "false",
                               o.patrol ? R"(["#p0", "#p1", "#p2"])" : "[]");
        };
        // The object list is opened here and closed by the return, so each optional piece in
        // between has to bring its own leading comma.
        std::string s = R"({"objects": [
          {"name": "Floor", "navStatic": true, "transform": {"position": [0, -0.1, 0]},
           "components": [{"type": "BoxCollider", "size": [30, 0.2, 30]}]},)";
        s += varo("varo", "Varo", Vector3(0, 0, 0));
        // Placed after the first Varo in the list, which the registration test relies on when it
        // expects the first one to be kept.
        if (o.secondVaro) s += "," + varo("varo2", "Varo2", Vector3(3, 0, 3));
        s += fmt::format(R"(,
          {{"id": "p0", "name": "P0", "transform": {{"position": [6, 0, 0]}}}},
          {{"id": "p1", "name": "P1", "transform": {{"position": {}}}}},
          {{"id": "p2", "name": "P2", "transform": {{"position": [-6, 0, 0]}}}})",
                         vec(o.p1));
        if (o.cat)
            s += fmt::format(
                R"(, {{"id": "cat", "name": "Cat", "tag": "Player", "transform": {{"position": {}}}}})",
                vec(*o.cat));
        return s + "]}";
    }

    // These accessors look the object up on each call, so they stay valid after a test loads
    // another scene. A reference kept across a load would not.
    static AICharacter& varo() { return comp<AICharacter>("varo"); }
    static NavMeshAgent& agent() { return comp<NavMeshAgent>("varo"); }
    static Animator& animator() { return comp<Animator>("varo"); }
    static Vector3 varoAt() { return obj("varo").transform().position(); }
    static void putCat(const Vector3& p) { obj("cat").transform().setPosition(p); }
    // Distance on the floor plane, ignoring height. Destinations and raised patrol points can
    // differ from the floor in height without her being in the wrong place.
    static float flat(const Vector3& a, const Vector3& b) {
        return glm::length(Vector2(a.x - b.x, a.z - b.z));
    }
    // Frames until Varo stands within `d` of the cat.
    static bool closeIn(float d, double limit = 10) {
        return runUntil([&] { return distance(varoAt(), obj("cat").transform().position()) <= d; }, limit);
    }
};

// ---- patrol -----------------------------------------------------------------------------------

TEST_F(antagonists_Varo, SheWaitsAtEachPointAndTheIndexWrapsFromTheAuthoredStart) {
    load(scene({}));
    frames(1);
    EXPECT_LT(flat(agent().destination(), Vector3(0, 0, 6)), 0.1f)
        << "heading for the authored start index 1";

    // One stop at a patrol point: the index she was heading for, and the game times at which the
    // wait began and ended.
    struct Visit {
        int index;
        double waitStart, moveOn;
    };
    std::vector<Visit> visits;
    bool walkedAnimated = false;
    bool waiting = false;
    for (int i = 0; i < 60 * 30 && visits.size() < 4; ++i) {
        // Read before the frame runs, because the index moves on in the same frame that ends the
        // wait.
        const int before = varo().currentPatrolIndex;
        frames(1);
        // The three branches follow one wait: its first frame opens a visit, the frames in between
        // check that she stands still and calm, and the frame that ends it records the time and
        // checks the step to the next index, for example from 2 to 0.
        if (!waiting && varo().isWaiting) {
            waiting = true;
            visits.push_back({before, Time::time(), 0});
            const Vector3 point = obj(fmt::format("p{}", before)).transform().position();
            EXPECT_LT(distance(varoAt(), point), 2.0f) << "she waits within 2 units of the point";
            EXPECT_TRUE(agent().isStopped());
        } else if (waiting && varo().isWaiting) {
            EXPECT_EQ(agent().velocity(), Vector3(0));
            EXPECT_FALSE(animator().GetBool("isWalking"));
            EXPECT_FALSE(obj("varoangry").activeSelf());
        } else if (waiting && !varo().isWaiting) {
            waiting = false;
            visits.back().moveOn = Time::time();
            EXPECT_EQ(varo().currentPatrolIndex, (before + 1) % 3);
            EXPECT_FALSE(agent().isStopped()) << "walking on";
        }
        if (!varo().isWaiting && glm::length(agent().velocity()) > 1 && animator().GetBool("isWalking"))
            walkedAnimated = true;
    }
    ASSERT_EQ(visits.size(), 4u);
    std::vector<int> order;
    for (const Visit& v : visits) order.push_back(v.index);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 1})) << "wrapping from the last point to the first";
    // The last visit is left out because the loop ends as soon as the fourth wait begins, so its
    // moveOn is still 0.
    for (std::size_t i = 0; i + 1 < visits.size(); ++i)
        EXPECT_NEAR(visits[i].moveOn - visits[i].waitStart, 1.0, 1.0 / 60 + 1e-6)
            << "patrolWaitTime of game time";
    EXPECT_TRUE(walkedAnimated) << "\"isWalking\" follows the agent's speed";
    EXPECT_FALSE(varo().isFollowing) << "the cat 12 units away is never noticed";
    EXPECT_EQ(errors(), 0);
}

// Arrival is judged by the full distance, height included. From the foot of a point 2.3 up she
// can't get nearer than 2.3 and never arrives, while at 1.5 up she is within 2 units once about
// 1.3 away along the floor.
TEST_F(antagonists_Varo, APointTwoUnitsOrMoreAboveHerIsNeverReached) {
    struct Case {
        float height;
        bool reached;
    };
    for (const Case c : {Case{3.0f, false}, Case{2.3f, false}, Case{1.5f, true}}) {
        SCOPED_TRACE(::testing::Message() << "point at height " << c.height);
        // Each case starts from an empty engine and log, so nothing carries over from the one
        // before.
        Engine::reset();
        Log::clear();
        Options o;
        o.p1 = Vector3(0, c.height, 6);
        load(scene(o));
        // Six units at speed 3.5 take under two seconds, so a wait that hasn't begun after six
        // will not come.
        const bool waited = runUntil([] { return varo().isWaiting; }, 6);
        EXPECT_EQ(waited, c.reached);
        if (!c.reached) {
            EXPECT_LT(flat(varoAt(), Vector3(0, 0, 6)), 0.3f) << "she stands at its foot";
            EXPECT_FALSE(animator().GetBool("isWalking"));
            EXPECT_EQ(varo().currentPatrolIndex, 1) << "and never moves on";
        }
    }
}

// Her script does nothing without a player, but the agent still carries out the destination it was
// given at start. So she walks to the point, yet arrival is never noticed and no wait begins.
TEST_F(antagonists_Varo, WithoutAPlayerEveryFrameIsANoOp) {
    Options o;
    o.cat.reset();
    load(scene(o));
    frames(1);
    bool moved = false;
    for (int i = 0; i < 60 * 5; ++i) {
        frames(1);
        if (glm::length(agent().velocity()) > 1) moved = true;
        EXPECT_FALSE(animator().GetBool("isWalking")) << "her animation parameters are never updated";
    }
    EXPECT_TRUE(moved) << "she still walks to the destination set at start";
    EXPECT_LT(flat(varoAt(), Vector3(0, 0, 6)), 0.3f);
    EXPECT_FALSE(varo().isWaiting);
    EXPECT_EQ(varo().currentPatrolIndex, 1);
    varo().animatorsettrue1();
    seconds(1);
    EXPECT_LT(flat(varoAt(), Vector3(0, 0, 6)), 0.3f) << "angry, but with nobody to chase";
    EXPECT_EQ(errors(), 0);
}

// ---- anger, chase and the swat ---------------------------------------------------------------------

TEST_F(antagonists_Varo, SheTurnsAngryOnlyWhenCalledOnThenChasesAndSwats) {
    // The cat sits by her way to a far patrol point: she walks right past it.
    Options o;
    // Far enough away that she is still walking after the two seconds below, having passed the cat
    // at about 1.2 units. The point stays inside the floor, whose edge is at 15.
    o.p1 = Vector3(0, 0, 13);
    o.cat = Vector3(1.2f, 0, 3);
    load(scene(o));
    float nearest = 100;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        nearest = std::min(nearest, distance(varoAt(), obj("cat").transform().position()));
    }
    EXPECT_LT(nearest, 2.0f);
    EXPECT_FALSE(varo().isFollowing) << "a cat close by is not noticed by itself";
    EXPECT_FALSE(varo().isAttacking);

    varo().animatorsettrue1();
    EXPECT_TRUE(varo().isFollowing);
    EXPECT_TRUE(obj("varoangry").activeSelf());
    // By now she is up to 7 units along her way, which puts the cat outside swatting distance but
    // within chase range, so the next frame must be a chase step.
    putCat(Vector3(-3, 0, 1));
    frames(1);
    EXPECT_LT(flat(agent().destination(), Vector3(-3, 0, 1)), 0.1f) << "the destination tracks the cat";
    EXPECT_FALSE(agent().isStopped());

    ASSERT_TRUE(closeIn(2));
    // One more frame, for her script to act on the distance just reached.
    frames(1);
    EXPECT_TRUE(varo().isAttacking);
    EXPECT_TRUE(agent().isStopped());
    EXPECT_TRUE(animator().GetBool("isAttacking"));
    EXPECT_NEAR(varo().lastAttackTime, Time::time(), 1.0 / 60 + 1e-4);

    // The swing shows her attack collider between the clip's two events.
    bool swung = false;
    // The collider has to be seen on before it is awaited off. Waiting just for "off" would pass
    // at once, as it starts inactive.
    for (int i = 0; i < 60 && !swung; ++i) {
        frames(1);
        swung = obj("varoswing").activeSelf();
    }
    EXPECT_TRUE(swung);
    EXPECT_TRUE(runUntil([] { return !obj("varoswing").activeSelf(); }, 1)) << "and hides it again";
    EXPECT_EQ(errors(), 0);
}

TEST_F(antagonists_Varo, WhileTheCatStaysInRangeSheSwatsAgainEveryCooldown) {
    Options o;
    o.cat = Vector3(0, 0, -1.5f);
    o.following = true;
    // Without patrol points she has nowhere to walk during the first cooldown, so she stays 1.5
    // units from the cat until she may swat.
    o.patrol = false;
    load(scene(o));
    std::vector<float> attacks;
    float last = varo().lastAttackTime;
    Vector3 at;
    // Six and a half seconds take in the swats at 1.5, 3, 4.5 and 6, and end well before a fifth
    // at 7.5.
    for (int i = 0; i < 60 * 6 + 30; ++i) {
        frames(1);
        // A change in lastAttackTime is what marks a new swat, since isAttacking stays set between
        // swats.
        if (varo().lastAttackTime != last) {
            last = varo().lastAttackTime;
            attacks.push_back(last);
            if (attacks.size() == 1) at = varoAt();
        }
        if (!attacks.empty()) {
            EXPECT_TRUE(varo().isAttacking);
            EXPECT_TRUE(agent().isStopped());
        }
    }
    ASSERT_EQ(attacks.size(), 4u);
    EXPECT_NEAR(attacks[0], 1.5f, 1.0f / 60 + 1e-4f) << "the cooldown counts from game time 0";
    for (std::size_t i = 1; i < attacks.size(); ++i)
        EXPECT_NEAR(attacks[i] - attacks[i - 1], 1.5f, 1.0f / 60 + 1e-4f);
    EXPECT_LT(glm::length(varoAt() - at), 1e-3f) << "she stands her ground";

    // Out of attack range but within chase range: back to chasing on the same frame.
    putCat(Vector3(0, 0, -5));
    frames(1);
    EXPECT_FALSE(varo().isAttacking);
    EXPECT_FALSE(agent().isStopped());
    EXPECT_TRUE(varo().isFollowing);
}

TEST_F(antagonists_Varo, TheCatInRangeDuringTheCooldownChangesNothingUntilItHasElapsed) {
    Options o;
    o.cat = Vector3(0, 0, -1.5f);
    o.following = true;
    o.patrol = false;
    load(scene(o));
    ASSERT_TRUE(runUntil([] { return varo().isAttacking; }, 2));
    const float first = varo().lastAttackTime;
    // Six units away is out of reach but within chase range, so she leaves the attack and walks.
    // That gives the loop below a known destination to compare with.
    putCat(Vector3(0, 0, -6));
    frames(2);
    ASSERT_FALSE(varo().isAttacking);
    const Vector3 destination = agent().destination();

    // The cat keeps right in front of her: she keeps walking to the last destination she had.
    int frame = 0;
    // The frame limit is two seconds, longer than the cooldown of 1.5, so the loop ends even if no
    // swat comes.
    while (varo().lastAttackTime == first && frame++ < 120) {
        // Moved before each frame because she keeps walking and would otherwise pass the cat or
        // leave it behind.
        putCat(varoAt() + Vector3(0, 0, -1));
        frames(1);
        // Leaves out the frame in which the swat happens, where the attack and the stop are
        // expected.
        if (varo().lastAttackTime == first) {
            EXPECT_FALSE(varo().isAttacking);
            EXPECT_FALSE(agent().isStopped());
            EXPECT_LT(flat(agent().destination(), destination), 1e-3f);
        }
    }
    EXPECT_NEAR(varo().lastAttackTime - first, 1.5f, 1.0f / 60 + 1e-4f)
        << "the first frame after the cooldown";
    EXPECT_TRUE(varo().isAttacking);
    EXPECT_TRUE(agent().isStopped());
}

TEST_F(antagonists_Varo, BeyondChaseRangeSheGivesUpAndWalksBackToTheCurrentPatrolPoint) {
    Options o;
    o.cat = Vector3(0, 0, -8);
    load(scene(o));
    frames(1);
    varo().animatorsettrue1();
    seconds(0.5);
    ASSERT_GT(glm::length(agent().velocity()), 1.0f) << "chasing";
    // In half a second she has covered at most 1.75 units towards the cat, so this puts it more
    // than 12 units away while keeping it on the floor.
    putCat(Vector3(0, 0, -14.5f));
    frames(1);
    EXPECT_FALSE(varo().isFollowing);
    EXPECT_FALSE(varo().isAttacking);
    EXPECT_FALSE(obj("varoangry").activeSelf());
    // Giving up doesn't advance the index, so she returns to point 1 and not to the next one.
    EXPECT_LT(flat(agent().destination(), Vector3(0, 0, 6)), 0.1f) << "the point she was heading for";
    EXPECT_EQ(varo().currentPatrolIndex, 1);
    EXPECT_TRUE(runUntil([] { return varo().isWaiting; }, 10)) << "and patrols on from there";
}

// Differs from the test above in where she is when the cat gets away: there she was walking, here
// a swat has stopped her. Giving up sets the destination but leaves the agent's stop as it was.
TEST_F(antagonists_Varo, AJumpFromAttackRangeToBeyondChaseRangeLeavesHerStopped) {
    Options o;
    o.cat = Vector3(0, 0, -1.5f);
    o.following = true;
    load(scene(o));
    ASSERT_TRUE(runUntil([] { return varo().isAttacking; }, 4));
    putCat(varoAt() + Vector3(0, 0, -12));
    frames(1);
    EXPECT_FALSE(varo().isFollowing);
    EXPECT_LT(flat(agent().destination(), Vector3(0, 0, 6)), 0.1f);
    EXPECT_TRUE(agent().isStopped()) << "nothing resumes her";
    const Vector3 at = varoAt();
    seconds(3);
    EXPECT_LT(glm::length(varoAt() - at), 1e-3f);
    EXPECT_TRUE(agent().isStopped());
}

TEST_F(antagonists_Varo, AWaitStartedBeforeAChaseRunsToItsEnd) {
    Options o;
    // She waits within 2 units of the point at z = 6, so the cat is at most 8 units away and stays
    // in chase range.
    o.cat = Vector3(0, 0, 12);
    load(scene(o));
    ASSERT_TRUE(runUntil([] { return varo().isWaiting; }, 6));
    varo().animatorsettrue1();
    frames(1);
    EXPECT_TRUE(varo().isWaiting);
    EXPECT_LT(flat(agent().destination(), Vector3(0, 0, 12)), 0.1f)
        << "the chase sets the destination meanwhile";
    ASSERT_TRUE(runUntil([] { return !varo().isWaiting; }, 1.1));
    EXPECT_EQ(varo().currentPatrolIndex, 2) << "the wait still advances the patrol";
    // The frame that ends the wait may still point her at patrol point 2. The chase step sets the
    // destination again on the next one.
    frames(1);
    EXPECT_LT(flat(agent().destination(), Vector3(0, 0, 12)), 0.1f) << "and the chase takes over again";
    EXPECT_FALSE(agent().isStopped());
}

// ---- hurt --------------------------------------------------------------------------------------

TEST_F(antagonists_Varo, AShotStopsHerForAFrameAndTheEndOfTheHurtClipSendsHerAfterTheCat) {
    Options o;
    o.cat = Vector3(0, 0, -8);
    load(scene(o));
    frames(1);
    varo().animatorsettrue1();
    seconds(0.3);
    // The two calls differ by one character: animatorsettrue1 turns her angry, while
    // animatorsettrue is the hit, which stops her, sets "hurt" and shows the effect.
    varo().animatorsettrue();
    EXPECT_TRUE(animator().GetBool("hurt"));
    EXPECT_TRUE(agent().isStopped());
    EXPECT_TRUE(obj("varohurt").activeSelf());
    frames(1);
    EXPECT_FALSE(agent().isStopped()) << "the chase step resumes a shot Varo";
    EXPECT_EQ(animator().currentStateName(), "Hurt");
    // The agent is moving again long before this. The parameter and the effect last until the
    // clip's closing event, which clears both.
    ASSERT_TRUE(runUntil([] { return !animator().GetBool("hurt"); }, 1.5)) << "the hurt clip's closing event";
    EXPECT_FALSE(obj("varohurt").activeSelf());
    EXPECT_TRUE(obj("varoangry").activeSelf());
    EXPECT_TRUE(varo().isFollowing);
    EXPECT_EQ(errors(), 0);
}

TEST_F(antagonists_Varo, HurtSetOnHerAnimatorAloneStillEndsInAChase) {
    // As the pee stream does: only the parameter, no stop and no effect.
    Options o;
    o.cat = Vector3(4, 0, 4);
    load(scene(o));
    seconds(0.5);
    animator().SetBool("hurt", true);
    seconds(0.1);
    // Checked while the clip is still playing: it is the clip's closing event that makes her
    // angry, not the parameter being set.
    EXPECT_FALSE(varo().isFollowing);
    EXPECT_FALSE(obj("varohurt").activeSelf());
    ASSERT_TRUE(runUntil([] { return varo().isFollowing; }, 1.5));
    EXPECT_FALSE(animator().GetBool("hurt"));
    EXPECT_TRUE(obj("varoangry").activeSelf());
    EXPECT_TRUE(closeIn(2.5f)) << "she goes after the cat";
}

// ---- registration ----------------------------------------------------------------------------------

TEST_F(antagonists_Varo, ASecondVaroDestroysItsOwnObjectAndAReloadedSceneRegistersAfresh) {
    Options o;
    o.secondVaro = true;
    load(scene(o));
    // Checked before a frame has run, so registration is part of loading. The frame that follows
    // lets the second Varo's removal take effect.
    EXPECT_TRUE(AICharacter::Instance == &varo());
    frames(1);
    EXPECT_EQ(FindByName("Varo2"), nullptr);
    EXPECT_NE(FindByName("Varo"), nullptr);
    EXPECT_EQ(FindObjectsOfType<AICharacter>().size(), 1u);

    // Loaded without an engine reset, so the static Instance survives from the scene before. If it
    // still counted as taken, the new Varo would destroy herself; the frame below gives such a
    // removal time to show.
    load(scene({}));
    EXPECT_TRUE(AICharacter::Instance) << "the old registration read empty, so the new Varo took it";
    EXPECT_TRUE(AICharacter::Instance == &varo());
    frames(1);
    EXPECT_NE(FindByName("Varo"), nullptr);
}

}  // namespace
}  // namespace mewo::testing
