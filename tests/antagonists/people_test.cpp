// The waypoint people: patrol and its arrival threshold, the chase started by a fast thrown object or
// by being peed on, attacks on a cooldown with the camera shake and the level-fail panel after them,
// losing the cat, and the missing pieces they report.
#include <fmt/format.h>

#include <cmath>

#include "antagonists/camerashake.h"
#include "antagonists/enemyai.h"
#include "antagonists_test.h"
#include "platform/anim/animator.h"
#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"

namespace mewo::testing {
namespace {

// Adds a scene builder with options and short accessors for the person under test. The accessors
// look their objects up by id on each call, so they stay usable after a test resets the engine and
// loads another scene.
struct antagonists_People : AntagonistsTest {
    void SetUp() override {
        // This override replaces the base SetUp, so the base has to be called by hand to clear the
        // engine and the log. The controllers are loaded for the "@Person" that every scene here
        // names.
        AntagonistsTest::SetUp();
        loadControllers(std::filesystem::path(MEWO_SOURCE_DIR) / "assets/controllers.json");
    }

    struct Options {
        float patrolSpeed = 2;
        std::vector<Vector3> waypoints{{0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
        bool cat = true;
        Vector3 catAt{0, 0, -12};
        bool shaker = true;
    };

    // A person at the origin, a camera with its shaker and level-fail panel, and the cat.
    static std::string scene(const Options& o) {
        auto vec = [](const Vector3& v) { return fmt::format("[{}, {}, {}]", v.x, v.y, v.z); };
        std::string ids, markers;
        for (std::size_t i = 0; i < o.waypoints.size(); ++i) {
            // An empty waypoint list leaves both strings empty, and the scene is still valid JSON.
            // Otherwise ids are separated by commas, while each marker starts with one because it
            // follows the person object.
            ids += fmt::format("{}\"#w{}\"", i ? ", " : "", i);
            markers += fmt::format(R"(, {{"id": "w{0}", "name": "W{0}", "transform": {{"position": {1}}}}})",
                                   i, vec(o.waypoints[i]));
        }
        // Doubled braces are literal braces to fmt; the single pairs take the ids, the speed and
        // the markers.
        std::string s = fmt::format(R"({{"objects": [
          {{"id": "person", "name": "Person", "tag": "Human",
           "components": [{{"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]}},
                          {{"type": "Animator", "controller": "@Person"}},
                          {{"type": "enemyai", "anim": "#person/Animator", "waypoints": [{}],
                            "patrolSpeed": {}}}]}}{})",
                                    ids, o.patrolSpeed, markers);
        if (o.shaker)
            s += R"(, {"id": "camera", "name": "Camera", "transform": {"position": [0, 1.6, 0]},
                       "components": [{"type": "camerashake", "levelfail": "#levelfail"}]},
                     {"id": "levelfail", "name": "LevelFail", "active": false})";
        if (o.cat)
            s += fmt::format(
                R"(, {{"id": "cat", "name": "Cat", "tag": "Player", "transform": {{"position": {}}}}})",
                vec(o.catAt));
        return s + "]}";
    }

    static enemyai& person() { return comp<enemyai>("person"); }
    static Animator& anim() { return comp<Animator>("person"); }
    static Vector3 personAt() { return obj("person").transform().position(); }
    static void putCat(const Vector3& p) { obj("cat").transform().setPosition(p); }
    static bool param(const char* name) {
        // The result is false when the lookup fails as well as when the parameter is off.
        FieldValue v;
        return anim().parameterValue(name, v) && v.boolean;
    }
};

// ---- patrol -----------------------------------------------------------------------------------

TEST_F(antagonists_People, SheWalksTheLoopAndMovesOnWithinAFifthOfAUnitOfEachWaypoint) {
    load(scene({}));
    struct Arrival {
        int index;
        float distance;
    };
    std::vector<Arrival> arrivals;
    // Four arrivals cover 4 + 4 + 4 + 5.7 units, about 8.8 s at speed 2, so the limit of 12 s
    // leaves room to spare.
    for (int i = 0; i < 60 * 12 && arrivals.size() < 4; ++i) {
        // The index is read before the frame, so when it changes it still names the waypoint just
        // reached.
        const int before = person().currentWaypoint;
        frames(1);
        EXPECT_TRUE(param("isMoving"));
        EXPECT_FALSE(param("isIdle"));
        EXPECT_FALSE(param("isAttack"));
        if (person().currentWaypoint != before) {
            const Vector3 w = obj(fmt::format("w{}", before)).transform().position();
            arrivals.push_back({before, distance(personAt(), w)});
        }
    }
    ASSERT_EQ(arrivals.size(), 4u);
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].index, static_cast<int>(i % 3)) << "in order, wrapping to the first";
        EXPECT_LT(arrivals[i].distance, 0.2f);
        // She covers about 0.033 units a frame, so the first position inside 0.2 is still more
        // than 0.16 away; a smaller distance would mean she had walked on past the threshold.
        EXPECT_GT(arrivals[i].distance, 0.1f) << "moves on as soon as she is inside the threshold";
    }
    // Facing the way she walks, upright: from the last waypoint back toward the first.
    const Vector3 f = obj("person").transform().forward();
    EXPECT_NEAR(f.y, 0, 1e-4f);
    // The loop ends on the frame of the fourth arrival, so she still faces along the last leg,
    // from (4, 0, 0) to (0, 0, 4).
    EXPECT_GT(glm::dot(f, glm::normalize(Vector3(-1, 0, 1))), 0.999f);
    EXPECT_EQ(errors(), 0);
}

TEST_F(antagonists_People, TheArrivalTestNeedsSmallStepsAndIsThreeDimensional) {
    struct Case {
        const char* what;
        float speed;
        Vector3 waypoint;
        bool arrives;
    };
    // At speed 30 she moves 0.5 a frame, to z = 0.5, 1.0 and 1.5 and then back to 1.0. Both 1.0
    // and 1.5 are 0.25 from the waypoint at 1.25, so she never gets within 0.2. At speed 2 the
    // steps are small enough to land inside.
    const Case cases[] = {
        {"2 units per second", 2, {0, 0, 1.25f}, true},
        {"half a unit per frame overshoots and swings across", 30, {0, 0, 1.25f}, false},
        {"a raised waypoint is approached in the air", 2, {0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::reset();
        Log::clear();
        Options o;
        o.patrolSpeed = c.speed;
        o.waypoints = {c.waypoint, {0, 0, -3}};
        load(scene(o));
        float highest = 0;
        const bool arrived = runUntil(
            [&] {
                highest = std::max(highest, personAt().y);
                return person().currentWaypoint == 1;
            },
            3);
        EXPECT_EQ(arrived, c.arrives);
        if (!c.arrives) {
            EXPECT_LT(distance(personAt(), c.waypoint), 0.5f) << "stuck swinging around the point";
        }
        if (c.waypoint.y > 0) {
            // She stops up to 0.2 short along a slope that rises 1 in 2.24, so her height on
            // arrival is about 0.91.
            EXPECT_GT(highest, 0.8f) << "she rises toward it";
        }
    }
}

TEST_F(antagonists_People, WithoutWaypointsSheStandsWithTheWalkParametersStillSet) {
    Options o;
    o.waypoints.clear();
    load(scene(o));
    seconds(1);
    EXPECT_EQ(personAt(), Vector3(0, 0, 0));
    EXPECT_TRUE(param("isMoving"));
    EXPECT_EQ(errors(), 0);
}

// ---- what starts a chase ------------------------------------------------------------------------

TEST_F(antagonists_People, OnlyAFastThrownHouseholdObjectStartsAChase) {
    struct Case {
        const char* tag;
        float speed;
        bool chases;
    };
    const Case cases[] = {
        {"PickObjects", 6, true}, {"PickObjects", 2, true}, {"PickObjects", 0.6f, false},
        {"Untagged", 6, false},   {"Enemy", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tag << " at " << c.speed);
        Engine::reset();
        Log::clear();
        Options o;
        // Without waypoints she stands at the origin, so the distance the thrown object has to
        // travel is known.
        o.waypoints.clear();
        o.catAt = Vector3(0, 0, -5);  // close enough to keep chasing
        load(scene(o));
        frames(1);
        GameObject& thrown = CreateGameObject("Thrown");
        thrown.tag = c.tag;
        thrown.transform().setPosition(Vector3(0, 1, -0.8f));
        auto& body = thrown.AddComponent<Rigidbody>();
        body.useGravity = false;
        thrown.AddComponent<SphereCollider>().radius = 0.2f;
        // The object's centre starts 0.8 away and touches her at 0.3 + 0.2 = 0.5. Even at 0.6
        // units a second it covers that gap of 0.3 in half a second, so the slow case does reach
        // her and is turned down for its speed.
        body.setVelocity(Vector3(0, 0, c.speed));
        seconds(1);
        EXPECT_EQ(person().isChasing, c.chases);
        EXPECT_EQ(infoLinesEqual("Enemy hit by moving PickObject!"), c.chases ? 1 : 0);
    }
}

TEST_F(antagonists_People, PeedOnSheFreezesAndThenChasesAndASecondPeeDoesNotExtendThePause) {
    Options o;
    o.catAt = Vector3(0, 0, -6);
    load(scene(o));
    seconds(0.5);
    const Vector3 frozenAt = personAt();
    const double start = Time::time();
    person().PeedOn(3);
    EXPECT_TRUE(person().isPaused);
    EXPECT_FALSE(param("isMoving"));
    // The parameters change during the call, but the animator's state is read a frame later, after
    // it has had a chance to follow them.
    frames(1);
    EXPECT_EQ(anim().currentStateName(), "Peed");
    seconds(1.5);
    // This comes about 1.5 s into the pause, so a pause that started over would end near 4.5 s and
    // fail the time check below.
    person().PeedOn(3);  // the pee stream reports every hit
    ASSERT_TRUE(runUntil([] { return !person().isPaused; }, 3));
    EXPECT_NEAR(Time::time() - start, 3.0, 1.0 / 60 + 1e-6) << "the first pause's 3 s, not 4.5";
    EXPECT_TRUE(person().isChasing);
    EXPECT_TRUE(param("isMoving"));
    EXPECT_FALSE(param("isIdle"));
    EXPECT_LT(glm::length(personAt() - frozenAt), 1e-5f) << "frozen all along";
    // Measured at the moment the pause ends. One frame and half a second at chase speed 4 then
    // bring her about 2.07 units closer.
    const float away = distance(personAt(), obj("cat").transform().position());
    frames(1);
    EXPECT_EQ(anim().currentStateName(), "Damage");
    seconds(0.5);
    EXPECT_NEAR(away - distance(personAt(), obj("cat").transform().position()), 4 * (0.5f + 1.0f / 60), 0.05f)
        << "running at the cat";
}

// ---- the chase, attacks and the camera shake -------------------------------------------------------

TEST_F(antagonists_People, InRangeSheAttacksEveryCooldownAndEachAttackShakesTheCameraHalfASecondLater) {
    Options o;
    o.catAt = Vector3(0, 0, -1.2f);
    o.waypoints.clear();
    load(scene(o));
    seconds(0.5);  // past the first cooldown from game time 0
    person().isChasing = true;
    const Vector3 rest = obj("camera").transform().localPosition();
    const Vector3 standing = personAt();
    std::vector<double> attacks;
    double shakeStart = -1, levelFail = -1;
    for (int i = 0; i < 60 * 3; ++i) {
        // An attack is recognised by a new log line, so comparing the count around a single frame
        // gives its time to within that frame.
        const int before = infoLinesEqual("Enemy Attacks Player!");
        frames(1);
        if (infoLinesEqual("Enemy Attacks Player!") != before) {
            attacks.push_back(Time::time());
            EXPECT_TRUE(param("isAttack"));
            EXPECT_FALSE(param("isMoving"));
        }
        // A value of -1 means not seen yet, so only the first shake and the first showing of the
        // panel are timed, although later attacks shake the camera as well.
        if (shakeStart < 0 && obj("camera").transform().localPosition() != rest) shakeStart = Time::time();
        if (levelFail < 0 && obj("levelfail").activeSelf()) levelFail = Time::time();
    }
    ASSERT_EQ(attacks.size(), 3u);
    EXPECT_NEAR(attacks[1] - attacks[0], 1.0, 1.0 / 60 + 1e-6);
    EXPECT_NEAR(attacks[2] - attacks[1], 1.0, 1.0 / 60 + 1e-6);
    EXPECT_NEAR(shakeStart - attacks[0], 0.5, 1.0 / 60 + 1e-6);
    // The 2 s are the 0.5 s delay, the 0.5 s shake and the 1 s wait. The waits follow one another
    // and each can end a little late, hence the allowance of two frames.
    EXPECT_NEAR(levelFail - attacks[0], 2.0, 2.0 / 60 + 1e-6) << "shake 0.5 s, then the panel 1 s after it";
    EXPECT_LT(glm::length(personAt() - standing), 1e-5f) << "she does not move while in range";
}

TEST_F(antagonists_People, TheShakeComesEvenWhenTheCatHasRunMeanwhile) {
    Options o;
    o.catAt = Vector3(0, 0, -1.2f);
    o.waypoints.clear();
    load(scene(o));
    // The first cooldown of 1 s counts from time 0, so after 1.1 s she is ready to attack on the
    // next frame.
    seconds(1.1);
    person().isChasing = true;
    frames(1);
    ASSERT_EQ(infoLinesEqual("Enemy Attacks Player!"), 1);
    // The cat is moved between the attack and its shake, which is still half a second away. Losing
    // the cat ends the chase but must not cancel that shake or the panel after it.
    putCat(Vector3(0, 0, -20));
    frames(1);
    EXPECT_FALSE(person().isChasing);
    seconds(2.1);
    EXPECT_TRUE(obj("levelfail").activeSelf());
}

TEST_F(antagonists_People, SheChasesAtChaseSpeedAndLetsGoBeyondTheLoseDistance) {
    Options o;
    o.catAt = Vector3(0, 0, -7);
    load(scene(o));
    frames(1);
    person().isChasing = true;
    const Vector3 from = personAt();
    seconds(0.5);
    EXPECT_NEAR(glm::length(personAt() - from), 4 * 0.5f, 0.05f) << "chaseSpeed 4";
    EXPECT_LT(personAt().z, from.z) << "toward the cat";
    EXPECT_TRUE(param("isMoving"));

    const int waypoint = person().currentWaypoint;
    // Placed relative to where she stands now, so the gap is 8.5 however far she has run. The
    // chase held at 7 units, which puts the lose distance between the two.
    putCat(personAt() + Vector3(0, 0, -8.5f));
    frames(1);
    EXPECT_FALSE(person().isChasing);
    EXPECT_FALSE(param("isAttack"));
    EXPECT_TRUE(param("isMoving"));
    // Measured after the frame in which she gave up, so the next half second is pure patrol: 2 ×
    // 0.5 = 1 unit closer to the waypoint.
    const float before = distance(personAt(), obj(fmt::format("w{}", waypoint)).transform().position());
    seconds(0.5);
    EXPECT_EQ(person().currentWaypoint, waypoint);
    EXPECT_NEAR(before - distance(personAt(), obj(fmt::format("w{}", waypoint)).transform().position()), 1.0f,
                0.05f)
        << "back on the patrol, at patrolSpeed, toward the same waypoint";
}

// ---- missing pieces --------------------------------------------------------------------------------

TEST_F(antagonists_People, WithoutTheCatSheOnlyPatrolsAndSaysWhy) {
    Options o;
    o.cat = false;
    load(scene(o));
    frames(1);
    EXPECT_EQ(linesWith(LogLevel::Error, "enemyai.Start: no object tagged \"Player\""), 1);
    // The pause of 0.5 s ends within the next second and starts a chase, even though there is no
    // cat to run after.
    person().PeedOn(0.5f);
    seconds(1);
    EXPECT_TRUE(person().isChasing);
    const Vector3 at = personAt();
    seconds(1);
    EXPECT_EQ(personAt(), at) << "the chase step has nobody to chase";
    // Still only the error from the start: the chase step passes over the missing cat without
    // reporting it each frame.
    EXPECT_EQ(errors(), 1);
}

TEST_F(antagonists_People, WithoutACameraShakerTheAttackIsLoggedAndTheShakeIsAnError) {
    Options o;
    o.catAt = Vector3(0, 0, -1.2f);
    o.waypoints.clear();
    o.shaker = false;
    load(scene(o));
    seconds(1.1);
    person().isChasing = true;
    // The shake is due half a second after the attack, so one second is enough to see it reported.
    // Another attack may fall at the end of this stretch, so the counts are lower bounds.
    seconds(1);
    EXPECT_GE(infoLinesEqual("Enemy Attacks Player!"), 1);
    EXPECT_GE(linesWith(LogLevel::Error, "enemyai.ShakeCamera: missing reference to camerashake"), 1);
}

}  // namespace
}  // namespace mewo::testing
