// The pee stream's collisions: a puddle per collision event on ordinary surfaces, turned to the
// surface and lifted off it; no puddle on Varo or a person, who react instead. Real particles
// from a jet at (0, 2, 0) that can be aimed at a floor, a wall, a ceiling, Varo and people.
#include "antagonists/enemyai.h"
#include "cat/particlepuddlespawner.h"
#include "cat_test.h"
#include "platform/anim/animator.h"
#include "platform/anim/particles.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

// Fires single particles from a jet at chosen targets and checks what each hit leaves behind: a
// puddle on plain surfaces, or a reaction and log lines on things tagged Enemy or Human. SetUp
// builds the scene, and a test then calls aim(), emit() and reads puddles(), the log or the
// animators. The jet has no spread and no steady rate, so particles come only from Emit() and fly
// along one line, which makes the hit points exact. Puddles stay in the scene, so counts add up
// within a test.
struct cat_Pee : CatTest {
    void SetUp() override {
        CatTest::SetUp();
        // Varo's own controller calls her swing's events, which a stand-in does not have.
        loadControllersFromText(R"({"VaroStandIn": {"parameters": {"hurt": "bool"}, "defaultState": "Idle",
                                                     "states": {"Idle": {"length": 1, "loop": true}}}})",
                                "stand-in controller");
        load(R"({"objects": [
      {"id": "cat", "name": "Cat", "tag": "Player", "transform": {"position": [0, 0, -8]}},
      {"id": "jet", "name": "PeeStream", "transform": {"position": [0, 2, 0]},
       "components": [{"type": "ParticleSystem", "playOnAwake": false, "rateOverTime": 0, "coneAngle": 0,
                       "coneRadius": 0, "startSpeed": 12, "startLifetime": 3, "collision": true},
                      {"type": "particlepuddlespawner", "puddlePrefab": "$puddle", "puddleScale": 2}]},
      {"id": "floor", "name": "Floor", "transform": {"position": [0, -0.5, 0]},
       "components": [{"type": "BoxCollider", "size": [6, 1, 6]}]},
      {"id": "wall", "name": "Wall", "transform": {"position": [0, 2, 5.5]},
       "components": [{"type": "BoxCollider", "size": [6, 6, 1]}]},
      {"id": "ceiling", "name": "Ceiling", "transform": {"position": [0, 6.5, 0]},
       "components": [{"type": "BoxCollider", "size": [6, 1, 6]}]},
      {"id": "varo", "name": "VaroStandIn", "tag": "Enemy", "transform": {"position": [3, 2, 0]},
       "components": [{"type": "BoxCollider", "size": [1, 2, 1]}, {"type": "Animator", "controller": "@VaroStandIn"}]},
      {"id": "person", "name": "Person", "tag": "Human", "transform": {"position": [-3, 2, 0]},
       "components": [{"type": "BoxCollider", "size": [1, 2, 1]}, {"type": "Animator", "controller": "@Person"},
                      {"type": "enemyai", "anim": "#person/Animator"}]},
      {"id": "statue", "name": "Statue", "tag": "Human", "transform": {"position": [0, 2, -3]},
       "components": [{"type": "BoxCollider", "size": [1, 2, 1]}]}
    ]})");
        frames(2);
        // Clearing the log after the start-up frames lets the tests count lines from zero.
        Log::clear();
    }
    static void aim(const Vector3& direction) { obj("jet").transform().setRotation(lookRotation(direction)); }
    // The 40 frames give the particles time to land. The longest flight, slanting to the wall, is
    // about 5.6 units, or roughly 0.47 s at speed 12.
    static void emit(int n) {
        comp<ParticleSystem>("jet").Emit(n);
        frames(40);
    }
    // Returning false keeps the visit going, so it gathers all puddles instead of stopping at the
    // first. The surface test takes the last entry as the newest, so it depends on the visit
    // meeting objects in the order they were made.
    static std::vector<GameObject*> puddles() {
        std::vector<GameObject*> out;
        Engine::get().visit(
            [&](GameObject& o) {
                if (o.name == "Puddle") out.push_back(&o);
                return false;
            },
            true);
        return out;
    }
};

TEST_F(cat_Pee, APuddleLiesOnTheSurfaceItLandsOnTurnedToItsNormalAtTheOffset) {
    struct Case {
        const char* surface;
        Vector3 direction, hit, normal;
    };
    // The hit points follow from the boxes: the wall is centred at z = 5.5 and 1 deep, so its near
    // face is at z = 5. The slanting shot rises 0.5 per unit of z from height 2 and meets that
    // face at 2 + 5 * 0.5 = 4.5. Its normal is still the wall's, so a puddle turned to the flight
    // direction would fail.
    const Case cases[] = {
        {"floor", {0, -1, 0}, {0, 0, 0}, {0, 1, 0}},
        {"wall", {0, 0, 1}, {0, 2, 5}, {0, 0, -1}},
        {"ceiling", {0, 1, 0}, {0, 6, 0}, {0, -1, 0}},  // upside down
        {"wall, slanting", {0, 0.5f, 1}, {0, 4.5f, 5}, {0, 0, -1}},
    };
    std::size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        aim(c.direction);
        emit(1);
        const auto all = puddles();
        // The puddles of earlier cases are still there, hence made + 1. It has to be an ASSERT,
        // because back() on an empty vector is undefined.
        ASSERT_EQ(all.size(), made + 1);
        GameObject& puddle = *all.back();
        ++made;
        const Transform& t = puddle.transform();
        // The puddle sits 0.01 off the surface along the normal, so on the ceiling it is at y =
        // 5.99 and on the wall at z = 4.99.
        EXPECT_LT(glm::length(t.position() - (c.hit + c.normal * 0.01f)), 1e-3f);
        EXPECT_LT(glm::length(t.up() - c.normal), 1e-4f) << "its own up axis follows the normal";
        EXPECT_EQ(t.parent(), nullptr);
        EXPECT_LT(glm::length(t.localScale() - Vector3(0.6f, 0.008f, 0.6f)), 1e-5f) << "template scale x 2";
    }
    // This line is logged for hits on tagged targets, so none may appear for plain surfaces.
    EXPECT_EQ(lines(LogLevel::Info, "seke"), 0);
    EXPECT_EQ(errors(), 0) << errorText();
}

// Puddles are neither merged nor limited: six particles on the same spot leave six puddles at the
// same height, not piled upward.
TEST_F(cat_Pee, AStreamHeldOnOneSpotStacksOnePuddlePerCollisionEvent) {
    aim(Vector3(0, -1, 0));
    emit(6);
    ASSERT_EQ(puddles().size(), 6u);
    for (GameObject* p : puddles())
        EXPECT_LT(glm::length(p->transform().position() - Vector3(0, 0.01f, 0)), 1e-3f);
}

TEST_F(cat_Pee, PeeOnVaroSetsHurtOnEveryReportAndMakesNoPuddle) {
    aim(Vector3(1, 0, 0));
    emit(3);
    EXPECT_TRUE(comp<Animator>("varo").GetBool("hurt"));
    EXPECT_EQ(puddles().size(), 0u);
    EXPECT_EQ(lines(LogLevel::Info, "seke"), 1) << "three particles, one report in that frame";
    EXPECT_EQ(lines(LogLevel::Info, "VaroStandIn"), 1);

    // The flag is cleared by hand to show that a later hit sets it again, not just the first
    // contact.
    comp<Animator>("varo").SetBool("hurt", false);
    emit(1);
    EXPECT_TRUE(comp<Animator>("varo").GetBool("hurt"));
    EXPECT_EQ(lines(LogLevel::Info, "seke"), 2);
    EXPECT_EQ(errors(), 0) << errorText();
}

TEST_F(cat_Pee, PeeOnAPersonFiresIsPeedAndPausesThemAndMakesNoPuddle) {
    aim(Vector3(-1, 0, 0));
    // Emit() is called directly because the emit() helper would run 40 frames. The trigger has to
    // be read in the frame of the hit, before the animator uses it up.
    comp<ParticleSystem>("jet").Emit(1);
    ASSERT_TRUE(runUntil([] { return lines(LogLevel::Info, "seke") == 1; }, 1));
    FieldValue trigger;
    ASSERT_TRUE(comp<Animator>("person").parameterValue("isPeed", trigger));
    EXPECT_TRUE(trigger.boolean) << "fired in the frame of the hit";
    EXPECT_TRUE(comp<enemyai>("person").isPaused) << "PeedOn(3)";
    // The checks fall at about 2.5 s and 3.5 s after the hit, one on each side of the 3 s pause.
    seconds(2.5);
    EXPECT_TRUE(comp<enemyai>("person").isPaused);
    seconds(1);
    EXPECT_FALSE(comp<enemyai>("person").isPaused) << "the pause lasts 3 s";
    EXPECT_EQ(lines(LogLevel::Info, "Person"), 1);
    EXPECT_EQ(puddles().size(), 0u);
    EXPECT_EQ(errors(), 0) << errorText();
}

// The statue has the Human tag but neither an animator nor an enemyai, so the reaction has to cope
// with both being absent without logging an error. The tag alone is enough to prevent a puddle.
TEST_F(cat_Pee, AHumanWhoIsNotAPersonGetsOnlyTheLogLines) {
    aim(Vector3(0, 0, -1));
    emit(1);
    EXPECT_EQ(lines(LogLevel::Info, "seke"), 1);
    EXPECT_EQ(lines(LogLevel::Info, "Statue"), 1);
    EXPECT_EQ(puddles().size(), 0u);
    EXPECT_EQ(errors(), 0) << errorText();
}

TEST_F(cat_Pee, TheShippedPuddleAndBillAreDrawnOnlyWithNoColliderOrBehaviour) {
    for (const char* name : {"puddle", "bill"}) {
        SCOPED_TRACE(name);
        GameObject* t = Engine::get().findTemplate(name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->transform().childCount(), 0);
        std::vector<std::string> types;
        for (auto& c : t->components()) types.push_back(c->typeName());
        // The whole list is compared, order included, so adding any component to either template
        // fails here. A collider on the puddle would give later particles something new to hit
        // above the real surface.
        EXPECT_EQ(types, (std::vector<std::string>{"Transform", "MeshRenderer"}));
    }
}

}  // namespace
}  // namespace mewo::testing
