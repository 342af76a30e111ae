// Quest progress: counting, the text that stops at completion, the completion effect once per
// quest, the start-equals-target and zero-target cases, and bad reports that stop with an error.
#include <nlohmann/json.hpp>

#include "house_fixture.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

using quests_Progress = HouseTest;

// The scene is loaded by hand because start() would already run two frames, and Instance is set
// during the first one. Code that reports progress earlier has to cope with an empty Instance.
TEST_F(quests_Progress, TheManagerRegistersWhenItStartsNotWhenCreated) {
    writeScene(2, scene.dump());
    Engine::get().loadSceneNow(2);
    EXPECT_FALSE(Mewo_questmanager::Instance) << "a report before the first frame finds no manager";
    frames(1);
    ASSERT_TRUE(Mewo_questmanager::Instance);
    EXPECT_EQ(Mewo_questmanager::Instance.get(), &comp<Mewo_questmanager>("quests"));
}

TEST_F(quests_Progress, CountsEveryReportAndFreezesTheTextAtCompletion) {
    unbindCompletion();
    start();
    for (int report = 1; report <= 2; ++report) {
        manager().dotheprogress(0);
        EXPECT_EQ(manager().start[0], report);
        EXPECT_EQ(text("q0"), std::to_string(report));
        EXPECT_FALSE(manager().alreadygiven[0]);
        EXPECT_FALSE(shown("coinfx"));
    }
    manager().dotheprogress(0);  // the target, 3
    EXPECT_EQ(text("q0"), "3");
    EXPECT_TRUE(manager().alreadygiven[0]);
    EXPECT_TRUE(shown("coinfx"));

    // These two reports come 1 s after the completion. If they restarted the effect's timer it
    // would hide at 5 s, but the checks below find it visible at 3.9 s and gone at 4.1 s.
    seconds(1);
    manager().dotheprogress(0);
    manager().dotheprogress(0);
    EXPECT_EQ(manager().start[0], 5) << "the count keeps rising";
    EXPECT_EQ(text("q0"), "3") << "the text stays at the completing value";

    seconds(2.9);  // 3.9 s after the completion
    EXPECT_TRUE(shown("coinfx")) << "later reports neither extend nor restart the effect";
    seconds(0.2);
    EXPECT_FALSE(shown("coinfx")) << "hidden 4 s of game time after the completion";
    manager().dotheprogress(0);
    EXPECT_FALSE(shown("coinfx")) << "a completed quest never shows the effect again";
    for (int other = 1; other < 9; ++other) EXPECT_EQ(manager().start[static_cast<std::size_t>(other)], 0);
}

// A quest's authored count and target, the number of reports it takes to complete, and the text
// left standing at that moment.
struct CompletionCase {
    const char* name;
    int start;
    int total;
    int reportsToComplete;
    const char* textAtCompletion;
};
void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

class quests_ProgressCompletion : public HouseTest, public ::testing::WithParamInterface<CompletionCase> {};

// Completion is decided inside a report, by whether the raised count has reached the target. A
// quest authored at or past its target therefore still waits for one report.
TEST_P(quests_ProgressCompletion, CompletesOnTheReportThatReachesTheTarget) {
    const CompletionCase& c = GetParam();
    unbindCompletion();
    quests()["start"][4] = c.start;
    quests()["total"][4] = c.total;
    start();
    // Sends one report fewer than needed. When a single report is enough the loop does not run,
    // and the next check shows that loading the scene alone completes nothing.
    for (int i = 1; i < c.reportsToComplete; ++i) manager().dotheprogress(4);
    EXPECT_FALSE(manager().alreadygiven[4]);
    EXPECT_FALSE(shown("coinfx"));
    manager().dotheprogress(4);
    EXPECT_TRUE(manager().alreadygiven[4]);
    EXPECT_TRUE(shown("coinfx"));
    EXPECT_EQ(text("q4"), c.textAtCompletion);
    EXPECT_EQ(manager().start[4], c.start + c.reportsToComplete);
}

// Two traces: authored at 2 of 2, the first report raises the count to 3 and completes with the
// text "3"; from -3 with target 0, three reports give -2, -1 and 0, and the last one completes.
INSTANTIATE_TEST_SUITE_P(Cases, quests_ProgressCompletion,
                         ::testing::Values(CompletionCase{"CountedUpToTheTarget", 0, 2, 2, "2"},
                                           CompletionCase{"TargetZero", 0, 0, 1, "1"},
                                           CompletionCase{"AuthoredAtTheTarget", 2, 2, 1, "3"},
                                           CompletionCase{"AuthoredPastTheTarget", 5, 2, 1, "6"},
                                           CompletionCase{"CountsUpFromBelowZero", -3, 0, 3, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each completion schedules its own hiding and neither cancels the other. Quest 6 completes at 0 s
// and quest 7 at 2 s, so the effect is still up at 3.9 s and gone at 4.1 s, only about two seconds
// after the second completion.
TEST_F(quests_Progress, TwoCompletionsWithinFourSecondsHideTheEffectFourSecondsAfterTheFirst) {
    unbindCompletion();
    start();
    manager().dotheprogress(6);
    seconds(2);
    manager().dotheprogress(7);
    EXPECT_TRUE(manager().alreadygiven[6]);
    EXPECT_TRUE(manager().alreadygiven[7]);
    seconds(1.9);
    EXPECT_TRUE(shown("coinfx"));
    seconds(0.2);
    EXPECT_FALSE(shown("coinfx")) << "the first completion's schedule hides it";
    seconds(2);
    EXPECT_FALSE(shown("coinfx")) << "the second schedule hides it again, already hidden";
}

TEST_F(quests_Progress, QuestsAreNotSavedAReloadStartsFromTheAuthoredCounts) {
    unbindCompletion();
    start();
    manager().dotheprogress(2);
    manager().dotheprogress(2);
    ASSERT_TRUE(manager().alreadygiven[2]);
    Engine::get().loadSceneNow(2);
    // The new manager registers in this frame, and manager() reads that registration, so the
    // checks have to wait for it.
    frames(1);
    EXPECT_EQ(manager().start[2], 0);
    EXPECT_FALSE(manager().alreadygiven[2]);
    EXPECT_EQ(text("q2"), "0");
}

// The index to report, and how many entries the list of completion flags gets, so that the lists
// can differ in length.
struct BadReport {
    const char* name;
    int index;
    int alreadygivenEntries;  // 9 = as authored
};
void PrintTo(const BadReport& c, std::ostream* os) {
    *os << "index " << c.index;
}

class quests_ProgressBadIndex : public HouseTest, public ::testing::WithParamInterface<BadReport> {};

// The index has to be checked against the lists before anything is written. In the last case index
// 3 fits the nine counts but not a flag list with one entry, and the count must still be 0
// afterwards.
TEST_P(quests_ProgressBadIndex, StopsTheReportWithAnErrorAndChangesNothing) {
    const BadReport& c = GetParam();
    Json flags = Json::array();
    for (int i = 0; i < c.alreadygivenEntries; ++i) flags.push_back(false);
    quests()["alreadygiven"] = flags;
    // The button is only a component to report from: its type name, followed by the method name
    // given to guarded, opens the expected error line.
    add(R"({"id": "reporter", "name": "Reporter", "components": [{"type": "Button"}]})");
    start();
    // A reporter's call, guarded as every engine call into game code is.
    comp<Button>("reporter").AddListener([&] {
        // guarded turns the failed report into one logged error, so the click returns normally and
        // the scene keeps running.
        guarded(comp<Button>("reporter"), "OnTriggerEnter", [&] { manager().dotheprogress(c.index); });
    });
    comp<Button>("reporter").Click();
    EXPECT_EQ(errors("Button.OnTriggerEnter: quest index " + std::to_string(c.index) +
                     " is outside the quest lists"),
              1);
    for (int q = 0; q < 9; ++q) {
        EXPECT_EQ(manager().start[static_cast<std::size_t>(q)], 0) << "quest " << q;
        EXPECT_EQ(text(fmt::format("q{}", q)), "0");
    }
    EXPECT_FALSE(shown("coinfx"));
    // A second of further play shows the manager still updating after the error, since its hunger
    // goes on falling.
    seconds(1);
    EXPECT_LT(manager().hunger, 100) << "the game goes on";
}

INSTANTIATE_TEST_SUITE_P(Cases, quests_ProgressBadIndex,
                         ::testing::Values(BadReport{"Negative", -1, 9}, BadReport{"OnePastTheEnd", 9, 9},
                                           BadReport{"FarOut", 1000, 9},
                                           BadReport{"BeyondAShorterList", 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike a bad index, this failure comes halfway through a report: the count is raised first, then
// the text is needed, and the completion flag is not reached. The count of 1 stays and is not
// rolled back.
TEST_F(quests_Progress, AnEmptyTextEntryStopsTheReportAfterTheCountWasRaised) {
    quests()["texts"][5] = nullptr;
    start();
    guarded(manager(), "dotheprogress", [&] { manager().dotheprogress(5); });
    EXPECT_EQ(errors("Mewo_questmanager.dotheprogress: missing reference to Text"), 1);
    EXPECT_EQ(manager().start[5], 1);
    EXPECT_FALSE(manager().alreadygiven[5]);
}

TEST_F(quests_Progress, ShowinterAsksForAnInterstitial) {
    // The method is bound by name in the scene data, as a designer would do it, so renaming
    // showinter breaks this wiring without a compile error.
    add(R"({"id": "interbutton", "name": "InterButton",
            "components": [{"type": "Button", "onClick": [{"target": "#quests", "component": "Mewo_questmanager",
                                                           "method": "showinter"}]}]})");
    start();
    waitForAds();
    // The overlay has to be down before the press, or finding it up afterwards would prove
    // nothing.
    ASSERT_FALSE(shown("adloading"));
    press("interbutton");
    EXPECT_TRUE(shown("adloading")) << "the interstitial's loading overlay is up";
    EXPECT_FALSE(comp<AdmobAdsManager>("ads").canshow_AppOpenAd);
}

}  // namespace
}  // namespace mewo::testing
