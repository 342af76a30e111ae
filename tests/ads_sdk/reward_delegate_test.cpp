// The reward callback: a weak reference to the caller and one of its registered methods.
#include "ads_test_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {

// The scene text in probe() creates the component by this name.
MEWO_REGISTER(RewardProbe)

namespace {

class ads_sdk_reward : public AdsTest {
  protected:
    // The reference points into the loaded scene, so it is good only as long as the object "p"
    // lives.
    RewardProbe& probe() {
        Engine::get().loadSceneFromText(R"({"objects": [{"id": "p", "name": "Feature",
                                             "components": [{"type": "RewardProbe"}]}]})",
                                        "reward_test.json", 2);
        return *Engine::get().findById("p")->GetComponent<RewardProbe>();
    }
};

TEST_F(ads_sdk_reward, RunsTheCallersRegisteredMethodEachTime) {
    RewardProbe& p = probe();
    // Built here from an explicit Ref and below from a plain reference. Both forms must compare
    // equal when they name the same caller and method.
    RewardUserDelegate give(Ref<RewardProbe>(&p), "Give");
    EXPECT_TRUE(give);
    EXPECT_EQ(give.typeName(), "RewardProbe");
    EXPECT_EQ(give.methodName(), "Give");
    give();
    give();
    EXPECT_EQ(p.given, 2);
    EXPECT_EQ(RewardUserDelegate(p, "Give"), give);
}

TEST_F(ads_sdk_reward, ACallerThatIsGoneGetsTheGuardedErrorLineInstead) {
    RewardProbe& p = probe();
    RewardUserDelegate give(p, "Give");
    Destroy(p.gameObject());
    // The caller is expected to be gone once this frame has run. From here on p dangles, and only
    // the delegate may be used.
    frames(1);
    EXPECT_FALSE(give.callerAlive());
    give();
    EXPECT_EQ(countLevel(LogLevel::Error, "RewardProbe.Give: missing reference to RewardProbe"), 1);
}

TEST_F(ads_sdk_reward, AThrowingMethodIsGuarded) {
    RewardProbe& p = probe();
    RewardUserDelegate explode(p, "Explode");
    // The exception must not leave this call. Its text becomes the end of the error line.
    explode();
    EXPECT_EQ(countLevel(LogLevel::Error, "RewardProbe.Explode: the reward went wrong"), 1);
}

TEST_F(ads_sdk_reward, OnlyRegisteredMethodsWithoutAnArgument) {
    RewardProbe& p = probe();
    // The refusal comes when the delegate is built, not when it is first called.
    EXPECT_THROW(RewardUserDelegate(p, "Take"), std::invalid_argument);
    RewardUserDelegate empty;
    EXPECT_FALSE(empty);
    empty();  // does nothing
    EXPECT_EQ(p.given, 0);
}

}  // namespace
}  // namespace mewo::testing
