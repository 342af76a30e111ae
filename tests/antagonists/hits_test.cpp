// What hits do: the hit reporter's quest table, the shake of the one struck, the breakable car, the
// cat's hit box and the defeat view, the props that come loose, and the camera shake before the
// level-fail panel. All through real contacts and triggers.
#include <cmath>

#include "antagonists/AICharacter.h"
#include "antagonists/Attach_Objects.h"
#include "antagonists/Hitbox_.h"
#include "antagonists/Mewo_collision.h"
#include "antagonists/Mewo_shake.h"
#include "antagonists/camerashake.h"
#include "antagonists/carhealth.h"
#include "antagonists_test.h"
#include "flow/Mewo_Game_Manager.h"
#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "quests/Mewo_questmanager.h"

namespace mewo::testing {
namespace {

using antagonists_Hits = AntagonistsTest;

// A target standing at the origin and a ball 3 units in front of it, at rest until thrown.
std::string targetScene(const std::string& tag, bool isbullet, bool bazooka, bool withQuests = true) {
    // The comma after the quest manager is added together with it, so leaving the manager out
    // still gives valid JSON.
    return std::string(R"({"objects": [)") +
           (withQuests ? antagonists_Hits::questManagerObjects() + "," : "") +
           R"(
      {"id": "target", "name": "Target", "tag": ")" +
           tag + R"(", "transform": {"position": [0, 1, 0]},
       "components": [{"type": "BoxCollider", "size": [1, 2, 1]}, {"type": "Mewo_shake"},
                      {"type": "AICharacter", "angry": "#angry", "particle": "#hurt", "Varo_Collider": "#swing"}]},
      {"id": "angry", "name": "Angry", "active": false},
      {"id": "hurt", "name": "Hurt", "active": false},
      {"id": "swing", "name": "Swing", "active": false},
      {"id": "ball", "name": "Ball", "tag": "PickObjects", "transform": {"position": [0, 1, -3]},
       "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.2},
                      {"type": "Mewo_collision", "String": "Teapot", "isbullet": )" +
           (isbullet ? "true" : "false") + R"(, "bazooka": )" + (bazooka ? "true" : "false") + R"(}]}
    ]})";
}

// The target's near face is at z = -0.5 and the ball's radius is 0.2, so they touch when the
// ball's centre reaches z = -0.7. From z = -3 that is 2.3 units, about 0.19 s at speed 12, well
// inside the 0.6 s the tests wait. Position and velocity are both set again, so the same ball can
// be thrown repeatedly.
void throwBall(const Vector3& from = {0, 1, -3}) {
    GameObject& ball = antagonists_Hits::obj("ball");
    ball.transform().setPosition(from);
    ball.GetComponent<Rigidbody>()->setVelocity(Vector3(0, 0, 12));
}

std::vector<int> questCounts() {
    // Returns a copy of the progress list, which the scene starts at nine zeros. It goes through
    // Instance, so the scene must contain a quest manager.
    return Mewo_questmanager::Instance->start;
}

TEST_F(antagonists_Hits, TheHitReporterCountsTheQuestOfWhatWasStruckAndWhatStruckIt) {
    struct Case {
        const char* tag;
        bool isbullet, bazooka;
        int quest;  // -1: none
    };
    // The bazooka flag only changes the outcome when isbullet is set too: an Enemy gives quest 3
    // without isbullet, 0 with it alone and 7 with both. A Human gives 4, 5 and no quest in the
    // same order.
    const Case cases[] = {
        {"Enemy", false, false, 3}, {"Enemy", false, true, 3},  {"Enemy", true, false, 0},
        {"Enemy", true, true, 7},   {"Human", false, false, 4}, {"Human", false, true, 4},
        {"Human", true, false, 5},  {"Human", true, true, -1},  {"Untagged", false, false, -1},
        {"rad", true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tag << " isbullet " << c.isbullet << " bazooka " << c.bazooka);
        // SetUp runs once for the whole test, so each case clears the engine and the log itself;
        // otherwise the exact counts below would include earlier cases.
        Engine::reset();
        Log::clear();
        load(targetScene(c.tag, c.isbullet, c.bazooka));
        // A frame runs before the throw so that the components have started by the time of the
        // hit.
        frames(1);
        throwBall();
        seconds(0.6);
        // Comparing all nine entries also shows that no other quest moved; with quest -1 the list
        // has to stay at zero.
        std::vector<int> expected(9, 0);
        if (c.quest >= 0) expected[static_cast<std::size_t>(c.quest)] = 1;
        EXPECT_EQ(questCounts(), expected);
        // This is wider than "a quest was counted": a Human struck with both flags set scores
        // nothing, yet the hit is still logged and still angers Varo.
        const bool person = std::string(c.tag) == "Enemy" || std::string(c.tag) == "Human";
        EXPECT_EQ(infoLinesEqual("Hit Enemy with Teapot"), person ? 1 : 0);
        EXPECT_EQ(comp<AICharacter>("target").isFollowing, person)
            << "Varo is angered by any hit on a person";
        EXPECT_EQ(obj("angry").activeSelf(), person);
        EXPECT_EQ(errors(), 0);
    }
}

TEST_F(antagonists_Hits, EveryContactCountsAgainAndTheReporterStaysOnItsObject) {
    load(targetScene("Enemy", false, false));
    frames(1);
    throwBall();
    seconds(0.6);
    throwBall();
    seconds(0.6);
    // Two throws give exactly two counts, so one throw adds one and the reporter does not switch
    // itself off after the first.
    EXPECT_EQ(questCounts()[3], 2);
    EXPECT_EQ(infoLinesEqual("Hit Enemy with Teapot"), 2);
    EXPECT_NE(obj("ball").GetComponent<Mewo_collision>(), nullptr);
}

TEST_F(antagonists_Hits, WithoutAQuestManagerTheHitStillAngersLogsAndShakesThenStopsWithAnError) {
    load(targetScene("Enemy", false, false, /*withQuests=*/false));
    frames(1);
    const Vector3 rest = obj("target").transform().localPosition();
    throwBall();
    bool shook = false;
    // The shake puts the target back when it ends, so a single look after 0.6 s could miss it. The
    // position is therefore checked on each of 36 frames, which is 0.6 s at 60 frames a second.
    for (int i = 0; i < 36; ++i) {
        frames(1);
        if (glm::length(obj("target").transform().localPosition() - rest) > 1e-4f) shook = true;
    }
    EXPECT_TRUE(shook);
    EXPECT_TRUE(comp<AICharacter>("target").isFollowing);
    EXPECT_EQ(infoLinesEqual("Hit Enemy with Teapot"), 1);
    EXPECT_EQ(
        linesWith(LogLevel::Error, "Mewo_collision.OnCollisionEnter: missing reference to Mewo_questmanager"),
        1);
}

// ---- the shake of the one struck ---------------------------------------------------------------

TEST_F(antagonists_Hits, AShakeMovesWithinItsMagnitudeAndPutsTheObjectBack) {
    load(R"({"objects": [{"id": "t", "name": "T", "transform": {"position": [1, 2, 3]},
                          "components": [{"type": "Mewo_shake"}]}]})");
    // The rest position is recorded at start, so a frame has to pass before Shake is called.
    frames(1);
    auto& shake = comp<Mewo_shake>("t");
    EXPECT_EQ(shake.originalPosition, Vector3(1, 2, 3)) << "recorded when the object starts";
    // The arguments are the duration in seconds and the largest offset on each axis.
    shake.Shake(0.3f, 0.2f);
    float largest = 0;
    // Seventeen frames take about 0.28 s, so the samples fall within the 0.3 s shake. The three
    // frames after the loop bring the total to about 0.33 s, past its end.
    for (int i = 0; i < 17; ++i) {
        const Vector3 p = obj("t").transform().localPosition();
        EXPECT_FLOAT_EQ(p.z, 3) << "only x and y move";
        EXPECT_LE(std::abs(p.x - 1), 0.2f + 1e-5f);
        EXPECT_LE(std::abs(p.y - 2), 0.2f + 1e-5f);
        largest = std::max({largest, std::abs(p.x - 1), std::abs(p.y - 2)});
        frames(1);
    }
    EXPECT_GT(largest, 0.01f) << "it visibly shakes";
    frames(3);
    // The comparison is exact, which holds because the recorded position itself is put back;
    // undoing a series of offsets could leave a rounding error.
    EXPECT_EQ(obj("t").transform().localPosition(), Vector3(1, 2, 3));
}

TEST_F(antagonists_Hits, ASecondShakeReplacesTheRunningOneWithoutPuttingTheObjectBackFirst) {
    load(R"({"objects": [{"id": "t", "name": "T", "transform": {"position": [1, 2, 3]},
                          "components": [{"type": "Mewo_shake"}]}]})");
    frames(1);
    auto& shake = comp<Mewo_shake>("t");
    shake.Shake(0.3f, 0.2f);
    Vector3 displaced;
    // The 0.25 s limit is shorter than the 0.3 s shake, so the first shake is still running when
    // the second begins. Waiting for an offset above 0.02 makes the displaced position clearly
    // different from the true one.
    ASSERT_TRUE(runUntil(
        [&] {
            displaced = obj("t").transform().localPosition();
            return glm::length(displaced - Vector3(1, 2, 3)) > 0.02f;
        },
        0.25));
    shake.Shake(0.3f, 0.2f);
    // The new rest position is taken during the call itself, since no frame has run between the
    // two lines.
    EXPECT_EQ(shake.originalPosition, displaced) << "the new shake rests where the old one left off";
    seconds(0.5);
    EXPECT_EQ(obj("t").transform().localPosition(), displaced) << "the first shake's rest position is lost";
    // Each axis may be off by 0.2, so the distance can reach 0.2 times the square root of 2, about
    // 0.28.
    EXPECT_LE(glm::length(displaced - Vector3(1, 2, 3)), 0.2f * std::sqrt(2.0f) + 1e-5f);
}

// ---- the car ----------------------------------------------------------------------------------

std::string carScene() {
    return std::string(R"({"objects": [)") + antagonists_Hits::questManagerObjects() + R"(,
      {"id": "car", "name": "Car", "transform": {"position": [0, 1, 0]},
       "components": [{"type": "BoxCollider", "size": [2, 2, 4]},
                      {"type": "carhealth", "health": 100, "healthimage": "#fill/Image", "smoke": "#smoke",
                       "heathbar": "#bar"}]},
      {"id": "bar", "name": "HealthBar", "children": [{"id": "fill", "name": "Fill", "components": [{"type": "Image"}]}]},
      {"id": "smoke", "name": "Smoke", "active": false}
    ]})";
}

// A fresh thrown object from the side, tagged as given; it is removed once it has hit.
void hitCar(const std::string& tag = "PickObjects") {
    // The car's side is at x = -1 and the ball's radius is 0.2, so contact comes after 1.8 units,
    // about 0.15 s at speed 12. One call takes 0.4 s plus a frame, a figure the smoke timing in
    // the car test depends on.
    GameObject& ball = CreateGameObject("Thrown");
    ball.tag = tag;
    ball.transform().setPosition(Vector3(-3, 1, 0));
    auto& body = ball.AddComponent<Rigidbody>();
    body.useGravity = false;
    ball.AddComponent<SphereCollider>().radius = 0.2f;
    body.setVelocity(Vector3(12, 0, 0));
    antagonists_Hits::seconds(0.4);
    Destroy(ball);
    // The extra frame lets the removal take effect before the next ball is created in the same
    // place.
    antagonists_Hits::frames(1);
}

TEST_F(antagonists_Hits, TenHitsWreckTheCarAndEveryHitAfterThatCountsTheWreckAgain) {
    load(carScene());
    frames(1);
    auto& car = comp<carhealth>("car");
    auto& fill = comp<Image>("fill");
    hitCar("Untagged");
    EXPECT_EQ(car.health, 100) << "only thrown household objects count";
    for (int hit = 1; hit <= 9; ++hit) {
        SCOPED_TRACE(::testing::Message() << "hit " << hit);
        hitCar();
        // Each hit takes 10 from 100 and the bar shows the remaining share: after three hits
        // health is 70 and the fill is 0.7.
        EXPECT_EQ(car.health, 100 - 10 * hit);
        EXPECT_NEAR(fill.fillAmount(), 1.0f - 0.1f * static_cast<float>(hit), 1e-5f);
        EXPECT_FALSE(obj("smoke").activeSelf());
        // Entry 1 is the wreck's counter, and it must not move while any health is left.
        EXPECT_EQ(questCounts()[1], 0);
    }
    hitCar();
    EXPECT_EQ(car.health, 0);
    EXPECT_NEAR(fill.fillAmount(), 0.0f, 1e-6f);
    EXPECT_TRUE(obj("smoke").activeSelf());
    EXPECT_EQ(questCounts()[1], 1);

    hitCar();
    // Health has no floor, so it goes on to -10 and the wreck steps run again, while the bar's
    // fill stays at 0.
    EXPECT_EQ(car.health, -10);
    EXPECT_EQ(questCounts()[1], 2) << "the eleventh hit counts the wreck again";
    EXPECT_NEAR(fill.fillAmount(), 0.0f, 1e-6f);

    // 5 s after the tenth hit the smoke and the bar go; the eleventh hit's own schedule follows.
    seconds(4.5);
    // By now about 5.2 s have passed since the tenth contact: roughly 0.27 s left of that call,
    // 0.42 s for the eleventh and 4.5 s here. The eleventh hit's own 5 s end about 0.2 s later,
    // and the next wait of 1 s covers them, so they cannot put out the smoke of the hit that
    // follows.
    EXPECT_FALSE(obj("smoke").activeSelf());
    EXPECT_FALSE(obj("bar").activeSelf());
    seconds(1);
    hitCar();
    EXPECT_TRUE(obj("smoke").activeSelf()) << "a later hit smokes again";
    EXPECT_EQ(questCounts()[1], 3);
    EXPECT_EQ(errors(), 0);
}

// ---- the cat's hit box and the defeat view -----------------------------------------------------

std::string defeatScene(const std::string& buttons = R"(["#controls", "#pausebutton"])") {
    // The hit box is centred at (4, 0.5, 2) in the world and reaches from z = 1.5 to 2.5. The swat
    // and the broom both sit inside it at z = 2.3 and start inactive, so switching one on is what
    // produces the trigger contact. They differ in their tag, which is what the test tells them
    // apart by.
    return std::string(R"({"objects": [)") + antagonists_Hits::gameManagerObjects(buttons) + R"(,
      {"id": "cat", "name": "Cat", "tag": "Player", "transform": {"position": [4, 0, 2]}, "children": [
        {"id": "hitbox", "name": "HitBox", "transform": {"position": [0, 0.5, 0]},
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.6, 0.6, 1]}, {"type": "Hitbox_"}]},
        {"id": "paw", "name": "Paw", "components": [{"type": "MeshRenderer"}]},
        {"id": "fullcat", "name": "FullCat", "active": false, "components": [{"type": "MeshRenderer"}]},
        {"id": "fpscam", "name": "FpsCamera"},
        {"id": "tpcam", "name": "ThirdPersonCamera", "transform": {"position": [0, 2, -3]}}]},
      {"id": "swat", "name": "VaroSwing", "tag": "Cat_Attack", "active": false, "transform": {"position": [4, 0.6, 2.3]},
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.3, 0.3, 0.3]}]},
      {"id": "broom", "name": "Broom", "active": false, "transform": {"position": [4, 0.6, 2.3]},
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.3, 0.3, 0.3]}]}
    ]})";
}

TEST_F(antagonists_Hits,
       VarosSwatReachingTheHitBoxSwitchesToTheDefeatViewAndTheFailPanelFollowsFourSecondsLater) {
    load(defeatScene());
    frames(1);
    obj("broom").SetActive(true);
    seconds(0.2);
    EXPECT_FALSE(obj("damage").activeSelf()) << "only Varo's swat counts";

    // Taken while the camera is still a child of the cat, so the later comparison shows that
    // detaching it kept its place in the world, (4, 2, -1).
    const Vector3 cameraWorld = obj("tpcam").transform().position();
    obj("swat").SetActive(true);
    seconds(0.1);
    EXPECT_FALSE(obj("controls").activeSelf());
    EXPECT_FALSE(obj("pausebutton").activeSelf());
    EXPECT_TRUE(obj("damage").activeSelf());
    EXPECT_FALSE(obj("paw").activeSelf());
    EXPECT_TRUE(obj("fullcat").activeSelf());
    EXPECT_FALSE(obj("fpscam").activeSelf());
    EXPECT_EQ(obj("tpcam").transform().parent(), nullptr) << "the third-person camera is left in the world";
    EXPECT_LT(glm::length(obj("tpcam").transform().position() - cameraWorld), 1e-5f);
    EXPECT_EQ(infoLinesEqual("Level_Fail"), 1) << "the damage panel starts the failure sequence";

    // The cat walks on; the detached camera stays put.
    obj("cat").transform().setPosition(Vector3(0, 0, 0));
    // A camera still attached would have moved by (-4, 0, -2) with the cat.
    EXPECT_LT(glm::length(obj("tpcam").transform().position() - cameraWorld), 1e-5f);

    // With the 0.1 s already spent, this stops about 3.9 s after the swat, just short of the 4 s
    // delay; the next 0.2 s carry it past.
    seconds(3.8);
    EXPECT_FALSE(obj("fail").activeSelf());
    seconds(0.2);
    EXPECT_TRUE(obj("fail").activeSelf());
    EXPECT_EQ(errors(), 0);
}

TEST_F(antagonists_Hits, ASecondSwatRepeatsTheDefeatSteps) {
    load(defeatScene());
    frames(1);
    obj("swat").SetActive(true);
    seconds(0.1);
    // The overlap has to end before it can begin again, so the swat is switched off for a while
    // between the two contacts.
    obj("swat").SetActive(false);
    seconds(0.1);
    // The first swat hid the controls; showing them again gives the second one something visible
    // to undo.
    obj("controls").SetActive(true);
    obj("swat").SetActive(true);
    seconds(0.1);
    EXPECT_FALSE(obj("controls").activeSelf());
    EXPECT_TRUE(obj("damage").activeSelf());
    EXPECT_EQ(obj("tpcam").transform().parent(), nullptr);
    // The line is logged when the panel becomes active, so switching on a panel that is already on
    // adds no second one.
    EXPECT_EQ(infoLinesEqual("Level_Fail"), 1) << "the damage panel was shown already";
    EXPECT_EQ(errors(), 0);
}

TEST_F(antagonists_Hits, AnEmptyPlayControlEntryStopsTheDefeatViewBeforeTheDamagePanel) {
    // The null comes second on purpose: the list is worked through in order, so the first entry is
    // hidden before the empty one ends the handler, and the steps after the list, such as the
    // damage panel and the paw, never happen.
    load(defeatScene(R"(["#controls", null])"));
    frames(1);
    obj("swat").SetActive(true);
    seconds(0.1);
    EXPECT_FALSE(obj("controls").activeSelf()) << "entries before the empty one are hidden";
    EXPECT_FALSE(obj("damage").activeSelf());
    EXPECT_TRUE(obj("paw").activeSelf());
    EXPECT_EQ(linesWith(LogLevel::Error, "Hitbox_.OnTriggerEnter: missing reference"), 1);
}

// ---- props that come loose ---------------------------------------------------------------------

TEST_F(antagonists_Hits, TheSwatKnocksLoosePiecesThatFallAndVanishTwoSecondsLater) {
    // The three listed pieces are three cases: a vase with a kinematic body, a plate with a
    // collider and no body, and an object destroyed before the swat. The shelf's trigger spans y =
    // 1.5 to 2.5, and the pieces at y = 3 stay clear of it, so only the swat at y = 2 enters.
    load(R"({"objects": [
      {"name": "Floor", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"id": "shelf", "name": "Shelf", "transform": {"position": [0, 2, 0]},
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 1, 1]},
                      {"type": "Attach_Objects", "Damage_Objects": ["#vase", "#plate", "#gone"]}]},
      {"id": "vase", "name": "Vase", "transform": {"position": [-0.5, 3, 0]},
       "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.3, 0.5, 0.3]}]},
      {"id": "plate", "name": "Plate", "transform": {"position": [0.5, 3, 0]},
       "components": [{"type": "BoxCollider", "size": [0.4, 0.05, 0.4]}]},
      {"id": "gone", "name": "Gone", "transform": {"position": [3, 3, 0]}},
      {"id": "swat", "name": "VaroSwing", "tag": "Cat_Attack", "active": false, "transform": {"position": [0, 2, 0]},
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.3, 0.3, 0.3]}]}
    ]})");
    frames(1);
    // Destroyed after the scene has started, so the list still has an entry for it, now pointing
    // at nothing.
    Destroy(obj("gone"));
    seconds(1);
    EXPECT_FLOAT_EQ(obj("vase").transform().position().y, 3) << "held in place until the swat";

    obj("swat").SetActive(true);
    seconds(0.5);
    EXPECT_FALSE(obj("vase").GetComponent<Rigidbody>()->isKinematic);
    // Half a second of free fall is about 1.2 units, which takes the vase from 3 to about 1.8. The
    // shelf is a trigger and does not stop it.
    EXPECT_LT(obj("vase").transform().position().y, 2.5f) << "it falls under physics";
    EXPECT_FLOAT_EQ(obj("plate").transform().position().y, 3) << "a piece without a body just vanishes later";
    // This reaches 1.9 s after the swat, when both pieces must still exist; the next 0.2 s pass
    // the 2 s mark.
    seconds(1.4);
    EXPECT_NE(FindByName("Vase"), nullptr);
    EXPECT_NE(FindByName("Plate"), nullptr);
    seconds(0.2);
    EXPECT_EQ(FindByName("Vase"), nullptr);
    EXPECT_EQ(FindByName("Plate"), nullptr);
    EXPECT_EQ(errors(), 0) << "a destroyed entry counts as empty";
}

// ---- the camera shake before the level-fail panel ----------------------------------------------

TEST_F(antagonists_Hits, TheCameraShakesForHalfASecondThenTheLevelFailPanelComesOneSecondAfter) {
    load(R"({"objects": [
      {"id": "rig", "name": "Rig", "transform": {"position": [5, 5, 5]}, "children": [
        {"id": "camera", "name": "Camera", "transform": {"position": [0, 1.6, 0.2]},
         "components": [{"type": "camerashake", "levelfail": "#levelfail"}]}]},
      {"id": "levelfail", "name": "LevelFail", "active": false}
    ]})");
    frames(1);
    ASSERT_TRUE(camerashake::instance);
    // The position is local to the rig, which stands at (5, 5, 5), so a shake that worked in world
    // coordinates would fail the bounds below.
    const Vector3 rest(0, 1.6f, 0.2f);
    comp<camerashake>("camera").Startshakecamera();
    float largest = 0;
    // Twenty-nine frames take about 0.48 s, so the samples stay within the half-second shake.
    for (int i = 0; i < 29; ++i) {
        const Vector3 p = obj("camera").transform().localPosition();
        EXPECT_FLOAT_EQ(p.z, rest.z);
        EXPECT_LE(std::abs(p.x - rest.x), 0.3f + 1e-5f);
        EXPECT_LE(std::abs(p.y - rest.y), 0.3f + 1e-5f);
        largest = std::max({largest, std::abs(p.x - rest.x), std::abs(p.y - rest.y)});
        frames(1);
    }
    EXPECT_GT(largest, 0.05f);
    seconds(0.1);
    EXPECT_EQ(obj("camera").transform().localPosition(), rest);
    // About 0.58 s have gone by, so this ends near 1.43 s, before the panel is due at 0.5 + 1 =
    // 1.5 s; the following 0.15 s pass that point.
    seconds(0.85);
    EXPECT_FALSE(obj("levelfail").activeSelf());
    seconds(0.15);
    EXPECT_TRUE(obj("levelfail").activeSelf());
}

TEST_F(antagonists_Hits, MoreGamesOpensTheGamesStoreListing) {
    load(R"({"objects": [{"id": "camera", "name": "Camera", "components": [{"type": "camerashake"}]}]})");
    frames(1);
    comp<camerashake>("camera").moregames();
    // The expected address comes from Device, so the test checks that the same address was opened
    // without fixing its full text.
    const std::string address = Device::storeDetailsAddress();
    EXPECT_NE(address.find("?id="), std::string::npos);
    EXPECT_EQ(infoLinesEqual("[device] open " + address), 1);
}

}  // namespace
}  // namespace mewo::testing
