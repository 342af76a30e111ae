// Hunger and food: the falling bar and the food panel, eating (capped at 100), feeding through a
// rewarded ad, giving up into the failure sequence, and the food items coming back every 180 s.
#include "house_fixture.h"

namespace mewo::testing {
namespace {

using quests_Hunger = HouseTest;

// The fall is tied to frames: start() runs two of them, so the bar begins at 100 - 2/60, about
// 99.967. The later checks carry that offset along, and the tolerance widens to 1e-2 because
// thousands of small float subtractions add up.
TEST_F(quests_Hunger, FallsOneUnitPerSecondAndBringsUpThePanelAtZero) {
    start();
    EXPECT_NEAR(manager().hunger, 100 - 2.0 / 60, 1e-3) << "the starting hunger is full";
    seconds(49);
    EXPECT_NEAR(manager().hunger, 51 - 2.0 / 60, 1e-2);
    EXPECT_NEAR(comp<Image>("hungerbar").fillAmount(), manager().hunger * 0.01f, 1e-5);
    // The hunger is now about 1 - 2/60 = 0.967, the last second in which the panel must stay
    // hidden. One more second takes it to about -0.033.
    seconds(50);  // 99 s in
    EXPECT_GT(manager().hunger, 0);
    EXPECT_FALSE(shown("foodpanel"));
    seconds(1);  // 100 s in
    EXPECT_LE(manager().hunger, 0);
    EXPECT_TRUE(shown("foodpanel"));
    // The hunger itself is already slightly below zero here, so an exact 0 shows that the fill is
    // limited separately from the number behind it.
    EXPECT_EQ(comp<Image>("hungerbar").fillAmount(), 0) << "the bar stops at empty";

    seconds(5);
    EXPECT_NEAR(manager().hunger, -5, 0.1) << "not clamped below 0";
    // Hiding the panel by hand for one frame tells a panel that is shown once, on crossing zero,
    // from one that is shown again while the hunger stays at or below zero.
    obj("foodpanel").SetActive(false);
    frames(1);
    EXPECT_TRUE(shown("foodpanel")) << "shown again on every starving frame";
}

// Hunger follows game time: 100 real seconds at a scale of 0.1 are 10 game seconds, so 10 units
// are lost and the value stays near 90, far from the panel.
TEST_F(quests_Hunger, FallsTenTimesSlowerWhileTheWorldIsSlowedToATenth) {
    start();
    const float before = manager().hunger;
    Time::setTimeScale(0.1f);
    seconds(100);
    EXPECT_NEAR(manager().hunger, before - 10, 0.05);
    EXPECT_FALSE(shown("foodpanel"));
}

// Starting at 0.5, the 2 + 30 frames take about 0.533 units, which ends just below zero with the
// panel up.
TEST_F(quests_Hunger, ThePanelLeavesTheTimeScaleAlone) {
    quests()["hunger"] = 0.5;
    start();
    frames(30);
    ASSERT_TRUE(shown("foodpanel"));
    EXPECT_EQ(Time::timeScale(), 1);
}

// One meal: the hunger written into the scene, the value expected after eating, and whether the
// food panel is still up afterwards.
struct Meal {
    float hunger;
    float after;
    bool panelStaysUp;
};
// GoogleTest finds this by argument lookup and uses it to name the case in failure messages
// instead of dumping the bytes of the struct.
void PrintTo(const Meal& m, std::ostream* os) {
    *os << "hunger " << m.hunger;
}

class quests_HungerMeal : public HouseTest, public ::testing::WithParamInterface<Meal> {};

// The sum is capped at the top but has no floor: 50 + 80 = 130 becomes 100, while -100 + 80 = -20
// leaves the cat starving. From -10 the meal gives 70, yet the panel stays, because eating does
// not hide it.
TEST_P(quests_HungerMeal, EatingAddsEightyUpToAHundred) {
    const Meal& m = GetParam();
    quests()["hunger"] = m.hunger;
    start();
    EXPECT_EQ(shown("foodpanel"), m.hunger <= 0);
    // The fish lies at x = 5 and the milk at x = -5, so this spot touches one item. The three
    // frames give physics time to notice the overlap.
    moveTo("cat", Vector3(5, 0.5, 0));
    frames(3);
    EXPECT_FALSE(shown("fish")) << "the eaten item is hidden";
    EXPECT_TRUE(shown("milk")) << "the other one is untouched";
    // A few frames of falling hunger after the meal.
    EXPECT_NEAR(manager().hunger, m.after, 0.1);
    EXPECT_LE(manager().hunger, 100);
    EXPECT_EQ(shown("foodpanel"), m.panelStaysUp) << "only the reward or the give-up hides the panel";
}

INSTANTIATE_TEST_SUITE_P(Cases, quests_HungerMeal,
                         ::testing::Values(Meal{50, 100, false}, Meal{10, 90, false}, Meal{99, 100, false},
                                           Meal{-10, 70, true}, Meal{-100, -20, true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // sign is spelled out: -10 becomes From_minus10.
                             const int h = static_cast<int>(info.param.hunger);
                             return (h < 0 ? "From_minus" : "From_") + std::to_string(h < 0 ? -h : h);
                         });

// Both visitors have a kinematic body and a collider, so they can set off a trigger. What must
// keep them from eating is who they are, not a lack of contact.
TEST_F(quests_Hunger, OnlyTheCatEats) {
    add(R"([{"id": "varo", "name": "Varo", "tag": "Enemy", "transform": {"position": [0, 1, -20]},
             "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.3}]},
            {"id": "vase", "name": "Vase", "tag": "PickObjects", "transform": {"position": [0, 1, -25]},
             "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.3}]}])");
    quests()["hunger"] = 40;
    start();
    moveTo("varo", Vector3(5, 0.5, 0));
    moveTo("vase", Vector3(-5, 0.5, 0));
    frames(3);
    EXPECT_TRUE(shown("fish"));
    EXPECT_TRUE(shown("milk"));
    // A meal would have lifted 40 to the cap of 100, so a value below 40 shows that only the
    // normal fall took place.
    EXPECT_LT(manager().hunger, 40);
}

TEST_F(quests_Hunger, FoodComesBackEveryThreeMinutesEatenOrNot) {
    start();
    moveTo("cat", Vector3(5, 0.5, 0));
    frames(3);
    // The cat has to leave, or it would eat the fish again as soon as it came back.
    away("cat");
    ASSERT_FALSE(shown("fish"));
    seconds(179.8);  // just before 180 s after the manager started
    EXPECT_FALSE(shown("fish"));
    seconds(0.3);
    EXPECT_TRUE(shown("fish"));
    EXPECT_TRUE(shown("milk"));

    moveTo("cat", Vector3(5, 0.5, 0));
    frames(3);
    moveTo("cat", Vector3(-5, 0.5, 0));
    frames(3);
    away("cat");
    EXPECT_FALSE(shown("fish"));
    EXPECT_FALSE(shown("milk"));
    // The clock stands near 180.28 s, so this wait ends near 359.78 s and the next near 360.08 s.
    // A timer restarted by the second meal, eaten after 180.18 s, would not have run out by then,
    // so the period counts from the manager's start.
    seconds(179.5);
    EXPECT_FALSE(shown("fish"));
    seconds(0.3);
    EXPECT_TRUE(shown("fish")) << "the next run, 360 s after the start, brings both back";
    EXPECT_TRUE(shown("milk"));
}

TEST_F(quests_Hunger, FeedingThroughAWatchedRewardedAdFillsUpAndHidesThePanel) {
    quests()["hunger"] = 1;
    start();
    waitForAds();
    ASSERT_TRUE(shown("foodpanel"));
    press("feed");
    ASSERT_TRUE(runUntil([] { return !shown("foodpanel"); }, 10)) << "the watched ad feeds the cat";
    // One frame costs 1/60, about 0.017, so a tolerance of 0.02 requires the refill and the hiding
    // of the panel to come within about a frame of each other.
    EXPECT_NEAR(manager().hunger, 100, 0.02) << "filled up at the reward";
    EXPECT_EQ(infos("--> Reward Given Here RewardedVideo"), 1);
    seconds(2);
    EXPECT_FALSE(shown("foodpanel"));
}

TEST_F(quests_Hunger, AnAdClosedEarlyOrNoInternetFeedsNothing) {
    quests()["hunger"] = 1;
    start();
    waitForAds();
    ASSERT_TRUE(shown("foodpanel"));
    ASSERT_FALSE(AdNetwork::get().applyProfile("viewer=close"));
    press("feed");
    seconds(8);
    EXPECT_TRUE(shown("foodpanel"));
    EXPECT_LT(manager().hunger, 0);

    Device::setReachabilityOverride(Reachability::NotReachable);
    // The viewer is set back to watching to the end, which leaves the lost connection as the one
    // reason why the second press feeds nothing.
    ASSERT_FALSE(AdNetwork::get().applyProfile("viewer=watch"));
    press("feed");
    seconds(8);
    EXPECT_TRUE(shown("foodpanel"));
    EXPECT_LT(manager().hunger, 0);
    EXPECT_EQ(infos("--> Reward Given Here"), 0);
}

TEST_F(quests_Hunger, GivingUpRefillsHidesThePanelAndFailsFourRealSecondsLater) {
    quests()["hunger"] = 0;
    start();
    ASSERT_TRUE(shown("foodpanel"));
    Time::setTimeScale(0.1f);  // a slowed world does not stretch the failure sequence
    press("giveup");
    EXPECT_FALSE(shown("foodpanel"));
    // An exact 100 is possible because the click runs its handler at once, with no frame in
    // between to take anything off.
    EXPECT_EQ(manager().hunger, 100);
    // The whole line is compared, because "Level_Fail" is also the beginning of "Level_Fail1",
    // which the sequence logs later.
    EXPECT_EQ(exactInfos("Level_Fail"), 1);
    // At a scale of 0.1 these 3.9 s are only 0.39 s of game time. A sequence counted in game time
    // would need 40 real seconds to reach the panel.
    seconds(3.9);
    EXPECT_FALSE(shown("failpanel"));
    EXPECT_LT(manager().hunger, 100) << "hunger keeps falling during the sequence";
    seconds(0.2);
    EXPECT_TRUE(shown("failpanel"));
    EXPECT_EQ(exactInfos("Level_Fail1"), 1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f) << "the sequence leaves the time scale alone";
}

// The order inside giving up matters: the refill and the hiding of the panel come before the
// gameplay manager is needed, so both hold even though the call then stops.
TEST_F(quests_Hunger, GivingUpWithoutAGameplayManagerRefillsThenStopsWithAnError) {
    removeComponent("game", "Mewo_Game_Manager");
    quests()["hunger"] = -3;
    start();
    press("giveup");
    EXPECT_FALSE(shown("foodpanel"));
    EXPECT_EQ(manager().hunger, 100);
    EXPECT_EQ(errors("missing reference to Mewo_Game_Manager"), 1);
    // Longer than the four seconds of the normal sequence, so a failure panel that was merely late
    // would be caught.
    seconds(5);
    EXPECT_FALSE(shown("failpanel"));
}

}  // namespace
}  // namespace mewo::testing
