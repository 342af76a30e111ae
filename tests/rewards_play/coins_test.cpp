// The in-play coin display: a grant adds to the balance and 2 gems at once, shows the coin effect,
// and refreshes the text 3 s of game time later; Home makes the balance durable.
#include "../quests/house_fixture.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

struct rewards_play_Coins : HouseTest {
    static Mewo_CoinsManager& coins() { return *Mewo_CoinsManager::instance; }
};

// The balances are seeded before start(), because the text shows the stored value from the moment
// the display starts. The grant then gives 120 + 500 = 620 coins and 7 + 2 = 9 gems.
TEST_F(rewards_play_Coins, AGrantAddsAtOnceAndShowsTheNewBalanceThreeSecondsLater) {
    Store::SetInt("Coins", 120);
    Store::SetInt("gem", 7);
    start();
    EXPECT_EQ(text("coinstext"), "120") << "the balance when the display starts";
    coins().addupdateUI(500);
    EXPECT_EQ(Store::GetInt("Coins", 0), 620);
    EXPECT_EQ(Store::GetInt("gem", 0), 9);
    EXPECT_TRUE(shown("coinparticle"));
    EXPECT_EQ(text("coinstext"), "120") << "the text waits for the effect";
    // The waits of 2.9 s and 0.2 s bracket the refresh: nothing has changed just before 3 s, and
    // at 3.1 s the text and the effect have both changed.
    seconds(2.9);
    EXPECT_EQ(text("coinstext"), "120");
    EXPECT_TRUE(shown("coinparticle"));
    seconds(0.2);
    EXPECT_EQ(text("coinstext"), "620");
    EXPECT_FALSE(shown("coinparticle"));
}

TEST_F(rewards_play_Coins, TwoGrantsASecondApartRefreshThreeSecondsAfterEach) {
    start();
    coins().addupdateUI(500);
    seconds(1);
    coins().addupdateUI(100);
    EXPECT_EQ(Store::GetInt("Coins", 0), 600);
    EXPECT_EQ(Store::GetInt("gem", 0), 4);
    seconds(2.1);  // 3.1 s after the first
    // Only the first refresh is due here, 2.1 s after the second grant. Reading 600 and not 500
    // shows that a refresh uses the balance at that moment, not the one at the time of its grant.
    EXPECT_EQ(text("coinstext"), "600") << "the first refresh already shows both grants";
    EXPECT_FALSE(shown("coinparticle")) << "hidden 3 s after the first grant";
    // The first refresh has already hidden the effect, so it is switched on again by hand.
    // Otherwise the last check would pass even if the second refresh did nothing.
    obj("coinparticle").SetActive(true);
    seconds(1);  // 3.1 s after the second
    EXPECT_FALSE(shown("coinparticle")) << "and again 3 s after the second";
}

TEST_F(rewards_play_Coins, ThreeSecondsOfGameTimeLastThirtyInAWorldSlowedToATenth) {
    start();
    // At a tenth of normal speed 29.5 s of waiting is 2.95 s of game time, still too early. One
    // second more makes 3.05 s, and the refresh has run.
    Time::setTimeScale(0.1f);
    coins().addupdateUI(50);
    seconds(29.5);
    EXPECT_EQ(text("coinstext"), "0");
    seconds(1);
    EXPECT_EQ(text("coinstext"), "50");
}

TEST_F(rewards_play_Coins, AGrantOfZeroStillAddsTwoGemsAndShowsTheEffect) {
    Store::SetInt("Coins", 40);
    start();
    coins().addupdateUI(0);
    EXPECT_EQ(Store::GetInt("Coins", 0), 40);
    EXPECT_EQ(Store::GetInt("gem", 0), 2);
    EXPECT_TRUE(shown("coinparticle"));
}

TEST_F(rewards_play_Coins, ABalanceAtTheTopOfTheRangeStaysThere) {
    // The seed is 647 below the 32-bit maximum of 2147483647, so adding 5000 has to stop at the
    // limit.
    Store::SetInt("Coins", 2147483000);
    start();
    coins().addupdateUI(5000);
    EXPECT_EQ(Store::GetInt("Coins", 0), 2147483647) << "never wraps round to a negative balance";
}

TEST_F(rewards_play_Coins, HomeMakesInPlayGrantsDurable) {
    start();
    waitForAds();
    coins().addupdateUI(500);
    EXPECT_EQ(Store::GetInt("Coins", 0), 500);
    // This passes whether nothing has been flushed yet or an older value has, as long as it is not
    // the new 500.
    EXPECT_NE(flushed("Coins"), std::optional<std::string>("500"))
        << "an in-play grant waits for the next flush";
    comp<Mewo_Game_Manager>("game").Home_Button_Func();
    EXPECT_EQ(flushed("Coins"), std::optional<std::string>("500"));
    EXPECT_EQ(flushed("gem"), std::optional<std::string>("2"));
    seconds(10);
    EXPECT_EQ(Scenes::activeIndex(), 1);

    // Closing and reopening the store on the same directory makes the last read come from what was
    // saved, not from values held in memory.
    Store::close();
    Store::open(dir / "data");
    EXPECT_EQ(Store::GetInt("Coins", 0), 500);
}

TEST_F(rewards_play_Coins, TheDisplayRegistersWhenItStarts) {
    // The scene is written and loaded by hand instead of through start(), so the test can look
    // between the load and the first frame, when the instance is still unset.
    writeScene(2, scene.dump());
    Engine::get().loadSceneNow(2);
    EXPECT_FALSE(Mewo_CoinsManager::instance);
    frames(1);
    EXPECT_EQ(Mewo_CoinsManager::instance.get(), &comp<Mewo_CoinsManager>("coins"));
}

}  // namespace
}  // namespace mewo::testing
