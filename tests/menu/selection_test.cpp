// Browsing the cats and Varo's looks, prices, unlocking with coins or a rewarded ad, selecting.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "menu_fixture.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

using menu_selection = MenuTest;

// A missing renderer or an unassigned material gives an empty name, so a check against a fixture
// name fails with a readable mismatch instead of reading through a null pointer.
std::string materialOf(const std::string& id) {
    const auto* r = MenuTest::obj(id).GetComponent<MeshRenderer>();
    return r && r->material ? r->material.name : "";
}
// The same fallback to an empty name applies here. Callers ask for the material on "cat" but for
// the controller on "maincat", which are two different objects.
std::string controllerOf(const std::string& id) {
    const auto* a = MenuTest::obj(id).GetComponent<Animator>();
    return a && a->runtimeAnimatorController() ? a->runtimeAnimatorController().name : "";
}

// What the selection panels show for the index on display.
struct Shown {
    std::string price;
    bool buy, select, freeUnlock;
};
// The snapshot is read from the scene at the moment of the call, so it has to be taken after the
// press it is meant to check.
Shown catPanel() {
    return {MenuTest::text("catprice"), MenuTest::shown("buycat"), MenuTest::shown("selectcat"),
            MenuTest::shown("freecat")};
}
Shown varoPanel() {
    return {MenuTest::text("varoprice"), MenuTest::shown("buyvaro"), MenuTest::shown("selectvaro"),
            MenuTest::shown("freevaro")};
}
// One flag decides all three buttons: buy and free unlock appear together, and select appears only
// in their place. The price text is passed separately because a locked index shows its own amount.
void expectPanel(const Shown& got, const std::string& price, bool isUnlocked) {
    EXPECT_EQ(got.price, price);
    EXPECT_EQ(got.buy, !isUnlocked);
    EXPECT_EQ(got.select, isUnlocked);
    EXPECT_EQ(got.freeUnlock, !isUnlocked);
}

// One press per entry walks the whole list and back: 0 to 1, 2, 3, then round to 0. Every press
// has to update the index, the panel, the stored value, the fur and the animator together.
TEST_F(menu_selection, BrowsingCatsShowsEachPriceAndStoresTheIndexOnDisplay) {
    start();
    menu().Buttons_Press("Start");
    // The test has written no unlock key, so this also shows that index 0 starts out unlocked.
    expectPanel(catPanel(), "Unlocked", true);
    struct Step {
        int index;
        const char* price;
    };
    for (const Step s :
         {Step{1, "Price: 500"}, Step{2, "Price: 1000"}, Step{3, "Price: 1500"}, Step{0, "Unlocked"}}) {
        SCOPED_TRACE(s.index);
        // Clicks are compared as a difference, so whatever was counted while opening the screen
        // does not matter.
        const int clicksBefore = clicks();
        menu().Right_Arrow();
        EXPECT_EQ(clicks() - clicksBefore, 1);
        EXPECT_EQ(menu().catIndex, s.index);
        expectPanel(catPanel(), s.price, s.index == 0);
        // The default of -1 tells a stored 0 from a missing key, which matters on the last step,
        // where the index is 0 again.
        EXPECT_EQ(Store::GetInt("Cat_Material", -1), s.index);
        EXPECT_EQ(materialOf("cat"), "FixtureFur" + std::to_string(s.index));
        EXPECT_EQ(controllerOf("maincat"), "FixtureCat" + std::to_string(s.index));
    }
    // The Varo side is untouched by the cat arrows.
    EXPECT_EQ(menu().varoIndex, 0);
    // Asking for the kind proves the key was never written. Reading it as an integer could not
    // tell that from a stored 0.
    EXPECT_EQ(Store::KindOf("Varo_Material"), Store::Kind::None);
    EXPECT_EQ(materialOf("varo"), "FixtureLook0");
}

TEST_F(menu_selection, ArrowsWrapAroundBothWaysOnTheBrowsedList) {
    start();
    struct Case {
        bool varo;
        int from;
        bool right;
        int to;
    };
    // Four cats, three Varo looks.
    const Case cases[] = {
        {false, 3, true, 0}, {false, 0, false, 3}, {false, 1, false, 0}, {false, 2, true, 3},
        {true, 2, true, 0},  {true, 0, false, 2},  {true, 1, true, 2},
    };
    // The menu is started once and carried through the table, so each case picks the browsed list
    // with a button press and then writes both indices itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(
            fmt::format("{} {} from {}", c.varo ? "varo" : "cat", c.right ? "right" : "left", c.from));
        menu().Buttons_Press(c.varo ? "Next_To_Varo" : "Start");
        // The list that is not browsed is parked at 1 rather than 0, so both a stray step and a
        // reset to the start would show up in the check after the arrow.
        menu().catIndex = c.varo ? 1 : c.from;
        menu().varoIndex = c.varo ? c.from : 1;
        c.right ? menu().Right_Arrow() : menu().Left_Arrow();
        EXPECT_EQ(c.varo ? menu().varoIndex : menu().catIndex, c.to);
        EXPECT_EQ(c.varo ? menu().catIndex : menu().varoIndex, 1);
        // Only the browsed list's key is checked, since the other one may still hold a value from
        // an earlier case.
        EXPECT_EQ(Store::GetInt(c.varo ? "Varo_Material" : "Cat_Material", -1), c.to);
        if (c.varo) {
            EXPECT_EQ(materialOf("varo"), "FixtureLook" + std::to_string(c.to));
            // A look costs its index times 500: index 2 must read "Price: 1000", while index 0 has
            // no price and reads "Unlocked".
            expectPanel(varoPanel(), c.to == 0 ? "Unlocked" : "Price: " + std::to_string(c.to * 500),
                        c.to == 0);
        } else {
            EXPECT_EQ(materialOf("cat"), "FixtureFur" + std::to_string(c.to));
        }
    }
}

// Each case starts from a fresh store and engine, browses to one index and tries to buy it once.
// Balance, unlock state, panel, coin text and flushed values must then agree with each other.
TEST_F(menu_selection, UnlockingChargesThePriceOnlyWhenTheBalanceCoversItAndOnlyOnce) {
    struct Case {
        const char* what;
        bool varo;
        int index;
        int coins;
        bool alreadyUnlocked;
        // True only when this very call is expected to grant the index. An index that was open
        // beforehand has false here, because nothing may be charged for it.
        bool unlocks;
        int coinsAfter;
    };
    // Prices follow index * 500, and the rows sit on both sides of that limit: 499 coins at index
    // 1 buys nothing, 500 leaves 0, and 1700 at index 2 leaves 700.
    const Case cases[] = {
        {"one short", false, 1, 499, false, false, 499},
        {"exactly the price", false, 1, 500, false, true, 0},
        {"more than the price", false, 2, 1700, false, true, 700},
        {"short for index 2", false, 2, 999, false, false, 999},
        {"already unlocked", false, 1, 5000, true, false, 5000},
        {"index 0", false, 0, 300, false, false, 300},
        {"varo one short", true, 2, 999, false, false, 999},
        {"varo exactly", true, 2, 1000, false, true, 0},
        {"varo already unlocked", true, 1, 800, true, false, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the store is emptied and filled before the engine is reset and the
        // menu started, so the menu comes up with this case's balance and unlock key already in
        // place.
        Store::DeleteAll();
        Store::SetInt("Coins", c.coins);
        const std::string key = (c.varo ? "Varo_Unlocked_" : "Cat_Unlocked_") + std::to_string(c.index);
        if (c.alreadyUnlocked) Store::SetInt(key, 1);
        Engine::reset();
        start();
        menu().Buttons_Press(c.varo ? "Next_To_Varo" : "Start");
        // A fresh menu displays index 0, so pressing right c.index times puts the wanted entry on
        // display. The unlock calls take no index and act on whatever is displayed.
        for (int i = 0; i < c.index; ++i) menu().Right_Arrow();
        const int clicksBefore = clicks();
        c.varo ? menu().UnlockVaro() : menu().UnlockCat();
        EXPECT_EQ(clicks(), clicksBefore);  // buying makes no sound of its own
        EXPECT_EQ(Store::GetInt("Coins"), c.coinsAfter);
        // Three ways lead to an open index: bought just now, unlocked beforehand, or being index
        // 0, which needs no key.
        const bool isUnlocked = c.unlocks || c.alreadyUnlocked || c.index == 0;
        EXPECT_EQ(c.varo ? menu().IsVaroUnlocked(c.index) : menu().IsCatUnlocked(c.index), isUnlocked);
        expectPanel(c.varo ? varoPanel() : catPanel(),
                    isUnlocked ? "Unlocked" : "Price: " + std::to_string(c.index * 500), isUnlocked);
        EXPECT_EQ(text("menucoins"), std::to_string(c.coinsAfter));
        // A purchase has to reach the flushed data with both halves, the unlock key and the
        // reduced balance.
        if (c.unlocks) {
            EXPECT_EQ(flushed(key), "1");
            EXPECT_EQ(flushed("Coins"), std::to_string(c.coinsAfter));
        } else if (!c.alreadyUnlocked) {
            // A refused purchase must leave no key behind, not even a 0. Index 0 takes this branch
            // too: it counts as unlocked, yet buying it writes nothing.
            EXPECT_EQ(Store::KindOf(key), Store::Kind::None);
        }
    }
}

// The unlock check compares the stored number with exactly 1, so the 2 written here leaves cat 1
// locked. It goes by the key alone and not by the length of the list: index 12 is open although
// there are only four cats.
TEST_F(menu_selection, OnlyAStoredOneUnlocks) {
    Store::SetInt("Cat_Unlocked_1", 2);
    Store::SetInt("Cat_Unlocked_0", 0);  // index 0 can be locked by writing it
    Store::SetInt("Cat_Unlocked_12", 1);
    start();
    EXPECT_FALSE(menu().IsCatUnlocked(0));
    EXPECT_FALSE(menu().IsCatUnlocked(1));
    EXPECT_FALSE(menu().IsCatUnlocked(2));
    EXPECT_TRUE(menu().IsCatUnlocked(12));
    // The 0 stored for cat 0 does not reach Varo's side, where index 0 keeps its default of
    // unlocked.
    EXPECT_TRUE(menu().IsVaroUnlocked(0));
    EXPECT_FALSE(menu().IsVaroUnlocked(1));
}

// Browsing and selecting are stored under separate keys. Selecting a locked index still clicks,
// but leaves the stored selection as it was and logs nothing.
TEST_F(menu_selection, SelectStoresOnlyAnUnlockedIndex) {
    Store::SetInt("Cat_Unlocked_2", 1);
    start();
    menu().Buttons_Press("Start");
    menu().Right_Arrow();  // cat 1: locked
    int clicksBefore = clicks();
    menu().SelectCat();
    EXPECT_EQ(clicks() - clicksBefore, 1);
    EXPECT_EQ(Store::KindOf("Selected_Cat"), Store::Kind::None);
    EXPECT_EQ(infos("selected!"), 0);
    EXPECT_EQ(Store::GetInt("Cat_Material"), 1);  // browsing still stored it

    menu().Right_Arrow();  // cat 2: unlocked
    menu().SelectCat();
    EXPECT_EQ(Store::GetInt("Selected_Cat", -1), 2);
    EXPECT_EQ(infos("Cat 2 selected!"), 1);

    menu().Buttons_Press("Next_To_Varo");
    menu().SelectVaro();
    EXPECT_EQ(Store::GetInt("Selected_Varo", -1), 0);
    EXPECT_EQ(infos("Varo 0 selected!"), 1);
    // From index 0 the left arrow wraps to the last of the three looks, which is 2.
    menu().Left_Arrow();  // Varo 2: locked
    clicksBefore = clicks();
    menu().SelectVaro();
    EXPECT_EQ(clicks() - clicksBefore, 1);
    // The refused selection keeps the earlier choice of 0 rather than clearing it.
    EXPECT_EQ(Store::GetInt("Selected_Varo", -1), 0);
}

TEST_F(menu_selection, ModelsWithoutARendererReportItAndKeepTheirLook) {
    removeComponent("cat", "MeshRenderer");
    removeComponent("varo", "MeshRenderer");
    start();
    menu().Buttons_Press("Start");
    menu().Right_Arrow();
    EXPECT_EQ(errors("Cat does not have a Renderer component!"), 1);
    EXPECT_EQ(menu().catIndex, 1);
    // The index and the panel move on, but the look change ends at the missing renderer: no index
    // is stored and the animator keeps its first controller.
    EXPECT_EQ(Store::KindOf("Cat_Material"), Store::Kind::None);
    EXPECT_EQ(controllerOf("maincat"), "FixtureCat0");
    expectPanel(catPanel(), "Price: 500", false);

    menu().Buttons_Press("Next_To_Varo");
    menu().Left_Arrow();
    EXPECT_EQ(errors("Varo does not have a Renderer component!"), 1);
    EXPECT_EQ(menu().varoIndex, 2);
    EXPECT_EQ(Store::KindOf("Varo_Material"), Store::Kind::None);
}

TEST_F(menu_selection, ArrowsDoNothingOnAnEmptyList) {
    // These two lists are the ones whose length the arrows go by. Cat_Materials stays filled,
    // which does not make the cat arrows move.
    managerData()["Cat_Animators"] = Json::array();
    managerData()["Varo_Materials"] = Json::array();
    start();
    for (bool varo : {false, true}) {
        SCOPED_TRACE(varo ? "varo" : "cat");
        menu().Buttons_Press(varo ? "Next_To_Varo" : "Start");
        const int clicksBefore = clicks();
        menu().Right_Arrow();
        menu().Left_Arrow();
        EXPECT_EQ(clicks(), clicksBefore);
        EXPECT_EQ(menu().catIndex, 0);
        EXPECT_EQ(menu().varoIndex, 0);
        EXPECT_EQ(Store::KindOf("Cat_Material"), Store::Kind::None);
        EXPECT_EQ(Store::KindOf("Varo_Material"), Store::Kind::None);
    }
    // Errors about the ad manager are subtracted, so the check is that the menu logs no others
    // when its lists are empty.
    EXPECT_EQ(logCount(LogLevel::Error, "Mewo_Manu_Manager.") - errors("AdmobAdsManager"), 0);
}

TEST_F(menu_selection, MismatchedAuthoredListsStopTheAppearanceUpdateWithAnError) {
    // Only the materials are cut to two. The controllers keep their full number, so the arrows can
    // still reach index 2.
    managerData()["Cat_Materials"] = Json::array({"@FixtureFur0", "@FixtureFur1"});
    start();
    menu().Buttons_Press("Start");
    // The presses go through the registered method, so the failure arrives as a logged error that
    // names the class and method, and the test can go on to look at the state left behind.
    const MethodInfo& right = *Registry::get<Mewo_Manu_Manager>().findMethod("Right_Arrow");
    invokeMethod(menu(), right, Arg{});
    invokeMethod(menu(), right, Arg{});  // cat 2 has a controller but no material
    EXPECT_EQ(errors("Mewo_Manu_Manager.Right_Arrow: Cat_Materials has no entry 2 (it has 2)"), 1);
    // The index has already advanced to 2, while fur, controller and stored value still belong to
    // cat 1: the failed lookup comes before all three are changed.
    EXPECT_EQ(menu().catIndex, 2);
    EXPECT_EQ(materialOf("cat"), "FixtureFur1");
    EXPECT_EQ(controllerOf("maincat"), "FixtureCat1");
    EXPECT_EQ(Store::GetInt("Cat_Material"), 1);
}

// A reward grants the index on display at the time of the call, so the browsing before each grant
// decides which key is written.
TEST_F(menu_selection, RewardedGrantsUnlockTheDisplayedIndexAndPayCoins) {
    start();
    menu().Buttons_Press("Start");
    menu().Right_Arrow();
    menu().Right_Arrow();
    int clicksBefore = clicks();
    menu().Reward_Unlock_Cat();
    EXPECT_EQ(clicks() - clicksBefore, 1);
    EXPECT_TRUE(menu().IsCatUnlocked(2));
    EXPECT_EQ(flushed("Cat_Unlocked_2"), "1");
    expectPanel(catPanel(), "Unlocked", true);
    EXPECT_EQ(Store::GetInt("Coins"), 0);  // free
    // Once more on an unlocked index: the click, nothing else.
    Store::SetInt("Cat_Unlocked_2", 1);
    clicksBefore = clicks();
    menu().Reward_Unlock_Cat();
    EXPECT_EQ(clicks() - clicksBefore, 1);

    menu().Buttons_Press("Next_To_Varo");
    menu().Right_Arrow();
    menu().Reward_Unlock_Varo();
    EXPECT_TRUE(menu().IsVaroUnlocked(1));
    EXPECT_EQ(flushed("Varo_Unlocked_1"), "1");
    expectPanel(varoPanel(), "Unlocked", true);
    // Varo's index 1 was just granted. The cat with the same number must stay locked, because the
    // two lists use separate keys.
    EXPECT_FALSE(menu().IsCatUnlocked(1));

    // The coin reward is worth 50, so 470 becomes 520, and both coin texts have to follow the
    // stored balance.
    Store::SetInt("Coins", 470);
    menu().Reward_coin();
    EXPECT_EQ(Store::GetInt("Coins"), 520);
    EXPECT_EQ(flushed("Coins"), "520");
    EXPECT_EQ(text("menucoins"), "520");
    EXPECT_EQ(text("catcoins"), "520");
}

// 2147483600 + 50 would be 2147483650, which is 3 above the largest 32-bit int. The balance stops
// at 2147483647, and a further reward from exactly that value leaves it there.
TEST_F(menu_selection, TheBalanceNeverWrapsAround) {
    Store::SetInt("Coins", 2147483600);
    start();
    menu().givecoinss(50);
    EXPECT_EQ(Store::GetInt("Coins"), 2147483647);
    menu().Reward_coin();
    EXPECT_EQ(Store::GetInt("Coins"), 2147483647);
}

}  // namespace
}  // namespace mewo::testing
