// The prize wheel: a spin only on an earned reward, ignored while turning, about 3.43 s and 2057
// degrees with the defaults, the prize read off the last sector to pass the pointer, announced,
// celebrated for 3 s and credited; and the floor switch that asks for it.
#include <cmath>
#include <nlohmann/json.hpp>

#include "../quests/house_fixture.h"
#include "platform/anim/animator.h"
#include "rewards/spinactive.h"
#include "rewards/spinwheel.h"

namespace mewo::testing {
namespace {

// Centre of the wheel in world space. The sectors circle it at radius 1, and the pointer at y = 3
// stands at the top of that circle.
const Vector3 kHub(40, 2, 0);
// Entry i is the object name of sector i, which the pointer reads as the prize. lastSectorPast()
// uses the same table to turn an index back into a prize, so the order must match.
const char* const kPrizes[8] = {"500", "2500", "1000", "0", "3000", "1200", "800", "2000"};

// Signed angle of a point about the hub, in degrees, from the wheel's top (+Y) toward +Z.
double angleAboutHub(const Vector3& p) {
    // Taking z over y puts zero at the top: a point straight above the hub gives 0 and one
    // straight toward +Z gives 90.
    const Vector3 d = p - kHub;
    return glm::degrees(std::atan2(static_cast<double>(d.z), static_cast<double>(d.y)));
}
// Brings an angle into the range from -180 up to but not including 180. 190 becomes 370, then 10,
// then -170. std::fmod keeps the sign of its input, so -190 gives -10 and needs the extra 360 to
// end at 170.
double wrap180(double a) {
    a = std::fmod(a + 180.0, 360.0);
    if (a < 0) a += 360.0;
    return a - 180.0;
}

struct rewards_play_Wheel : HouseTest {
    void SetUp() override {
        HouseTest::SetUp();
        addSwitchController();
        // Eight sectors round the hub in the wheel's face (the YZ plane), the first 22.5 degrees past
        // the top, and the pointer at the top, clear of all of them.
        Json sectors = Json::array();
        // The sectors sit at 22.5, 67.5 and so on up to 337.5 degrees, so the top lies midway
        // between sector 7 and sector 0.
        for (int i = 0; i < 8; ++i) {
            const double a = glm::radians(22.5 + 45.0 * i);
            sectors.push_back(
                {{"id", "sector" + std::to_string(i)},
                 {"name", kPrizes[i]},
                 {"tag", "reward"},
                 {"transform", {{"position", {0, std::cos(a), std::sin(a)}}}},
                 {"components",
                  Json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {0.3, 0.3, 0.3}}}})}});
        }
        // The sectors are children of the wheel, so their positions are relative to the hub and
        // they turn with it.
        add(Json{
            {"id", "wheel"},
            {"name", "PrizeWheel"},
            {"transform", {{"position", {kHub.x, kHub.y, kHub.z}}}},
            {"components",
             Json::array({{{"type", "spinwheel"}, {"particle", "#wheelfx"}, {"point", "#pointer/pointer"}}})},
            {"children", sectors}});
        add(R"([
          {"id": "pointer", "name": "Pointer", "transform": {"position": [40, 3, 0]},
           "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.1, 0.1, 0.1]}, {"type": "pointer"}]},
          {"id": "wheelfx", "name": "WheelCelebration", "active": false},
          {"id": "switchmodel", "name": "SwitchModel",
           "components": [{"type": "Animator", "controller": "@FixtureSwitch"},
                          {"type": "backandforth", "anim": "#switchmodel/Animator"}]},
          {"id": "switch", "name": "WheelSwitch", "transform": {"position": [40, 0.5, 4]},
           "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]},
                          {"type": "spinactive", "switchs": "#switchmodel/backandforth", "wheel": "#wheel/spinwheel"}]},
          {"id": "varo", "name": "Varo", "tag": "Enemy", "transform": {"position": [10, 1, -30]},
           "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                          {"type": "CapsuleCollider", "radius": 0.3, "height": 1}]}
        ])");
        // The quest-complete presentation is not part of these tests.
        unbindCompletion();
    }
    static void addSwitchController() {
        loadControllersFromText(R"({"FixtureSwitch": {"parameters": {"on": "bool"}, "defaultState": "Up",
                                                       "states": {"Up": {"length": 1}, "Down": {"length": 1}},
                                                       "transitions": [{"from": "Up", "to": "Down", "when": {"on": true}},
                                                                       {"from": "Down", "to": "Up", "when": {"on": false}}]}})",
                                "switch controller");
    }

    static spinwheel& wheel() { return comp<spinwheel>("wheel"); }
    static bool switchOn() { return comp<Animator>("switchmodel").GetBool("on"); }
    // Runs frames until the wheel stops; returns how many.
    int spinToTheEnd(int limit = 2000) {
        // The limit keeps a wheel that never stops from hanging the run: 2000 frames are about 33
        // s at 60 frames per second.
        int n = 0;
        while (wheel().isSpinning && n < limit) {
            step();
            ++n;
        }
        return n;
    }
    // The prize of the sector that passed the pointer last: the one least far past the top in the
    // direction the wheel turns, counting sectors already overlapping the pointer as passed.
    static int lastSectorPast(double direction) {
        int best = -1;
        double bestPast = 1e9;
        for (int i = 0; i < 8; ++i) {
            const double past =
                wrap180(angleAboutHub(obj("sector" + std::to_string(i)).transform().position())) * direction;
            // The boxes reach 0.15 + 0.05 = 0.2 units from centre to centre, roughly 11 degrees at
            // radius 1. A sector at -5 therefore counts as just entered, while one at -20 has yet
            // to arrive and becomes 340, nearly a full turn ago.
            const double entered = past > -11.0 ? past : past + 360.0;
            if (entered < bestPast) {
                bestPast = entered;
                best = i;
            }
        }
        return std::atoi(kPrizes[best]);
    }
};

// Slowing from 1200 by 350 a second takes 3.43 s, or 205.7 frames, hence 206. Each frame turns at
// the speed it began with, which adds about half of the first 20-degree step, so the total is near
// 2067 and not 2057.
TEST_F(rewards_play_Wheel, ASpinLastsAbout343SecondsAndTurnsAbout2057Degrees) {
    start();
    const Quaternion before = obj("wheel").transform().rotation();
    wheel().SpinR();
    EXPECT_TRUE(wheel().isSpinning);
    EXPECT_EQ(wheel().currentSpeed, 1200);
    const int frames = spinToTheEnd();
    EXPECT_EQ(frames, 206) << "1200 / 350 s at 60 frames per second";
    EXPECT_FALSE(wheel().isSpinning);
    EXPECT_EQ(wheel().currentSpeed, 0);
    EXPECT_NEAR(wheel().totalRotation, 2067.1, 0.5)
        << "1200^2 / 700 = 2057, plus the steps taken at full pace";
    // The wheel has turned that far about the world X axis, backwards.
    const Quaternion expected =
        glm::angleAxis(glm::radians(-wheel().totalRotation), Vector3(1, 0, 0)) * before;
    // A quaternion and its negative describe the same rotation, so the sign of the dot product is
    // dropped. The limit allows about half a degree of error. Whole turns cancel out here; the
    // totalRotation check above covers them.
    EXPECT_GT(std::abs(glm::dot(obj("wheel").transform().rotation(), expected)), 0.99999f);
    EXPECT_EQ(infos("YOU WON: "), 1);
}

TEST_F(rewards_play_Wheel, ThePrizeIsTheLastSectorToPassThePointerAnnouncedCelebratedAndCredited) {
    start();
    // Which way the sectors move past the pointer.
    const double a0 = angleAboutHub(obj("sector0").transform().position());
    wheel().SpinR();
    step();
    // One frame turns the wheel about 20 degrees, far less than half a turn, so the sign of the
    // wrapped difference gives the direction reliably.
    const double direction = wrap180(angleAboutHub(obj("sector0").transform().position()) - a0) > 0 ? 1 : -1;

    int credited = 0;
    for (int spin = 0; spin < 3; ++spin) {
        // The first spin is already under way, having been started above to measure the direction.
        if (spin > 0) wheel().SpinR();
        spinToTheEnd();
        frames(2);
        const int prize = lastSectorPast(direction);
        EXPECT_EQ(comp<pointer>("pointer").reward, prize) << "spin " << spin;
        EXPECT_EQ(exactInfos("YOU WON: " + std::to_string(prize) + " COINS"), 1) << "spin " << spin;
        credited += prize;
        EXPECT_EQ(Store::GetInt("Coins", 0), credited) << "spin " << spin;
        EXPECT_EQ(shown("wheelfx"), prize >= 1);
        seconds(3.1);
        EXPECT_FALSE(shown("wheelfx")) << "the celebration lasts 3 s";
        // Clearing the log lets each spin expect exactly one announcement, even when two spins
        // land on the same prize.
        Log::clear();
    }
}

struct Prize {
    int value;
    bool celebrated;
};
void PrintTo(const Prize& p, std::ostream* os) {
    *os << "prize " << p.value;
}

class rewards_play_WheelPrize : public rewards_play_Wheel, public ::testing::WithParamInterface<Prize> {};

TEST_P(rewards_play_WheelPrize, OnlyAPrizeOfOneOrMoreIsCelebratedAndCredited) {
    // The pointer stands clear of the wheel and keeps what it last read.
    node("pointer")["transform"]["position"] = Json::array({40, 6, 0});
    // With the pointer 4 units above the hub and the sectors at radius 1, nothing touches it
    // during the spin, so the wheel pays out the value set here.
    component("pointer", "pointer")["reward"] = GetParam().value;
    Store::SetInt("Coins", 100);
    start();
    wheel().SpinR();
    spinToTheEnd();
    EXPECT_EQ(exactInfos("YOU WON: " + std::to_string(GetParam().value) + " COINS"), 1);
    EXPECT_EQ(shown("wheelfx"), GetParam().celebrated);
    // From 100 coins, a prize of 2500 gives 2600 and 2 gems. A prize of -5 leaves 100 and no gems;
    // it is not subtracted.
    EXPECT_EQ(Store::GetInt("Coins", 0), 100 + (GetParam().celebrated ? GetParam().value : 0));
    EXPECT_EQ(Store::GetInt("gem", 0), GetParam().celebrated ? 2 : 0);
    EXPECT_FALSE(Store::HasKey("YOU WON")) << "the wheel itself writes no key";
}

INSTANTIATE_TEST_SUITE_P(Cases, rewards_play_WheelPrize,
                         ::testing::Values(Prize{2500, true}, Prize{1, true}, Prize{0, false},
                                           Prize{-5, false}),
                         [](const auto& info) {
                             // Test names cannot contain a minus sign, so -5 becomes Prize_minus5.
                             const int v = info.param.value;
                             return (v < 0 ? "Prize_minus" : "Prize_") + std::to_string(v < 0 ? -v : v);
                         });

TEST_F(rewards_play_Wheel, AnEarnedRewardDuringASpinNeitherRestartsNorExtendsIt) {
    start();
    wheel().SpinR();
    seconds(1);
    // Speed and angle are noted right before the second SpinR() and compared with no frame in
    // between, so any difference could only come from that call. One second used 60 of the 206
    // frames, which leaves 146.
    const float speed = wheel().currentSpeed;
    const float turned = wheel().totalRotation;
    wheel().SpinR();
    EXPECT_EQ(wheel().currentSpeed, speed);
    EXPECT_EQ(wheel().totalRotation, turned);
    EXPECT_EQ(spinToTheEnd(), 206 - 60);
}

TEST_F(rewards_play_Wheel, ASlowedWorldSlowsTheWheelAndItGoesOnAfterResume) {
    start();
    Time::setTimeScale(0.1f);
    wheel().SpinR();
    seconds(3.5);
    EXPECT_TRUE(wheel().isSpinning);
    // 3.5 s at a tenth of normal speed is 0.35 s of game time, so the speed is 1200 - 122.5 =
    // 1077.5. At normal speed the rest takes 1077.5 / 350 s, about 185 frames.
    EXPECT_NEAR(wheel().currentSpeed, 1200 - 350 * 0.35, 1);
    Time::setTimeScale(1);
    const int frames = spinToTheEnd();
    EXPECT_NEAR(frames, (1200 - 350 * 0.35) / 350 * 60, 2);
    EXPECT_EQ(infos("YOU WON: "), 1);
}

TEST_F(rewards_play_Wheel, SpinTurnsTheWheelOnlyOnAWatchedRewardedAd) {
    start();
    waitForAds();
    // The closing viewer comes first, so the 8 s without a turn show that an ad cut short earns no
    // spin. The same call with a watching viewer then does start one.
    ASSERT_FALSE(AdNetwork::get().applyProfile("viewer=close"));
    wheel().Spin();
    EXPECT_FALSE(wheel().isSpinning) << "Spin only asks for the ad";
    seconds(8);
    EXPECT_FALSE(wheel().isSpinning);
    EXPECT_EQ(infos("YOU WON: "), 0);

    ASSERT_FALSE(AdNetwork::get().applyProfile("viewer=watch"));
    wheel().Spin();
    int waited = 0;
    // Stepping frame by frame stops as soon as the wheel turns, and gives up after 600 frames,
    // about 10 s.
    while (!wheel().isSpinning && waited < 600) {
        step();
        ++waited;
    }
    ASSERT_TRUE(wheel().isSpinning) << "the earned reward starts the spin";
    EXPECT_EQ(infos("--> Reward Given Here RewardedVideo"), 1);
    spinToTheEnd();
    EXPECT_EQ(infos("YOU WON: "), 1);
}

TEST_F(rewards_play_Wheel, TheCatOnTheSwitchFlipsItForTwoSecondsAndAsksForASpinEachTime) {
    component("ads", "AdmobAdsManager")["Enable_Admob_RewardedVideo"] =
        false;  // each request loads on demand
    start();
    // The count is taken after start() so that only the loads caused by the switch are compared.
    const int loadsBefore = infos("Loading the rewarded ad.");
    moveTo("cat", Vector3(40, 0.5, 4));
    frames(3);
    EXPECT_TRUE(switchOn());
    EXPECT_EQ(infos("Loading the rewarded ad."), loadsBefore + 1);
    seconds(1);
    // The cat has to leave the trigger before it can enter again; staying inside would not make a
    // second entry.
    away("cat");
    frames(3);
    moveTo("cat", Vector3(40, 0.5, 4));
    frames(3);
    EXPECT_EQ(infos("Loading the rewarded ad."), loadsBefore + 2) << "a second entry asks again";
    // By now about 2.1 s have passed since the first entry and 1 s since the second. The switch is
    // off already, so a second entry does not postpone the off that the first one set.
    seconds(0.95);  // just past 2 s after the first entry, 1 s before the second one's off
    EXPECT_FALSE(switchOn()) << "the first entry's off";
    EXPECT_FALSE(wheel().isSpinning) << "nothing turns before a reward is earned";
}

TEST_F(rewards_play_Wheel, TheSwitchIgnoresEveryoneButTheCat) {
    component("ads", "AdmobAdsManager")["Enable_Admob_RewardedVideo"] = false;
    start();
    // Varo has a collider and a kinematic body, so it can set off the trigger just as a character
    // would. The switch must turn it down for who it is, not for lack of contact.
    moveTo("varo", Vector3(40, 0.5, 4));
    frames(3);
    EXPECT_FALSE(switchOn());
    EXPECT_EQ(infos("Loading the rewarded ad."), 0) << "no spin asked for";
}

}  // namespace
}  // namespace mewo::testing
