// The weapon side: routing of the fire control by the selected weapon, the projectile guns and
// their muzzle effect, self-propelled projectiles and their hits, timed removal, the shipped
// projectile templates counting the quests of their hits, and the green line through children.
#include "antagonists/AICharacter.h"
#include "cat/bullet.h"
#include "cat/csahgun.h"
#include "cat/gunmanager.h"
#include "cat/gunscript.h"
#include "cat/linerenderer.h"
#include "cat/projectile.h"
#include "cat_test.h"
#include "platform/anim/animator.h"
#include "platform/anim/visuals.h"
#include "platform/nav/nav.h"

namespace mewo::testing {
namespace {

// Fires the guns in a fixture room and checks what comes of it: copies of the projectile, muzzle
// effects, quest counters, log lines and bills. A test builds the room with start(), which takes
// the target's tag, extra fields for gun 0 and extra objects, then fires through the manager or a
// gun directly and lets game time pass. Tables of cases restart the engine for each row, because
// shots, counters and log lines would otherwise carry over. The last test leaves the guns aside
// and follows a line drawn through child objects.
struct cat_Guns : CatTest {
    // Gun 0 fires "shot" from (0, 1, 0) along +z; gun 1 has no projectile; the cash gun has a stack
    // of 30. A wall stands 10 units along x; "target" (tag set per test) 6 units along z.
    static std::string scene(const std::string& targetTag = "Untagged", const std::string& g0Fields = "",
                             const std::string& more = "") {
        // The text is assembled from pieces, so the caller's additions must begin with a comma:
        // g0Fields continues the gun's component and more continues the object list. The "shot"
        // template has no gravity and removes itself after 0.5 s, which bounds the time a test has
        // to observe it in flight.
        return R"({"templates": {"shot": {"name": "Shot",
                   "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1},
                                  {"type": "projectile", "speed": 5}, {"type": "bullet", "lifeTime": 0.5}]}},
          "objects": [)" +
               managers() + R"(,
      {"id": "gm", "name": "GunManager",
       "components": [{"type": "gunmanager", "guns": ["#g0/gunscript", "#g1/gunscript"], "cashgun": "#cash/csahgun"}]},
      {"id": "g0", "name": "DartGun", "components": [{"type": "gunscript", "projectilePrefab": "$shot",
         "firePoint": "#fp0", "fireparticle": "#fx0")" +
               g0Fields + R"(}],
       "children": [{"id": "fp0", "name": "FirePoint", "transform": {"position": [0, 1, 0]}},
                    {"id": "fx0", "name": "Flash", "active": false}]},
      {"id": "g1", "name": "EmptyGun", "components": [{"type": "gunscript", "fireparticle": "#fx1"}],
       "children": [{"id": "fx1", "name": "Flash1", "active": false}]},
      {"id": "cash", "name": "CashGun", "components": [{"type": "csahgun", "moneyParticleSystem": "#money/ParticleSystem",
         "visualBillPrefab": "$bill", "stackContainer": "#stack", "fireRate": 0}],
       "children": [{"id": "stack", "name": "Stack"},
                    {"id": "money", "name": "Money", "components": [{"type": "ParticleSystem", "playOnAwake": false}]}]},
      {"id": "target", "name": "Target", "tag": ")" +
               targetTag + R"(", "transform": {"position": [0, 1, 6]},
       "components": [{"type": "BoxCollider", "size": [2, 2, 0.5]}]},
      {"id": "wall", "name": "Wall", "transform": {"position": [10, 1, 0]},
       "components": [{"type": "BoxCollider", "size": [0.5, 4, 4]}]})" +
               more + "]}";
    }
    void start(const std::string& targetTag = "Untagged", const std::string& g0Fields = "",
               const std::string& more = "") {
        load(scene(targetTag, g0Fields, more));
        frames(2);
    }
    static gunmanager& manager() { return comp<gunmanager>("gm"); }
    static void aimGun0(const Vector3& direction) {
        // Unturned, the fire point faces +z, straight at the target. Tests that need an
        // undisturbed flight turn it to -x, away from both the target and the wall.
        obj("fp0").transform().setRotation(lookRotation(direction));
    }
};

TEST_F(cat_Guns, TheFireControlGoesToTheSelectedWeapon) {
    struct Case {
        int selection;
        int shots, bills;  // copies of "Shot" and bills left afterwards
        bool flash0, flash1;
        bool error;
    };
    // The manager holds two guns, so 0 and 1 pick one of them. Both 3 and 7 reach the cash gun and
    // cost it one of its 30 bills. 2 and -1 match no weapon, and the call must end in one error
    // line with nothing fired.
    const Case cases[] = {
        {0, 1, 30, true, false, false},  {1, 0, 30, false, true, false}, {3, 0, 29, false, false, false},
        {7, 0, 29, false, false, false}, {2, 0, 30, false, false, true}, {-1, 0, 30, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        restart();
        start();
        // The static instance has to follow the restart: it must point at this scene's manager,
        // not at the one from the previous row.
        EXPECT_EQ(gunmanager::instance.get(), &manager());
        manager().shootgunnumber(c.selection);
        EXPECT_EQ(manager().shootguns, c.selection);
        guarded(manager(), "shootgun", [] { manager().shootgun(); });
        EXPECT_EQ(count("Shot"), c.shots);
        EXPECT_EQ(comp<csahgun>("cash").visualBills.size(), static_cast<std::size_t>(c.bills));
        EXPECT_EQ(shown("fx0"), c.flash0);
        EXPECT_EQ(shown("fx1"), c.flash1);
        EXPECT_EQ(errors(), c.error ? 1 : 0) << errorText();
    }
}

TEST_F(cat_Guns, AGunWithoutAProjectileFlashesForGood) {
    start();
    comp<gunscript>("g1").Shoot();
    // Three times the one second after which gun 0's effect ends, so a scheduled hide would have
    // shown by now.
    seconds(3);
    EXPECT_TRUE(shown("fx1")) << "no hide was scheduled";
}

TEST_F(cat_Guns, TheMuzzleEffectEndsOneSecondAfterEachShot) {
    start();
    gunscript& g = comp<gunscript>("g0");
    g.Shoot();
    // The shots fall at 0 and 0.5 s, and each schedules its own hide, at 1.0 and 1.5 s. The checks
    // come at 0.95, 1.05 and 1.55 s, on either side of those moments.
    seconds(0.5);
    g.Shoot();
    seconds(0.45);
    EXPECT_TRUE(shown("fx0"));
    seconds(0.1);
    EXPECT_FALSE(shown("fx0")) << "1 s after the first shot, although a second one followed";
    // The first hide has already switched the effect off, so it is shown again by hand at 1.05 s;
    // otherwise the second hide at 1.5 s would have nothing visible to change.
    obj("fx0").SetActive(true);
    seconds(0.5);
    EXPECT_FALSE(shown("fx0")) << "and again 1 s after the second";
    EXPECT_EQ(count("Shot"), 0) << "both shots have run out of lifetime or hit nothing";
}

TEST_F(cat_Guns, AProjectileFliesAtItsOwnSpeedOnTopOfTheLaunchSpeed) {
    start("Untagged", R"(, "projectileSpeed": 4)");
    aimGun0(Vector3(-1, 0, 0));  // nothing that way
    comp<gunscript>("g0").Shoot();
    GameObject* shot = firstNamed("Shot");
    ASSERT_NE(shot, nullptr);
    EXPECT_LT(glm::length(shot->transform().position() - Vector3(0, 1, 0)), 1e-5f);
    // Only the launch speed is in the body's velocity. The projectile's own 5 per second is not
    // part of it and shows up in the distance covered.
    EXPECT_LT(glm::length(shot->GetComponent<Rigidbody>()->velocity() - Vector3(-4, 0, 0)), 1e-4f);
    // A quarter of a second is half the bullet's lifetime, so the object behind the pointer still
    // exists when its position is read.
    seconds(0.25);
    // 4 from the body plus 5 of its own, for a quarter of a second.
    EXPECT_NEAR(shot->transform().position().x, -9.0f * 0.25f, 0.1f);
    EXPECT_NEAR(shot->transform().position().y, 1.0f, 1e-3f);
}

TEST_F(cat_Guns, ABulletRemovesItsObjectAfterItsLifetime) {
    start();
    aimGun0(Vector3(-1, 0, 0));
    comp<gunscript>("g0").Shoot();
    // The two checks, at 0.45 and 0.55 s, enclose the lifetime of 0.5 s. Nothing stands along -x,
    // so a touch cannot remove the shot first.
    seconds(0.45);
    EXPECT_EQ(count("Shot"), 1);
    seconds(0.1);
    EXPECT_EQ(count("Shot"), 0);
}

TEST_F(cat_Guns, AProjectileEndsAtTheFirstTouchAndHurtsOnlyAnEnemy) {
    struct Case {
        const char* tag;
        bool varo;  // the target carries Varo's component
        int logs;
    };
    const Case cases[] = {
        {"Untagged", false, 0}, {"Enemy", false, 1}, {"Enemy", true, 1}, {"Human", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tag << (c.varo ? " with AICharacter" : ""));
        restart();
        // At 20 + 5 = 25 units per second the shot covers the 5.75 units to the target's near face
        // in about 0.23 s. That is well before the check at 0.4 s, which itself comes before the
        // lifetime of 0.5 s runs out, so only the touch can have removed it.
        start(c.tag, R"(, "projectileSpeed": 20)",
              c.varo ? R"(, {"id": "angry", "name": "Angry", "active": false},
                           {"id": "hurtfx", "name": "HurtEffect", "active": false},
                           {"id": "swing", "name": "Swing", "active": false})"
                     : "");
        if (c.varo) {
            GameObject& t = obj("target");
            // The controller has to be in place before the hit, since the test reads the "hurt"
            // parameter back from this animator.
            t.AddComponent<Animator>().setRuntimeAnimatorController(Assets::find<AnimatorController>("Varo"));
            t.AddComponent<NavMeshAgent>();
            auto& varo = t.AddComponent<AICharacter>();
            // The character is added from code, so its references are not filled from the scene.
            // They are set here before frames run and before the shot arrives.
            varo.angry = &obj("angry");
            varo.particle = &obj("hurtfx");
            varo.Varo_Collider = &obj("swing");
            frames(2);
        }
        comp<gunscript>("g0").Shoot();
        seconds(0.4);
        EXPECT_EQ(count("Shot"), 0) << "gone at the touch, before its lifetime";
        // The text is compared exactly, leading space included. An enemy is logged once with or
        // without the character component.
        EXPECT_EQ(lines(LogLevel::Info, " Hit Enemy!"), c.logs);
        if (c.varo) {
            EXPECT_TRUE(comp<Animator>("target").GetBool("hurt"));
            EXPECT_TRUE(shown("hurtfx"));
        }
        EXPECT_EQ(errors(), 0) << errorText();
    }
}

TEST_F(cat_Guns, TheShippedProjectilesCountTheQuestOfWhatTheyHit) {
    struct Case {
        const char* templ;
        const char* tag;
        int quest;  // -1: none
    };
    const Case cases[] = {
        {"projectile_dart", "Enemy", 0},        {"projectile_water", "Enemy", 0},
        {"projectile_bazooka", "Enemy", 7},     {"projectile_dart", "Human", 5},
        {"projectile_water", "Human", 5},       {"projectile_bazooka", "Human", -1},
        {"projectile_bazooka", "Untagged", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.templ << " at " << c.tag);
        restart();
        // This writes "projectilePrefab" a second time in the same JSON object, after "$shot"; the
        // test relies on the later value winning.
        start(c.tag, std::string(R"(, "projectilePrefab": "$)") + c.templ + "\"");
        comp<gunscript>("g0").Shoot();
        seconds(1);
        // All nine counters are compared, so a hit that also counted toward another quest fails
        // too. A quest of -1 leaves the expectation at all zeros.
        std::vector<int> expected(9, 0);
        if (c.quest >= 0) expected[static_cast<std::size_t>(c.quest)] = 1;
        EXPECT_EQ(quests(), expected);
        EXPECT_FALSE(firstNamed("Dart") || firstNamed("WaterShot") || firstNamed("Rocket"))
            << "the projectile ends at the touch";
        EXPECT_EQ(errors(), 0) << errorText();
    }
}

TEST_F(cat_Guns, TheLineRunsGreenThroughTheShownDescendantsInHierarchyOrder) {
    start("Untagged", "", R"(,
      {"id": "line", "name": "Line", "transform": {"position": [0, 0, 50]},
       "components": [{"type": "LineRenderer"}, {"type": "linerenderer"}],
       "children": [
         {"id": "a", "name": "A", "transform": {"position": [1, 0, 0]}},
         {"id": "b", "name": "B", "active": false, "children": [{"id": "b1", "name": "B1"}]},
         {"id": "c", "name": "C", "transform": {"position": [0, 2, 0]},
          "children": [{"id": "c1", "name": "C1", "transform": {"position": [0, 0, 3]}}]}]},
      {"id": "lone", "name": "Lone", "components": [{"type": "LineRenderer"}, {"type": "linerenderer"}]})");
    LineRenderer& line = comp<LineRenderer>("line");
    EXPECT_EQ(line.startWidth, 0.2f);
    EXPECT_EQ(line.endWidth, 0.2f);
    EXPECT_EQ(line.startColor, (Color{0, 1, 0, 1}));
    EXPECT_EQ(line.endColor, (Color{0, 1, 0, 1}));
    EXPECT_TRUE(line.useWorldSpace);
    // World positions, parents before their children: the line's object stands at z = 50, so c is
    // (0, 2, 50) and c1, 3 further along z, is (0, 2, 53). The hidden b takes its child b1 out
    // with it.
    const std::vector<Vector3> expected = {{1, 0, 50}, {0, 2, 50}, {0, 2, 53}};
    EXPECT_EQ(line.positions, expected);
    EXPECT_EQ(comp<LineRenderer>("lone").positionCount(), 0) << "no children, no line";

    obj("b").SetActive(true);
    obj("c1").transform().setLocalPosition(Vector3(0, 0, 4));
    frames(1);
    // Showing b brings in two points, b and b1. Neither has an offset, so both lie at the line's
    // own position, and the repeated point is kept.
    const std::vector<Vector3> more = {{1, 0, 50}, {0, 0, 50}, {0, 0, 50}, {0, 2, 50}, {0, 2, 54}};
    EXPECT_EQ(line.positions, more) << "followed every frame";

    obj("b").SetActive(false);
    // c1 stays active itself, but it must leave the line along with its hidden parent.
    obj("c").SetActive(false);
    frames(1);
    EXPECT_EQ(line.positions, (std::vector<Vector3>{{1, 0, 50}})) << "one child: a single point";
    obj("a").SetActive(false);
    frames(1);
    // The last point must be cleared too; a line that skipped its update when no child is shown
    // would keep the point of a.
    EXPECT_EQ(line.positionCount(), 0);
    EXPECT_EQ(errors(), 0) << errorText();
}

}  // namespace
}  // namespace mewo::testing
