// The cat's hands: the look-at step (crosshair, highlight, controls), the pick action for household
// objects, "rad" objects and guns, the drop and its fling, gun mode, the rewarded pick, and the paw
// attack. A fixture room with things to look at around the cat's eye.
#include <cmath>

#include "cat/Mewo_CameraRaycastThrow.h"
#include "cat/Mewo_catpop.h"
#include "cat/gunmanager.h"
#include "cat_test.h"
#include "platform/anim/animator.h"
#include "platform/anim/visuals.h"

namespace mewo::testing {
namespace {

// Loads a small JSON room around a cat and checks how looking, picking, dropping, shooting and the
// paw attack change it. A test calls start(), turns the eye with lookAt() or see(), then acts
// through the buttons or directly on the component, and reads the result from the objects, the log
// and the quest counters. Turning the eye alone changes nothing on screen: the crosshair,
// highlight and controls follow in the next frame, which see() runs and lookAt() does not. Tests
// that need several fresh rooms call restart() before start().
struct cat_Hands : CatTest {
    // The eye looks along +z from (0, 1, 0); household things stand 4 units in front, Varo-like
    // targets behind.
    static std::string room(const std::string& handsFields = "") {
        // The extra fields are spliced in right behind shootPoint inside the hands component, so a
        // non-empty string has to begin with a comma. A field given again there replaces the one
        // written above it, which the test with the "$puddle" projectile relies on. The
        // targetLayer of 64 is 1 << 6, the layer of the household things and guns; the targets
        // behind the cat are on layers 7 and 9 and fall outside it.
        return R"({"objects": [)" + managers() + R"(,
      {"id": "cat", "name": "Cat", "tag": "Player",
       "components": [
         {"type": "Mewo_CameraRaycastThrow", "pee": "#pee", "gunbutton": "#gunbtn", "gun": ["#m1", "#m4"],
          "adbutton": "#adctl/Button", "throwButton": "#pick/Button", "dropButton": "#drop/Button",
          "playerCamera": "#eye/Camera", "targetLayer": 64, "Object_Pos": "#hold", "Pick_Button": "#pick",
          "Drop_Button": "#drop", "crosshair": "#crosshair/Image", "I": 2, "Life": "#life/Text",
          "shootparticle": "$projectile_dart", "shootPoint": "#muzzle")" +
               handsFields + R"(},
         {"type": "Mewo_Animator_Controller", "Player_Animator": "#paw/Animator"},
         {"type": "Mewo_catpop"}],
       "children": [
         {"id": "eye", "name": "Eye", "transform": {"position": [0, 1, 0]}, "components": [{"type": "Camera"}],
          "children": [
            {"id": "hold", "name": "HoldPoint", "transform": {"position": [0, -0.2, 0.6]},
             "children": [
               {"id": "m1", "name": "DartModel", "tag": "gun1", "active": false},
               {"id": "m4", "name": "CashModel", "tag": "gun4", "active": false}]},
            {"id": "muzzle", "name": "Muzzle", "transform": {"position": [0, 0, 0.8]}}]},
         {"id": "paw", "name": "Paw", "components": [{"type": "Animator", "controller": "@CatPaw"}]}]},
      {"id": "crosshair", "name": "Crosshair", "components": [{"type": "Image"}]},
      {"id": "pick", "name": "PickControl", "active": false, "components": [{"type": "Button"}]},
      {"id": "adctl", "name": "AdControl", "active": false, "components": [{"type": "Button"}]},
      {"id": "drop", "name": "DropControl", "active": false, "components": [{"type": "Button"}]},
      {"id": "gunbtn", "name": "GunControl", "active": false},
      {"id": "life", "name": "Life", "components": [{"type": "Text", "text": "2"}]},
      {"id": "pee", "name": "Pee", "active": false},
      {"id": "gm", "name": "GunManager", "components": [{"type": "gunmanager"}]},
      {"id": "vase", "name": "Vase", "tag": "PickObjects", "layer": 6, "transform": {"position": [0, 1, 4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "Rigidbody", "useGravity": false},
                      {"type": "Outline", "enabled": false}],
       "children": [{"id": "vasemark", "name": "Mark", "tag": "child"}, {"id": "vasepart", "name": "Part"}]},
      {"id": "radio", "name": "Radio", "tag": "rad", "layer": 6, "transform": {"position": [3, 1, 4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "Outline", "enabled": false}]},
      {"id": "lamp", "name": "Lamp", "layer": 6, "transform": {"position": [-3, 1, 4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "Outline", "enabled": false}]},
      {"id": "gunA", "name": "DartGun", "tag": "gun1", "layer": 6, "transform": {"position": [6, 1, 4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "Rigidbody", "useGravity": false},
                      {"type": "gun", "gunnumber": 1}],
       "children": [{"id": "gunAmark", "name": "Mark", "tag": "child"}]},
      {"id": "gunD", "name": "CashGun", "tag": "gun4", "layer": 6, "transform": {"position": [-6, 1, 4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "Rigidbody", "useGravity": false},
                      {"type": "gun", "gunnumber": 3}]},
      {"id": "varo", "name": "VaroStandIn", "tag": "Enemy", "layer": 7, "transform": {"position": [0, 1, -4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]},
      {"id": "enemy9", "name": "EnemyElsewhere", "tag": "Enemy", "layer": 9, "transform": {"position": [4, 1, -4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]},
      {"id": "wall7", "name": "Wall7", "layer": 7, "transform": {"position": [-4, 1, -4]},
       "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}
    ]})";
    }

    // Two frames run after the load, so tests act on a room whose components are already going.
    void start(const std::string& handsFields = "") {
        load(room(handsFields));
        frames(2);
    }
    // The component is looked up on each call, so the result belongs to the room loaded last, even
    // after a restart() within a test.
    static Mewo_CameraRaycastThrow& hands() { return comp<Mewo_CameraRaycastThrow>("cat"); }
    // The direction is taken from the eye's current world position to the point, so aiming works
    // for whatever the object's place is at that moment, including after a fling.
    static void lookAtPoint(const Vector3& p) {
        Transform& eye = obj("eye").transform();
        eye.setRotation(lookRotation(p - eye.position()));
    }
    static void lookAt(const std::string& id) { lookAtPoint(obj(id).transform().position()); }
    // From the eye at height 1 this is the direction (0, 19, 0.01), almost straight up, where the
    // room has nothing to hit.
    static void lookAway() { lookAtPoint(Vector3(0, 20, 0.01f)); }
    // Turns to the object and lets one frame's look-at step see it.
    static void see(const std::string& id) {
        // The order matters: the frame has to come after the turn, or the look-at step would still
        // work with the old direction.
        lookAt(id);
        frames(1);
    }
    static Color crosshair() { return comp<Image>("crosshair").color; }
    static bool highlighted(const std::string& id) { return comp<Outline>(id).enabled(); }
    // Click reaches the listener whether or not the control is shown, so a test can press it while
    // it is hidden, as the gun mode test does.
    static void pick() { comp<Button>("pick").Click(); }
    static void drop() { comp<Button>("drop").Click(); }
};

// The crosshair is compared with these by plain equality, alpha included, with no tolerance.
const Color White{1, 1, 1, 1}, Green{0, 1, 0, 1}, Red{1, 0, 0, 1};

// ---- the look-at step ------------------------------------------------------------------------

TEST_F(cat_Hands, TheLookAtStepColoursTheCrosshairAndShowsTheControlForWhatIsSeen) {
    start();
    struct Case {
        const char* target;  // nullptr: nothing in sight
        Color colour;
        bool pickShown, adShown;
    };
    // The tag decides between the controls: PickObjects and the gun tags bring up the pick
    // control, while "rad" and the untagged lamp bring up the ad control. Varo stands on layer 7,
    // outside the target mask, and so counts as nothing in sight.
    const Case cases[] = {
        {"vase", Green, true, false},   {"gunA", Green, true, false}, {"gunD", Green, true, false},
        {"radio", Green, false, true},  {"lamp", Green, false, true}, {"varo", White, false, false},
        {nullptr, White, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "nothing");
        // From nothing, so the control that is not switched keeps its hidden state.
        lookAway();
        frames(1);
        if (c.target)
            see(c.target);
        else
            frames(1);
        EXPECT_EQ(crosshair(), c.colour);
        EXPECT_EQ(shown("pick"), c.pickShown);
        EXPECT_EQ(shown("adctl"), c.adShown);
    }
    EXPECT_EQ(errors(), 0) << errorText();
}

// The hands remember the last looked-at object and touch outlines only when that object differs
// from the new one. The test proves it by switching the outline off from outside and watching that
// three more frames do not bring it back.
TEST_F(cat_Hands, TheHighlightFollowsTheLookedAtObjectAndIsSwitchedOnlyWhenItChanges) {
    start();
    see("vase");
    EXPECT_TRUE(highlighted("vase"));
    EXPECT_EQ(hands().lastHighlightedObject.get(), &obj("vase"));

    // Still looking at it: a highlight switched off by someone else stays off.
    comp<Outline>("vase").setEnabled(false);
    frames(3);
    EXPECT_FALSE(highlighted("vase")) << "no switch while the looked-at object is the same";

    see("radio");
    EXPECT_TRUE(highlighted("radio"));
    EXPECT_FALSE(highlighted("vase"));
    see("lamp");
    EXPECT_TRUE(highlighted("lamp"));
    EXPECT_FALSE(highlighted("radio"));

    lookAway();
    frames(1);
    EXPECT_FALSE(highlighted("lamp"));
    // Looking at nothing also clears the remembered object, so a later look at the same thing
    // counts as a change and lights it again.
    EXPECT_FALSE(hands().lastHighlightedObject);

    // An object without a highlight component is looked at all the same.
    see("gunA");
    EXPECT_EQ(hands().lastHighlightedObject.get(), &obj("gunA"));
    EXPECT_EQ(crosshair(), Green);
    EXPECT_EQ(errors(), 0) << errorText();
}

TEST_F(cat_Hands, TurningFromAPickUpStraightOntoARadObjectLeavesBothControlsAndThePickTakesTheRadObject) {
    start();
    see("vase");
    // No empty frame lies between the two looks. Seeing the radio switches on the ad control but
    // leaves the pick control as the vase left it, so both are up.
    see("radio");
    EXPECT_TRUE(shown("pick"));
    EXPECT_TRUE(shown("adctl"));
    pick();
    // The pick goes by what the eye is on now, not by the object that brought the control up.
    EXPECT_EQ(hands().pickedObject.get(), &obj("radio"));
    // Only entry 6 moves, and only for a "rad" object; the rewarded pick test checks that a vase
    // leaves it at 0.
    EXPECT_EQ(quests(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(hands().I, 1) << "a rad pick-up is a carry like any other";
    EXPECT_EQ(obj("radio").transform().parent(), &obj("hold").transform());
    EXPECT_EQ(errors(), 0) << errorText();
}

TEST_F(cat_Hands, InGunModeOnlyAnEnemyOnLayerSevenTurnsTheCrosshairRed) {
    // Starting with the flag set gives gun mode with empty paws. That differs from holding a
    // picked-up gun, where even Varo leaves the crosshair white.
    start(R"(, "isgunactive": true)");
    struct Case {
        const char* target;
        Color colour;
    };
    // Red needs the tag and the layer together. enemy9 has the Enemy tag but is on layer 9, and
    // wall7 is on layer 7 but has no tag, so each fails on one half of the condition.
    const Case cases[] = {
        {"varo", Red}, {"enemy9", White}, {"wall7", White}, {"vase", White}, {nullptr, White}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "nothing");
        if (c.target)
            see(c.target);
        else {
            lookAway();
            frames(1);
        }
        EXPECT_EQ(crosshair(), c.colour);
        EXPECT_FALSE(shown("pick"));
        EXPECT_FALSE(shown("adctl"));
        EXPECT_FALSE(hands().lastHighlightedObject) << "gun mode highlights nothing";
    }
}

// ---- states and transitions ----------------------------------------------------------------

TEST_F(cat_Hands, FreeToCarryingAndBackByDrop) {
    start();
    see("vase");
    pick();
    GameObject& vase = obj("vase");
    EXPECT_EQ(hands().pickedObject.get(), &vase);
    EXPECT_EQ(hands().pickedRigidbody.get(), vase.GetComponent<Rigidbody>());
    EXPECT_FALSE(hands().isgunactive);
    EXPECT_EQ(vase.transform().parent(), &obj("hold").transform());
    EXPECT_LT(glm::length(vase.transform().localPosition()), 1e-5f);
    // A quaternion and its negative describe the same rotation, so the absolute value of w is
    // compared: 1 or -1 both mean no turn relative to the hold point.
    EXPECT_NEAR(std::abs(vase.transform().localRotation().w), 1.0f, 1e-5f);
    // While held, the body is kinematic and its collider is off, so physics does not move the vase
    // and the look-at ray is not stopped by it in front of the eye. The drop has to undo both.
    EXPECT_TRUE(vase.GetComponent<Rigidbody>()->isKinematic);
    EXPECT_FALSE(vase.GetComponent<BoxCollider>()->enabled());
    EXPECT_FALSE(shown("vasemark")) << "the marker child hides while held";
    // Only the child tagged "child" is hidden; its untagged sibling stays visible with the vase.
    EXPECT_TRUE(shown("vasepart"));
    EXPECT_FALSE(shown("pick"));
    EXPECT_TRUE(shown("drop"));
    EXPECT_EQ(hands().I, 1);
    EXPECT_EQ(comp<Text>("life").text, "1");

    // Carrying: every frame the crosshair is white, no highlight, no pick or ad control.
    see("radio");
    EXPECT_EQ(crosshair(), White);
    EXPECT_FALSE(shown("pick"));
    EXPECT_FALSE(shown("adctl"));
    EXPECT_FALSE(hands().lastHighlightedObject);
    EXPECT_FALSE(highlighted("vase"));

    // A second pick while one is held does nothing.
    hands().shoot();
    EXPECT_EQ(hands().pickedObject.get(), &vase);

    drop();
    EXPECT_FALSE(hands().pickedObject);
    EXPECT_FALSE(hands().pickedRigidbody);
    // The release puts the vase at the top level of the scene rather than back under some earlier
    // parent.
    EXPECT_EQ(vase.transform().parent(), nullptr);
    EXPECT_FALSE(vase.GetComponent<Rigidbody>()->isKinematic);
    EXPECT_TRUE(vase.GetComponent<BoxCollider>()->enabled());
    EXPECT_FALSE(shown("vasemark")) << "the marker child stays hidden after the release";
    EXPECT_FALSE(shown("pick"));
    EXPECT_FALSE(shown("drop"));
    EXPECT_EQ(errors(), 0) << errorText();
}

// The speed is 40 / max(mass, 3). A mass of 0.2 or 1 therefore leaves at 13.33, the same as 3,
// while a mass of 8 leaves at 40 / 8 = 5. Without the floor the 0.2 kg vase would leave at 200.
TEST_F(cat_Hands, TheDropFlingsWithImpulseFortyAlongTheViewButNoFasterThanAThreeKiloThing) {
    // An impulse of 40 sends 3 kg and more off at 40 / mass; lighter things leave as a 3 kg one.
    struct Case {
        float mass, speed;
    };
    for (const Case& c : {Case{0.2f, 40.0f / 3}, Case{1, 40.0f / 3}, Case{3, 40.0f / 3}, Case{8, 5}}) {
        SCOPED_TRACE(c.mass);
        restart();
        start();
        obj("vase").GetComponent<Rigidbody>()->mass = c.mass;
        see("vase");
        pick();
        // From the eye this is the direction (0.8, 0, 0.6), turned away from the one used for the
        // pick. A fling along the old view or along a world axis would miss the expected velocity;
        // for 1 kg that is about (10.67, 0, 8).
        lookAtPoint(Vector3(4, 1, 3));
        // The direction is copied before the drop, so the comparison uses the view at the moment
        // of release.
        const Vector3 forward = obj("eye").transform().forward();
        drop();
        frames(1);
        EXPECT_LT(glm::length(obj("vase").GetComponent<Rigidbody>()->velocity() - forward * c.speed), 0.05f);
    }
}

TEST_F(cat_Hands, TheDropFlingsAlongTheViewWithARandomTorque) {
    start();
    see("vase");
    pick();
    lookAtPoint(Vector3(4, 1, 3));  // the drop's direction is the camera's at that moment
    const Vector3 forward = obj("eye").transform().forward();
    const Vector3 heldAt = obj("vase").transform().position();
    // Seeding directly before the drop makes the torque depend on this seed alone, not on how many
    // random numbers the room used while loading. The second run below has to seed at the same
    // point.
    Random::seed(99);
    drop();
    // This is checked before another frame runs, because after that the fling has carried the vase
    // away.
    EXPECT_LT(glm::length(obj("vase").transform().position() - heldAt), 1e-4f)
        << "released where it was held";
    frames(1);
    Rigidbody& body = *obj("vase").GetComponent<Rigidbody>();
    // Mass 1: the impulse of 40 leaves at the 3 kg speed.
    EXPECT_LT(glm::length(body.velocity() - forward * (40.0f / 3)), 0.05f);
    EXPECT_GT(glm::length(body.angularVelocity()), 0.1f) << "a random spin";

    // The same seed draws the same torque: a second drop from the same state spins the same way.
    const Vector3 spin = body.angularVelocity();
    // spin is a copied value, so the comparison at the end needs nothing from the first room's
    // body.
    restart();
    start();
    see("vase");
    pick();
    lookAtPoint(Vector3(4, 1, 3));
    Random::seed(99);
    drop();
    frames(1);
    EXPECT_LT(glm::length(obj("vase").GetComponent<Rigidbody>()->angularVelocity() - spin), 1e-4f);
}

// The count starts at 2 and each carry takes one off before the text is written, giving 1, 0 and
// -1. Life is visible only in the first round: it goes at 0 and stays hidden at -1, and reaching 0
// does not block the next pick.
TEST_F(cat_Hands, ICountsDownOnEveryCarryHidesLifeAtZeroAndGoesOnBelow) {
    start();
    const int expected[] = {1, 0, -1};
    for (int e : expected) {
        see("vase");
        pick();
        EXPECT_EQ(hands().I, e);
        EXPECT_EQ(comp<Text>("life").text, std::to_string(e));
        EXPECT_EQ(shown("life"), e > 0 ? true : false);
        drop();
        // The drop has just flung the vase, so it is stopped and put back in its starting place
        // before the next round looks for it.
        obj("vase").GetComponent<Rigidbody>()->setVelocity(Vector3(0, 0, 0));
        obj("vase").transform().setPosition(Vector3(0, 1, 4));
        frames(1);
    }
}

TEST_F(cat_Hands, TakingAGunHidesThePickUpShowsItsModelAndSelectsItsWeapon) {
    start();
    see("gunA");
    pick();
    GameObject& pickup = obj("gunA");
    EXPECT_EQ(hands().pickedObject.get(), &pickup);
    EXPECT_TRUE(hands().isgunactive);
    EXPECT_FALSE(pickup.activeSelf());
    // activeSelf reads the marker's own switch, so the hidden pick-up above it cannot make this
    // pass by itself.
    EXPECT_FALSE(obj("gunAmark").activeSelf());
    EXPECT_TRUE(shown("m1"));
    EXPECT_FALSE(obj("m4").activeSelf());
    // flags tells the two kinds of gun apart: it stays false for gun1, whose pick-up is attached
    // to the hold point, and becomes true for gun4, whose pick-up is left where it lay.
    EXPECT_FALSE(hands().flags);
    EXPECT_EQ(pickup.transform().parent(), &obj("hold").transform());
    EXPECT_TRUE(pickup.GetComponent<Rigidbody>()->isKinematic);
    EXPECT_EQ(gunmanager::instance->shootguns, 1);
    EXPECT_TRUE(shown("gunbtn"));
    EXPECT_TRUE(shown("drop"));
    EXPECT_FALSE(shown("pick"));
    EXPECT_EQ(hands().I, 2) << "a gun is not counted";

    // Holding a gun: plain white crosshair and no pick.
    see("varo");
    EXPECT_EQ(crosshair(), White);
    hands().shoot();
    // The room also holds DartGun and DartModel, so the count of 0 covers only objects named
    // exactly "Dart", the projectiles.
    EXPECT_EQ(count("Dart"), 0) << "the pick action does nothing while a gun is held";

    drop();
    EXPECT_FALSE(hands().isgunactive);
    EXPECT_FALSE(obj("m1").activeSelf());
    EXPECT_TRUE(pickup.activeSelf());
    EXPECT_FALSE(shown("gunbtn"));
    EXPECT_FALSE(shown("drop"));
    EXPECT_EQ(pickup.transform().parent(), nullptr);
    EXPECT_LT(glm::length(pickup.transform().position() - obj("hold").transform().position()), 1e-4f)
        << "shown again at the hold point";
    EXPECT_EQ(gunmanager::instance->shootguns, 1) << "the selection outlives the drop";
    EXPECT_EQ(errors(), 0) << errorText();
}

// Unlike gun1, this pick-up is never attached to the hold point. It is only hidden, so the drop
// shows it again at its old position and the fling starts there instead of in front of the cat.
TEST_F(cat_Hands, AGunFourPickUpStaysHiddenWhereItLayAndIsFlungFromThere) {
    start();
    const Vector3 lay = obj("gunD").transform().position();
    see("gunD");
    pick();
    GameObject& pickup = obj("gunD");
    EXPECT_TRUE(hands().flags);
    EXPECT_TRUE(shown("m4"));
    EXPECT_EQ(pickup.transform().parent(), nullptr);
    EXPECT_FALSE(pickup.activeSelf());
    // The selection comes from the gunnumber field, 3 here, and not from the 4 in the tag. The
    // model in the paws follows the tag, which is why m4 is the one shown.
    EXPECT_EQ(gunmanager::instance->shootguns, 3);
    frames(5);
    drop();
    EXPECT_TRUE(pickup.activeSelf());
    EXPECT_LT(glm::length(pickup.transform().position() - lay), 1e-4f);
    frames(1);
    // The bound sits just under 40 / 3 = 13.33, the speed of a light thing flung by the drop.
    EXPECT_GT(glm::length(pickup.GetComponent<Rigidbody>()->velocity()), 13.0f) << "flung from where it lay";
    EXPECT_FALSE(obj("m4").activeSelf());
    EXPECT_EQ(errors(), 0) << errorText();
}

// The pick button has two meanings: with isgunactive set and nothing held it fires instead of
// picking, even with the vase in view. The drop acts only on a held object, so with empty paws it
// returns without clearing the flag.
TEST_F(cat_Hands, GunModeWithEmptyPawsFiresTheProjectileAndHasNoWayOut) {
    start(R"(, "isgunactive": true)");
    see("vase");
    comp<Button>("pick").Click();  // the pick control's listener, pressed by a key even when hidden
    EXPECT_EQ(lines(LogLevel::Info, "🔫 Projectile fired!"), 1);
    GameObject* dart = firstNamed("Dart");
    ASSERT_NE(dart, nullptr);
    const Transform& muzzle = obj("muzzle").transform();
    // The place is checked before a frame runs and the velocity after one, since the dart has left
    // the muzzle by then.
    EXPECT_LT(glm::length(dart->transform().position() - muzzle.position()), 1e-4f);
    frames(1);
    // The dart weighs 1: an impulse of shootForce (20) is 20 units per second along the muzzle.
    EXPECT_LT(glm::length(dart->GetComponent<Rigidbody>()->velocity() - muzzle.forward() * 20.0f), 1e-3f);
    EXPECT_FALSE(hands().pickedObject) << "nothing is picked in gun mode";

    drop();
    EXPECT_TRUE(hands().isgunactive) << "the drop does nothing with empty paws";

    // Without a projectile the shot ends in a warning, and the "fired" count stays at the 1 from
    // the first shot.
    hands().shootparticle.reset();
    hands().shoot();
    EXPECT_EQ(lines(LogLevel::Warning, "ProjectilePrefab or ShootPoint not assigned!"), 1);
    EXPECT_EQ(lines(LogLevel::Info, "🔫 Projectile fired!"), 1);
}

// The flag is set while the vase is in view and no frame runs before the action, so the pick
// action itself has to read the flag; it cannot rely on the look-at step having hidden the
// control.
TEST_F(cat_Hands, GunenableonvideoTurnsGunModeOnWithEmptyPaws) {
    start();
    see("vase");
    comp<Mewo_catpop>("cat").gunenableonvideo();
    EXPECT_TRUE(hands().isgunactive);
    hands().shoot();
    EXPECT_FALSE(hands().pickedObject) << "from now on the pick action fires";
    EXPECT_EQ(count("Dart"), 1);
}

TEST_F(cat_Hands, AShotWhoseProjectileHasNoBodyIsPlacedAndStillLogged) {
    // The later shootparticle replaces the dart. The puddle template has only a transform and a
    // mesh renderer, so there is no body to push: the impulse is skipped, but the placing and the
    // log line still happen.
    start(R"(, "isgunactive": true, "shootparticle": "$puddle")");
    hands().shoot();
    EXPECT_EQ(lines(LogLevel::Info, "🔫 Projectile fired!"), 1);
    EXPECT_EQ(count("Puddle"), 1);
}

// ---- the rewarded pick -----------------------------------------------------------------------

TEST_F(cat_Hands, TheRewardOfPlayadPicksWhatIsLookedAtWhenItArrives) {
    struct Case {
        const char* lookAtWhenRewarded;  // nullptr: nothing
        const char* picked;
        int quest6;
    };
    const Case cases[] = {{"radio", "radio", 1}, {"vase", "vase", 0}, {nullptr, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookAtWhenRewarded ? c.lookAtWhenRewarded : "nothing");
        restart();
        start();
        seconds(3);  // the ad manager starts up and loads a rewarded ad
        see("lamp");
        ASSERT_TRUE(shown("adctl"));
        hands().playad();
        ASSERT_TRUE(runUntil([] { return inBackground(); }, 8)) << "the rewarded ad opens";
        // While it is open the player's view moves on.
        if (c.lookAtWhenRewarded)
            lookAt(c.lookAtWhenRewarded);
        else
            lookAway();
        ASSERT_TRUE(runUntil([] { return !inBackground(); }, 30));
        frames(2);
        if (c.picked)
            EXPECT_EQ(hands().pickedObject.get(), &obj(c.picked));
        else
            EXPECT_FALSE(hands().pickedObject);
        EXPECT_EQ(quests()[6], c.quest6);
        EXPECT_EQ(errors(), 0) << errorText();
    }
}

// ---- pee switch ------------------------------------------------------------------------------

TEST_F(cat_Hands, PeeLastsFiveSecondsPerPressAndOverlappingPressesEndWithTheFirst) {
    noInterstitials();
    start();
    hands().peeon();
    EXPECT_TRUE(shown("pee"));
    EXPECT_FALSE(overlayShown()) << "the first pee asks for no ad";
    seconds(2);
    hands().peeon();
    EXPECT_TRUE(overlayShown()) << "the second asks for an interstitial";
    seconds(2.9);
    EXPECT_TRUE(shown("pee"));
    seconds(0.2);
    EXPECT_FALSE(shown("pee")) << "5 s after the first press";
    seconds(2);
    EXPECT_FALSE(shown("pee")) << "the second press's end finds it hidden";
    hands().peeon();
    EXPECT_TRUE(shown("pee"));
    seconds(5.1);
    EXPECT_FALSE(shown("pee"));
    EXPECT_TRUE(hands().firsttime);
    EXPECT_EQ(errors(), 0) << errorText();
}

// ---- paw attack ------------------------------------------------------------------------------

TEST_F(cat_Hands, APawAttackPressDuringThePunchIsIgnored) {
    start();
    auto& paw = comp<Mewo_Animator_Controller>("cat");
    Animator& animator = comp<Animator>("paw");
    paw.Attack_Punch();
    EXPECT_TRUE(paw.flag);
    EXPECT_TRUE(animator.GetBool("Attack"));
    seconds(0.5);
    paw.Attack_Punch();  // ignored: it does not restart the 0.85 s
    seconds(0.4);
    EXPECT_FALSE(paw.flag);
    EXPECT_FALSE(animator.GetBool("Attack")) << "ended 0.85 s after the first press";
    paw.Attack_Punch();
    EXPECT_TRUE(animator.GetBool("Attack")) << "the next punch starts once turnoff has run";
    paw.Attack_Punchfalse();
    EXPECT_TRUE(animator.GetBool("Attack")) << "Attack_Punchfalse does nothing";
    seconds(0.9);
    EXPECT_FALSE(animator.GetBool("Attack"));
}

}  // namespace
}  // namespace mewo::testing
