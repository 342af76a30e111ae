// Poop throwing: where and how the poop leaves, the click, the interstitial from the second throw,
// and the warnings; and the two small gun-control operations.
#include "props/poop.h"

#include <fmt/format.h>

#include <cmath>

#include "cat/Mewo_catpop.h"
#include "cat_test.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/audio/audio.h"

namespace mewo::testing {
namespace {

// The tests load a small scene around one cat, throw by calling ThrowPoop directly, and then read
// the result from the clone, the log, the play count of the click source or the overlay.
struct cat_Poop : CatTest {
    // The cat at (1, 0, 2) with a spawn point in front of it. "testpoop" floats and weighs 1, so
    // its speed after the throw is the impulse itself.
    static std::string scene(const std::string& catpopFields, bool music = true) {
        // catpopFields is spliced in right after the last field of the Mewo_catpop component, so
        // it must be empty or begin with a comma. Tests also pass poopPrefab or spawnPoint a
        // second time this way and count on the later value winning over the default.
        return R"({"templates": {"testpoop": {"name": "Poop", "tag": "PickObjects",
                   "components": [{"type": "Rigidbody", "mass": 1, "useGravity": false, "angularDrag": 0},
                                  {"type": "SphereCollider", "radius": 0.05}, {"type": "poop"}]}},
          "objects": [)" +
               managers() +
               (music ? R"(, {"id": "music", "name": "Music", "components": [
                   {"type": "AudioSource", "clip": "@click"}, {"type": "Mewo_Music_Manager", "button_": "#music/AudioSource"}]})"
                      : "") +
               R"(,
      {"id": "cat", "name": "Cat", "transform": {"position": [1, 0, 2]},
       "components": [{"type": "Mewo_catpop", "poopPrefab": "$testpoop", "spawnPoint": "#spawn")" +
               catpopFields + R"(}],
       "children": [{"id": "spawn", "name": "Spawn", "transform": {"position": [0, 0.5, 0.4]}}]}
    ]})";
    }
    // The two frames let the components get their Start before a test throws.
    void start(const std::string& fields = "", bool music = true) {
        noInterstitials();
        load(scene(fields, music));
        frames(2);
    }
    static Mewo_catpop& thrower() { return comp<Mewo_catpop>("cat"); }
    static int clicks() { return comp<AudioSource>("music").playCount(); }
    static void face(const Vector3& euler) { obj("cat").transform().setEulerAngles(euler); }
};

// The poop must leave with speed throwForce whatever the lift is; upwardForce changes the
// direction and not the strength.
TEST_F(cat_Poop, TheThrowLeavesAtTheAngleUpwardForceSetsWithTheStrengthOfThrowForce) {
    struct Case {
        float yaw, upwardForce, throwForce;
        float degreesUp;
    };
    // The angle is atan(upwardForce / throwForce): 1 over 3 and 2 over 6 both give 18.435 degrees,
    // 3 over 3 gives 45, and 0 over 5 is a level throw.
    const Case cases[] = {
        {0, 1, 3, 18.435f}, {90, 1, 3, 18.435f}, {200, 1, 3, 18.435f},
        {0, 3, 3, 45},      {0, 0, 5, 0},        {30, 2, 6, 18.435f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "yaw " << c.yaw << " up " << c.upwardForce << " force " << c.throwForce);
        // Without a fresh scene, firstNamed could return the poop of an earlier case.
        restart();
        start(fmt::format(R"(, "upwardForce": {}, "throwForce": {})", c.upwardForce, c.throwForce));
        face(Vector3(0, c.yaw, 0));
        thrower().ThrowPoop();
        GameObject* poop = firstNamed("Poop");
        ASSERT_NE(poop, nullptr);
        // The impulse shows in the velocity once physics has stepped. With gravity off in the
        // template, the extra frame does not bend the path.
        frames(2);
        const Vector3 v = poop->GetComponent<Rigidbody>()->velocity();
        EXPECT_NEAR(glm::length(v), c.throwForce, 1e-3f) << "the strength never depends on upwardForce";
        const float horizontal = std::hypot(v.x, v.z);
        EXPECT_NEAR(glm::degrees(std::atan2(v.y, horizontal)), c.degreesUp, 0.01f);
        const Vector3 f = obj("cat").transform().forward();
        // Both vectors have length 1, so a dot product of 1 means the same heading. The max keeps
        // a purely vertical velocity from dividing by zero.
        EXPECT_NEAR(glm::dot(Vector3(v.x, 0, v.z) / std::max(horizontal, 1e-6f), f), 1.0f, 1e-4f)
            << "thrown the way the cat faces";
    }
}

TEST_F(cat_Poop, TheLiftIsAlongWorldAxesAndTheRotationFollowsTheYawOnly) {
    struct Case {
        Vector3 catEuler;
        bool withSpawnPoint;
    };
    // The tilted cases tell world axes from the cat's own: a lift along the cat's up, or a
    // rotation that kept the pitch of 25 or the roll of 10, would fail there.
    const Case cases[] = {
        {{0, 0, 0}, true}, {{0, 90, 0}, true}, {{25, 135, 10}, true}, {{25, 135, 10}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.catEuler.x << " " << c.catEuler.y << " "
                                          << c.catEuler.z << (c.withSpawnPoint ? "" : ", no spawn point"));
        restart();
        start(c.withSpawnPoint ? "" : R"(, "spawnPoint": null)");
        face(c.catEuler);
        thrower().ThrowPoop();
        GameObject* poop = firstNamed("Poop");
        ASSERT_NE(poop, nullptr);
        // Without a spawn point the throw starts from the cat itself. With the cat unturned the
        // spawn point is at (1, 0.5, 2.4), so the poop must appear at (1, 0.8, 2.4). No frame runs
        // before the check, as the poop would have moved on.
        const Vector3 from = (c.withSpawnPoint ? obj("spawn") : obj("cat")).transform().position();
        EXPECT_LT(glm::length(poop->transform().position() - (from + Vector3(0, 0.3f, 0))), 1e-4f);
        const Quaternion expected = eulerToQuat(Vector3(0, c.catEuler.y, 0));
        // A quaternion and its negative are the same rotation, hence the absolute value.
        EXPECT_NEAR(std::abs(glm::dot(poop->transform().rotation(), expected)), 1.0f, 1e-5f);
        EXPECT_EQ(lines(LogLevel::Info, " Poop thrown!"), 1);
    }
}

// Despite its name, firsttime is false until the first throw and true after it.
TEST_F(cat_Poop, EveryThrowClicksAndFromTheSecondOnAsksForAnInterstitial) {
    start();
    thrower().ThrowPoop();
    EXPECT_EQ(clicks(), 1);
    EXPECT_FALSE(overlayShown()) << "no ad for the first throw";
    EXPECT_TRUE(thrower().firsttime);
    thrower().ThrowPoop();
    EXPECT_EQ(clicks(), 2);
    EXPECT_TRUE(overlayShown());
    // The second throw's overlay must be gone first, or the check after the third throw would pass
    // on the old one.
    ASSERT_TRUE(runUntil([] { return !overlayShown(); }, 15));
    thrower().ThrowPoop();
    EXPECT_TRUE(overlayShown()) << "and every later throw";
    EXPECT_EQ(count("Poop"), 3);
    EXPECT_EQ(errors(), 0) << errorText();
}

// A missing template does not end the throw early. Two throws are needed because the first one
// asks for no ad.
TEST_F(cat_Poop, WithoutATemplateOnlyTheWarningIsWrittenButClickAndAdsGoOn) {
    start(R"(, "poopPrefab": null)");
    thrower().ThrowPoop();
    thrower().ThrowPoop();
    EXPECT_EQ(lines(LogLevel::Warning, "No poop prefab assigned!"), 2);
    EXPECT_EQ(lines(LogLevel::Info, " Poop thrown!"), 0);
    EXPECT_EQ(clicks(), 2);
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(errors(), 0) << errorText();
}

// With no Rigidbody there is nothing to push, so the position stays exactly equal, yet the throw
// is still logged as done.
TEST_F(cat_Poop, ATemplateWithoutABodyIsLeftWhereItWasPlaced) {
    start(R"(, "poopPrefab": "$bill")");
    thrower().ThrowPoop();
    GameObject* bill = firstNamed("Bill");
    ASSERT_NE(bill, nullptr);
    const Vector3 at = bill->transform().position();
    frames(10);
    EXPECT_EQ(bill->transform().position(), at);
    EXPECT_EQ(lines(LogLevel::Info, " Poop thrown!"), 1);
}

// The throw copes with a missing music holder, while gunenable fails on it; guarded turns that
// failure into one logged error instead of letting it end the test.
TEST_F(cat_Poop, WithoutAMusicHolderTheThrowSkipsTheClickButGunenableStopsWithAnError) {
    start("", /*music=*/false);
    thrower().ThrowPoop();
    EXPECT_EQ(count("Poop"), 1);
    EXPECT_EQ(errors(), 0);
    guarded(thrower(), "gunenable", [] { thrower().gunenable(); });
    EXPECT_EQ(errors(), 1);
}

TEST_F(cat_Poop, GunenablePlaysTheClickAndNothingElse) {
    start();
    thrower().gunenable();
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(count("Poop"), 0);
    EXPECT_FALSE(thrower().firsttime);
}

TEST_F(cat_Poop, TheShippedPoopTemplateIsAPickUpWithTheMarkerAndABody) {
    start(R"(, "poopPrefab": "$poop")");
    thrower().ThrowPoop();
    GameObject* poop = firstNamed("Poop");
    ASSERT_NE(poop, nullptr);
    EXPECT_EQ(poop->tag, "PickObjects");
    // The local variable poop hides the component type of the same name, so the type has to be
    // qualified.
    EXPECT_NE(poop->GetComponent<mewo::poop>(), nullptr);
    EXPECT_NE(poop->GetComponent<Collider>(), nullptr);
    frames(2);
    EXPECT_GT(glm::length(poop->GetComponent<Rigidbody>()->velocity()), 1.0f) << "thrown";
}

}  // namespace
}  // namespace mewo::testing
