// The quest panels: the completion presentation bound to the coin-attraction effect (500 coins, the
// panel over a world slowed a thousandfold, confetti), its close control, the description panel, and
// the self-contained quest record.
#include <gmock/gmock.h>

#include "house_fixture.h"
#include "platform/core/engine_internal.h"
#include "quests/Mewo_quest.h"

namespace mewo::testing {
namespace {

using quests_Ui = HouseTest;

// The report shows the coin effect, and what is bound to that effect pays the coins, opens the
// panel and slows the world. All of it is checked before another frame runs.
TEST_F(quests_Ui, ACompletedQuestPaysFiveHundredShowsThePanelAndFreezesTheWorld) {
    // Stored before the scene loads, so the coin text starts from 120 and the grant has to add to
    // it: 120 + 500 = 620.
    Store::SetInt("Coins", 120);
    start();
    ASSERT_EQ(text("coinstext"), "120");
    ASSERT_FALSE(comp<ParticleSystem>("confetti").isPlaying());
    manager().dotheprogress(6);
    EXPECT_TRUE(shown("questcomplete"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
    EXPECT_EQ(Store::GetInt("Coins", 0), 620) << "paid at once";
    EXPECT_EQ(Store::GetInt("gem", 0), 2);
    EXPECT_TRUE(shown("coinparticle"));
    EXPECT_TRUE(comp<ParticleSystem>("confetti").isPlaying());
    // Ten real seconds at a scale of 0.001 are only 0.01 s of game time, so the delayed text
    // refresh is nowhere near due although the store already holds the new sum.
    seconds(10);
    EXPECT_EQ(text("coinstext"), "120") << "the text refreshes 3 s of game time later: 3000 s at this pace";
    EXPECT_TRUE(shown("questcomplete")) << "nothing but its own control hides the panel";

    manager().dotheprogress(6);
    EXPECT_EQ(Store::GetInt("Coins", 0), 620) << "each quest pays once";
}

// The effect object is still active when the second quest completes, so payment must not depend on
// its having been hidden in between. Two grants make 2 x 500 coins and 2 x 2 gems.
TEST_F(quests_Ui, TwoCompletionsInARowPayTwiceAndKeepThePanelAndTheSlowWorld) {
    start();
    manager().dotheprogress(6);
    frames(1);
    manager().dotheprogress(7);
    EXPECT_EQ(Store::GetInt("Coins", 0), 1000)
        << "the second completion, while the effect is still up, pays too";
    EXPECT_EQ(Store::GetInt("gem", 0), 4);
    EXPECT_TRUE(shown("questcomplete"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
    EXPECT_TRUE(shown("coinfx"));
}

// Closing the panel is what lets the waiting schedules run on. The refresh, due 3 s after the
// grant, and the hiding of the effect, due after 4 s, barely advanced while the world was slowed.
TEST_F(quests_Ui, ClosingTheCompletePanelHidesItAndRestoresTheTimeScale) {
    start();
    manager().dotheprogress(6);
    // Clicks are compared as a difference, so the test does not depend on how often the sound was
    // started before.
    const int before = clicks();
    press("closecomplete");
    EXPECT_FALSE(shown("questcomplete"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_EQ(clicks(), before + 1);
    seconds(3.1);
    EXPECT_EQ(text("coinstext"), "500") << "the grant's refresh, 3 s of game time after it";
    EXPECT_FALSE(shown("coinparticle"));
    seconds(1);
    EXPECT_FALSE(shown("coinfx"));
}

// The description's close control sets the scale to 1 without looking at the other panel, so the
// world runs at full speed while the completion panel is still open.
TEST_F(quests_Ui, ClosingTheDescriptionAlwaysRestoresTheTimeScale) {
    start();
    ASSERT_TRUE(shown("questdesc")) << "visible when the scene opens, as authored";
    manager().dotheprogress(6);
    ASSERT_FLOAT_EQ(Time::timeScale(), 0.001f);
    const int before = clicks();
    press("closedesc");
    EXPECT_FALSE(shown("questdesc"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1) << "even over a quest-complete panel";
    EXPECT_TRUE(shown("questcomplete"));
    EXPECT_EQ(clicks(), before + 1);
}

// The confetti does not depend on the panel, but the payment and the slowing do. With the
// reference empty, the completion leaves the coins at 0 and the time scale at 1.
TEST_F(quests_Ui, WithoutACompletePanelOnlyTheConfettiPlays) {
    component("questui", "Mewo_QuestUiManager")["questCompletepanel"] = nullptr;
    start();
    manager().dotheprogress(6);
    EXPECT_TRUE(comp<ParticleSystem>("confetti").isPlaying());
    EXPECT_EQ(Store::GetInt("Coins", 0), 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(shown("questcomplete"));
}

// As with the quest manager, loading creates the component but its Start, run in the first frame,
// sets the instance.
TEST_F(quests_Ui, TheUiRegistersWhenItStarts) {
    writeScene(2, scene.dump());
    Engine::get().loadSceneNow(2);
    EXPECT_FALSE(Mewo_QuestUiManager::instance);
    frames(1);
    EXPECT_EQ(Mewo_QuestUiManager::instance.get(), &comp<Mewo_QuestUiManager>("questui"));
}

// ---- the quest record ------------------------------------------------------------------------

struct RecordCase {
    const char* name;
    // Amounts passed to AddProgress in this order; the two fields below are the state after the
    // last one.
    std::vector<int> amounts;
    int current;
    bool completed;
};
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class quests_Record : public ::testing::TestWithParam<RecordCase> {
  protected:
    // The log is shared by the whole process, so it is emptied for each case; otherwise completion
    // lines from an earlier case would be counted here. The record needs no engine or scene, so
    // the house fixture is not used.
    void SetUp() override {
        platform::Log::setEcho(false);
        platform::Log::clear();
    }
};

// A record caps its amount at the target and ignores progress after completing, so the callback
// and the log line come once. With 3 and 4 the sum of 7 is cut to 5; with 7, 1 and 9 the first
// amount completes and the others change nothing.
TEST_P(quests_Record, AddsUntilTheTargetThenStops) {
    const RecordCase& c = GetParam();
    Mewo_quest quest("Vase smasher", "Break five vases", 5);
    EXPECT_EQ(quest.currentAmount, 0);
    EXPECT_FALSE(quest.isCompleted);
    int completions = 0;
    quest.onComplete = [&] { ++completions; };
    for (int a : c.amounts) quest.AddProgress(a);
    EXPECT_EQ(quest.currentAmount, c.current);
    EXPECT_EQ(quest.isCompleted, c.completed);
    EXPECT_EQ(completions, c.completed ? 1 : 0);
    int lines = 0;
    for (auto& l : platform::Log::lines())
        if (l.level == platform::LogLevel::Info && l.text == "✅ Quest Completed: Vase smasher") ++lines;
    EXPECT_EQ(lines, c.completed ? 1 : 0);
}

// Negative amounts count before completion: 2 then -1 leaves 1. In the last case the first amount
// is cut to 5, so the second is never added to a huge value, where an int would overflow.
INSTANTIATE_TEST_SUITE_P(Cases, quests_Record,
                         ::testing::Values(RecordCase{"BelowTheTarget", {2}, 2, false},
                                           RecordCase{"Summed", {2, 2}, 4, false},
                                           RecordCase{"ExactlyTheTarget", {5}, 5, true},
                                           RecordCase{"SummedPastTheTarget", {3, 4}, 5, true},
                                           RecordCase{"CappedThenIgnored", {7, 1, 9}, 5, true},
                                           RecordCase{"TakenBack", {2, -1}, 1, false},
                                           RecordCase{"HugeAmounts", {2147483647, 2147483647}, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The target is 0, so adding 0 already reaches it. onComplete is left unset, and the record must
// still mark itself complete.
TEST(quests_RecordCallback, ACompletionWithoutACallbackStillCompletes) {
    platform::Log::setEcho(false);
    Mewo_quest quest("Zero", "Nothing to do", 0);
    quest.AddProgress(0);
    EXPECT_TRUE(quest.isCompleted);
    EXPECT_EQ(quest.currentAmount, 0);
}

}  // namespace
}  // namespace mewo::testing
