// The shipped scenes played through from the start-up gate: every timing they give under a time
// scale other than 1, the data the menu and the house must agree on, the quest totals against the
// texts that name them, and the music that carries on across a reload.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "ads/AdmobAdsManager.h"
#include "ads/ingameadsmanager.h"
#include "antagonists/camerashake.h"
#include "cat/Mewo_FirstPersonController.h"
#include "flow/Mewo_Game_Manager.h"
#include "flow/Mewo_Manu_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "props/dooropen.h"
#include "quests/Mewo_questmanager.h"
#include "rewards/Mewo_CoinsManager.h"
#include "rewards/dailyreward.h"
#include "rewards/spinwheel.h"
#include "support/scratch.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;
namespace fs = std::filesystem;

struct shipped : ::testing::Test, Scratch {
    void SetUp() override {
        openShipped("shipped");
        ASSERT_FALSE(HasFatalFailure());
        Store::SetInt("PrivacyAccepted", 1);
    }
    void TearDown() override { closeScratch(); }

    // Real seconds of steps until `done` holds, or -1 when it has not within `limit`.
    static double realSecondsUntil(const std::function<bool()>& done, double limit) {
        const double from = Time::realtime();
        if (!runUntil(done, limit)) return -1;
        return Time::realtime() - from;
    }
};

// ---- time bases ------------------------------------------------------------------------------

enum class Base { Game, Real };

// Each timing, started with the world slowed to a tenth: one on game time takes ten times as long
// in real time, one on real time takes as long as it says.
TEST_F(shipped, EveryTimingRunsOnItsOwnTimeBaseUnderTheSlowedWorld) {
    struct Case {
        const char* name;
        int scene;  // opened before the start: 0 (nothing: the start opens it), 1 or 2
        Base base;
        double seconds;
        std::function<void()> start;
        std::function<bool()> done;
        const char* network = "";  // the ad network's profile from the start of the run
    };
    auto animBool = [](const char* id, const char* p) {
        return obj(id).GetComponent<Animator>()->GetBool(p);
    };
    std::string coinsBefore;
    const Case cases[] = {
        {"the start-up gate's wait", 0, Base::Game, 4, [] { Engine::get().loadSceneNow(0); },
         [] { return Scenes::activeIndex() == 1; }},
        {"the cat selection's Close", 1, Base::Game, 4, [] { press("cats"); }, [] { return shown("close"); }},
        {"the loading panel and the fade into the house", 1, Base::Game, 1.5,
         [] {
             press("play");
             press("openworld");
         },
         [] { return Store::GetFloat("MusicVolume", -1) >= 0; }},
        {"the failure sequence", 2, Base::Real, 4, [] { Mewo_questmanager::Instance->failpanel(); },
         [] { return shown("gm_fail_panel"); }},
        {"the camera shake and the level-fail panel", 2, Base::Game, 1.5,
         [] { camerashake::instance->Startshakecamera(); }, [] { return shown("gm_level_fail_panel"); }},
        {"the pee stream", 2, Base::Game, 5, [] { press("hud_pee_button"); },
         [] { return !shown("cat_pee"); }},
        {"the paw attack", 2, Base::Game, 0.85, [] { press("hud_attack_button"); },
         [&] { return !animBool("cat_paw", "Attack"); }},
        {"the speed boost", 2, Base::Game, 5, [] { press("hud_boost_button"); },
         [] { return comp<Mewo_FirstPersonController>("cat").walkSpeed == 3; }},
        {"the coin text after a grant", 2, Base::Game, 3,
         [&] {
             coinsBefore = comp<Text>("coinstext").text;
             Mewo_CoinsManager::instance->addupdateUI(500);
         },
         [&] { return comp<Text>("coinstext").text != coinsBefore; }},
        // From fully closed to within a degree of open: e^(-2 g) x 90 = 1.
        {"a swinging door's easing", 2, Base::Game, std::log(90.0) / 2,
         [] { comp<dooropen>("door_front").isOpen = true; },
         [] {
             const dooropen& d = comp<dooropen>("door_front");
             return std::abs(glm::dot(d.door->localRotation(), d.openRotation)) > std::cos(glm::radians(0.5));
         }},
        {"the hunger bar's last second", 2, Base::Game, 1, [] { Mewo_questmanager::Instance->hunger = 1; },
         [] { return shown("foodpanel"); }},
        // With no rewarded ad to show, only the switch's own timing is left.
        {"the prize wheel's switch", 2, Base::Game, 2,
         [] {
             comp<Mewo_FirstPersonController>("cat").teleport(Vector3(3.6f, 0, -7));
             // Until the next physics step has seen the cat on it.
             ASSERT_TRUE(runUntil([] { return comp<Animator>("wheelswitchmodel").GetBool("on"); }, 1));
         },
         [] { return !comp<Animator>("wheelswitchmodel").GetBool("on"); }, "fill.rewarded=0"},
        // From 1200 degrees a second down to rest at 350 a second squared.
        {"the prize wheel's spin", 2, Base::Game, 1200.0 / 350, [] { comp<spinwheel>("prizewheel").SpinR(); },
         [] { return !comp<spinwheel>("prizewheel").isSpinning; }},
        // The timer runs out 0.5 s on; its countdown then shows each number for 1 s.
        {"the in-game ad countdown", 2, Base::Game, 1.5,
         [] { comp<ingameadsmanager>("adtimer").currentTime = 0.5f; },
         [] { return comp<Text>("adcountdowntext").text == "AD in 2"; }},
        // An interstitial that never fills: the loading-ad overlay waits 5 s, looks again, waits 5 s.
        {"the loading-ad overlay of an interstitial", 2, Base::Real, 10,
         [] {
             press("gm_pause_button");
             ASSERT_TRUE(shown("adloading"));
         },
         [] { return !shown("adloading"); }, "fill.interstitial=0"},
        // No app-open ad to show: the overlay still fills over its 2 s.
        {"the loading-ad overlay of an app-open ad", 1, Base::Real, 2,
         [] {
             AdmobAdsManager::Instance->ShowAppOpenAd();
             ASSERT_TRUE(shown("adloading"));
         },
         [] { return !shown("adloading"); }, "fill.app_open=0"},
        // A rewarded ad that never fills: the overlay fills over 5 s before the second look.
        {"the loading-ad overlay of a rewarded ad", 1, Base::Real, 5,
         [] {
             press("freecoins");
             ASSERT_TRUE(shown("adloading"));
         },
         [] { return !shown("adloading"); }, "fill.rewarded=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (*c.network) {
            ASSERT_EQ(AdNetwork::get().applyProfile(c.network), std::nullopt);
        }
        if (c.scene == 1) openShippedMenu();
        if (c.scene == 2) openShippedHouse();
        ASSERT_FALSE(HasFatalFailure());
        Time::setTimeScale(0.1f);
        c.start();
        const double expected = c.base == Base::Game ? c.seconds / 0.1 : c.seconds;
        const double took = realSecondsUntil(c.done, expected * 1.5 + 1);
        EXPECT_NEAR(took, expected, expected * 0.02 + 0.05);
    }
}

// The quest-complete panel slows the world a thousandfold: the coin effect it shows stays up on game
// time, not for its 4 s of real time, and goes 4 s after the panel is closed.
TEST_F(shipped, TheQuestPanelHoldsTheCoinEffectOnGameTime) {
    openShippedHouse();
    ASSERT_FALSE(HasFatalFailure());
    Mewo_questmanager& q = *Mewo_questmanager::Instance;
    for (int i = 0; i < q.total[1]; ++i) q.dotheprogress(1);
    frames(1);
    ASSERT_TRUE(shown("questcompletepanel"));
    ASSERT_TRUE(shown("coinattraction"));
    EXPECT_NEAR(Time::timeScale(), 0.001, 1e-6);
    seconds(8);
    EXPECT_TRUE(shown("coinattraction")) << "8 s of real time are 8 ms of the world's";
    press("questcompleteclose");
    // The interstitial it asks for, and the app-open ad after it, watched at once.
    EXPECT_EQ(watchAds().size(), 2u);
    EXPECT_NEAR(realSecondsUntil([] { return !shown("coinattraction"); }, 6), 4, 0.1);
}

// ---- what the menu and the house agree on -----------------------------------------------------

// The look chosen in the menu is the one worn in the house: each cat and Varo index, browsed in the
// menu, dresses the paw, the full cat and Varo in the menu's own material for it.
TEST_F(shipped, TheHouseWearsTheLooksChosenInTheMenu) {
    openShippedMenu();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> cats, varos;
    for (auto& m : Mewo_Manu_Manager::Instance->Cat_Materials) cats.push_back(m.name);
    for (auto& m : Mewo_Manu_Manager::Instance->Varo_Materials) varos.push_back(m.name);
    ASSERT_GE(cats.size(), 2u);
    ASSERT_GE(varos.size(), 2u);
    const std::size_t n = std::max(cats.size(), varos.size());
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        TearDown();
        SetUp();
        // Every look unlocked, so that what the house wears is the browsing alone.
        for (std::size_t k = 1; k < n; ++k) {
            Store::SetInt("Cat_Unlocked_" + std::to_string(k), 1);
            Store::SetInt("Varo_Unlocked_" + std::to_string(k), 1);
        }
        openShippedMenu();
        ASSERT_FALSE(HasFatalFailure());
        press("cats");
        for (std::size_t k = 0; k < i % cats.size(); ++k) press("catright");
        press("catnext");
        press("varolook");
        for (std::size_t k = 0; k < i % varos.size(); ++k) press("varoright");
        Engine::get().loadSceneNow(2);
        frames(2);
        const Mewo_Game_Manager& gm = *Mewo_Game_Manager::instance;
        EXPECT_EQ(gm.Cat_Paw_Mesh->GetComponent<MeshRenderer>()->material.name, cats[i % cats.size()]);
        EXPECT_EQ(gm.Full_Cat_Mesh->GetComponent<MeshRenderer>()->material.name, cats[i % cats.size()]);
        EXPECT_EQ(gm.Varo_Mesh->GetComponent<MeshRenderer>()->material.name, varos[i % varos.size()]);
    }
}

// Every cat and every Varo look costs 500 coins a place in its list, the first one unlocked, and
// the price shown is the price the buy button charges.
TEST_F(shipped, EveryLookIsPricedAtFiveHundredAPlaceInItsList) {
    openShippedMenu();
    ASSERT_FALSE(HasFatalFailure());
    struct List {
        const char* name;
        std::size_t size;
        const char *open, *right, *price, *buy, *unlockKey;
    };
    const Mewo_Manu_Manager& m = *Mewo_Manu_Manager::Instance;
    const List lists[] = {
        {"cats", m.Cat_Animators.size(), "cats", "catright", "catprice", "buycat", "Cat_Unlocked_"},
        {"Varo looks", m.Varo_Materials.size(), "varolook", "varoright", "varoprice", "buyvaro",
         "Varo_Unlocked_"},
    };
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        TearDown();
        SetUp();
        Store::SetInt("Coins", 100000);
        openShippedMenu();
        ASSERT_FALSE(HasFatalFailure());
        if (std::string(l.open) == "varolook") press("play");
        press(l.open);
        EXPECT_EQ(comp<Text>(l.price).text, "Unlocked");
        for (std::size_t i = 1; i < l.size; ++i) {
            SCOPED_TRACE(i);
            press(l.right);
            const int price = static_cast<int>(i) * 500;
            EXPECT_EQ(comp<Text>(l.price).text, "Price: " + std::to_string(price));
            const int before = Store::GetInt("Coins", 0);
            press(l.buy);
            EXPECT_EQ(before - Store::GetInt("Coins", 0), price);
            EXPECT_EQ(Store::GetInt(l.unlockKey + std::to_string(i), 0), 1);
        }
    }
}

// Each quest row's "/N" names the total the quest manager counts to.
TEST_F(shipped, EveryQuestRowNamesTheTotalItCountsTo) {
    openShippedHouse();
    ASSERT_FALSE(HasFatalFailure());
    const Mewo_questmanager& q = *Mewo_questmanager::Instance;
    ASSERT_EQ(q.total.size(), 9u);
    for (std::size_t i = 0; i < q.total.size(); ++i) {
        SCOPED_TRACE(i);
        const Transform* row = obj("questcount" + std::to_string(i)).transform().parent();
        ASSERT_TRUE(row);
        std::string named;
        for (const Transform* c : row->children())
            if (auto* t = c->gameObject().GetComponent<Text>(); t && t->text.starts_with("/"))
                named = t->text;
        EXPECT_EQ(named, "/" + std::to_string(q.total[i]));
    }
}

// The daily reward's cycle is as long as the scene's maxDays and its special days are the scene's
// entries below 1; the amounts are fixed by day number: 50 on day 1, 150 on day 3, 200 on day 5.
TEST_F(shipped, TheDailyCycleFollowsTheScenesDaysAndSpecialEntries) {
    struct Case {
        const char* name;
        std::function<void(dailyreward&)> author;  // changes to the shipped panel, after each menu start
    };
    const Case cases[] = {
        {"as shipped", [](dailyreward&) {}},
        {"a three-day cycle with a special first day",
         [](dailyreward& d) {
             d.maxDays = 3;
             d.dailyCoins = {0, 40, 150, 0, 200};
         }},
    };
    auto fixedPay = [](int day) { return day == 1 ? 50 : day == 3 ? 150 : day == 5 ? 200 : 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        int coins = 0, expectedDay = 0, maxDays = 0;
        for (int visit = 0; visit < 7; ++visit) {
            SCOPED_TRACE(visit);
            Device::setClock(*Device::parseClock(fmt::format("2027-03-{:02} 10:00:00", visit + 1)));
            openShippedMenu();
            ASSERT_FALSE(HasFatalFailure());
            dailyreward& daily = comp<dailyreward>("daily");
            c.author(daily);
            maxDays = daily.maxDays;
            const std::vector<std::int32_t> entries = daily.dailyCoins;
            Log::clear();
            press("claim");
            expectedDay = expectedDay + 1 > maxDays ? 1 : expectedDay + 1;
            const bool special = entries[expectedDay - 1] < 1;
            if (!special) coins += fixedPay(expectedDay);
            EXPECT_EQ(Store::GetInt("CurrentDay", -1), expectedDay);
            EXPECT_EQ(Store::GetInt("Coins", 0), coins);
            EXPECT_EQ(infos("Special Reward"), special ? 1 : 0);
        }
        EXPECT_LT(maxDays, 7) << "the walk goes round the cycle";
    }
}

// The exit panel's No goes back to the menu and leaves the game running; its Yes quits.
TEST_F(shipped, TheExitPanelsYesQuitsTheGameAndNoDoesNot) {
    openShippedMenu();
    ASSERT_FALSE(HasFatalFailure());
    press("exitbutton");
    press("no");
    EXPECT_TRUE(shown("menu"));
    EXPECT_FALSE(Device::quitRequested());
    press("exitbutton");
    press("yes");
    EXPECT_TRUE(Device::quitRequested());
}

// ---- the order of what a sequence does --------------------------------------------------------

// Each sequence's steps first hold in the order listed, each within its window of real seconds
// from the start.
TEST_F(shipped, EachSequenceDoesItsStepsInOrder) {
    struct Step {
        const char* what;
        std::function<bool()> holds;
        double from, to;  // real seconds after the start
    };
    struct Case {
        const char* name;
        int scene;  // 1 the menu, 2 the house
        std::function<void()> start;
        std::vector<Step> steps;
    };
    std::size_t logFrom = 0;
    auto logged = [&](const char* text) {
        return [&logFrom, text] {
            for (std::size_t i = logFrom; i < Log::lines().size(); ++i)
                if (Log::lines()[i].text.find(text) != std::string::npos) return true;
            return false;
        };
    };
    int coins = 0;
    const Case cases[] = {
        {"the way into the house",
         1,
         [] {
             press("play");
             press("openworld");
         },
         {{"the loading panel", [] { return shown("loading"); }, 0, 0.02},
          {"the menu volume kept", [] { return Store::GetFloat("OriginalMusicVolume", -1) == 1; }, 0.49,
           0.52},
          {"the music at half", [] { return Mewo_Music_Manager::instance->BgMusic_->volume() == 0.5f; }, 1.47,
           1.5},
          {"the half stored", [] { return Store::GetFloat("MusicVolume", -1) == 0.5f; }, 1.47, 1.52},
          {"the house", [] { return Scenes::activeIndex() == 2; }, 1.47, 1.56}}},
        {"giving up at the food panel",
         2,
         [&] {
             Mewo_questmanager::Instance->hunger = 0.01f;
             frames(2);
             logFrom = Log::lines().size();
             press("giveupbutton");
         },
         {{"the food panel goes, hunger is full",
           [] { return !shown("foodpanel") && Mewo_questmanager::Instance->hunger == 100; }, 0, 0.02},
          {"\"Level_Fail\"", logged("Level_Fail"), 0, 0.02},
          {"\"Level_Fail1\"", logged("Level_Fail1"), 3.95, 4.05},
          {"the fail panel", [] { return shown("gm_fail_panel"); }, 3.95, 4.05}}},
        {"the prize wheel",
         2,
         [&] {
             coins = Store::GetInt("Coins", 0);
             logFrom = Log::lines().size();
             comp<Mewo_FirstPersonController>("cat").teleport(Vector3(3.6f, 0, -7));
         },
         {{"the switch goes down", [] { return comp<Animator>("wheelswitchmodel").GetBool("on"); }, 0, 0.1},
          {"the reward of the watched ad", logged("--> Reward Given Here"), 4.5, 6},
          {"the wheel turns", [] { return comp<spinwheel>("prizewheel").isSpinning; }, 4.5, 6},
          {"the win", logged("YOU WON: "), 7.5, 10},
          {"the coins stored", [&] { return Store::GetInt("Coins", 0) > coins; }, 7.5, 10},
          {"the coin text", [&] { return comp<Text>("coinstext").text != std::to_string(coins); }, 10.5,
           13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.scene == 1) openShippedMenu();
        if (c.scene == 2) openShippedHouse();
        ASSERT_FALSE(HasFatalFailure());
        c.start();  // ends with the press (or step) that starts the sequence
        const double start = Time::realtime();
        std::vector<double> first(c.steps.size(), -1);
        const double until = c.steps.back().to + 1;
        while (Time::realtime() - start < until) {
            for (std::size_t i = 0; i < c.steps.size(); ++i)
                if (first[i] < 0 && c.steps[i].holds()) first[i] = Time::realtime() - start;
            step();
        }
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(c.steps[i].what);
            EXPECT_GE(first[i], c.steps[i].from);
            EXPECT_LE(first[i], c.steps[i].to);
            if (i > 0) {
                EXPECT_GE(first[i], first[i - 1]) << "after " << c.steps[i - 1].what;
            }
        }
    }
}

// ---- continuity --------------------------------------------------------------------------------

// The music holder of scene 0 is the first one and stays: reloading scene 0 does not restart the
// music, which plays on from where it was.
TEST_F(shipped, TheMusicPlaysOnAcrossAReloadOfTheStartUpScene) {
    openShippedMenu();
    ASSERT_FALSE(HasFatalFailure());
    seconds(1.5);
    AudioSource& music = *Mewo_Music_Manager::instance->BgMusic_;
    ASSERT_TRUE(music.isPlaying());
    const double length = music.clip->length();
    const double before = music.time();
    Engine::get().loadSceneNow(0);
    frames(3);
    ASSERT_TRUE(Mewo_Music_Manager::instance);
    AudioSource& now = *Mewo_Music_Manager::instance->BgMusic_;
    EXPECT_EQ(&now, &music) << "the first holder's source";
    EXPECT_EQ(now.playCount(), 1);
    EXPECT_NEAR(std::fmod(now.time() - before + length, length), 3 * kFrame, 1e-6);
}

}  // namespace
}  // namespace mewo::testing
