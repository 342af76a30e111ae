// The shared fixture helpers: a step in the background is real time only (the suites that show ads
// rely on it), runUntil stops at the first step its condition holds and gives up at its limit, and
// the lookups tell a missing or dying object apart.
#include "support/play.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;

// Counts its own Update calls, so the tests can tell how many steps really ran the scene's
// behaviours.
struct Counted : Behaviour {
    int updates = 0;
    void Update() override { ++updates; }
    static void describe(Describe<Counted>&) {}
};
MEWO_REGISTER(Counted)

struct support_Play : ::testing::Test, Play {
    // The engine is reset before the scene loads, so no count or clock carries over from another
    // test. One frame runs before the body, and the tests compare against values read after it,
    // not against absolute counts.
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        Engine::get().loadSceneFromText(
            R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Counted"}]},
                            {"id": "b", "name": "B"}]})",
            "play_fixture.json", 0);
        frames(1);
    }
    void TearDown() override { Engine::reset(); }
    static int updates() { return comp<Counted>("a").updates; }
};

TEST_F(support_Play, InTheBackgroundAStepIsOnlyRealTime) {
    const int before = updates();
    const auto frameCount = Engine::get().frameCount();
    const auto real = Engine::get().realUs();
    const auto game = Engine::get().gameUs();
    Engine::get().service<AppLifecycle>().sendToBackground();
    ASSERT_TRUE(inBackground());
    seconds(1);
    EXPECT_EQ(updates(), before);
    EXPECT_EQ(Engine::get().frameCount(), frameCount);
    EXPECT_EQ(Engine::get().gameUs(), game);
    // One second is 60 steps of 16,666.67 us. Truncating each step would give 999,960 and rounding
    // each 1,000,020, so the exact total needs the fractions carried between steps.
    EXPECT_EQ(Engine::get().realUs() - real, 1'000'000);

    Engine::get().service<AppLifecycle>().bringToForeground();
    EXPECT_FALSE(inBackground());
    seconds(0.5);
    EXPECT_EQ(updates(), before + 30);
    // Still measured from before the background second, so real time adds up to 1 s + 0.5 s, while
    // only the 30 foreground steps reached Update.
    EXPECT_EQ(Engine::get().realUs() - real, 1'500'000);
}

TEST_F(support_Play, RunUntilStopsAtTheFirstStepItHoldsOrAtItsLimit) {
    const int start = updates();
    // The condition is checked before each step, so the check after the seventh step ends the
    // loop, well within the limit of 60.
    EXPECT_TRUE(runUntil([&] { return updates() - start == 7; }, 1));
    EXPECT_EQ(updates() - start, 7);

    const int again = updates();
    EXPECT_TRUE(runUntil([] { return true; }, 1));
    EXPECT_EQ(updates(), again) << "a condition that already holds takes no step";

    EXPECT_FALSE(runUntil([] { return false; }, 0.5));
    // The limit of 0.5 s rounds to 30 steps, all taken because the condition never holds.
    EXPECT_EQ(updates(), again + 30);
}

TEST_F(support_Play, LookupsTellAMissingOrDyingObjectApart) {
    EXPECT_TRUE(exists("b"));
    EXPECT_TRUE(shown("b"));
    EXPECT_THROW(obj("nobody"), std::runtime_error);
    EXPECT_FALSE(exists("nobody"));
    // Object b exists but has no components, so this throw comes from comp's own check, not from
    // obj.
    EXPECT_THROW(comp<Counted>("b"), std::runtime_error);

    obj("b").SetActive(false);
    EXPECT_FALSE(shown("b"));
    Destroy(obj("b"));
    // No step runs after Destroy, so this covers the pendingDestroy check in exists.
    EXPECT_FALSE(exists("b")) << "an object waiting for the end of the frame to go is gone already";
}

}  // namespace
}  // namespace mewo::testing
