// The prize wheel's pointer: it reads the prize off each sector that passes it, keeps its value
// otherwise, reports 0 untouched, and refuses a sector whose name is not a number.
#include "rewards/pointer.h"

#include "../quests/house_fixture.h"

namespace mewo::testing {
namespace {

// The sector waits 20 units from the pointer along Z, far outside both small trigger boxes, so
// nothing is read until a test moves it. Its object name holds the prize.
struct rewards_play_Pointer : HouseTest {
    void SetUp() override {
        HouseTest::SetUp();
        add(R"([
          {"id": "pointer", "name": "Pointer", "transform": {"position": [50, 1, 0]},
           "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.2, 0.2, 0.2]}, {"type": "pointer"}]},
          {"id": "sector", "name": "2500", "tag": "reward", "transform": {"position": [50, 1, -20]},
           "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.3, 0.3, 0.3]}]}
        ])");
    }
    static std::int32_t reward() { return comp<pointer>("pointer").reward; }
    // The sector passes the pointer and leaves again.
    void pass() {
        // The frames after each move let the engine notice the overlap and then its end, so a
        // later pass counts as a new entry.
        moveTo("sector", Vector3(50, 1, 0));
        frames(3);
        moveTo("sector", Vector3(50, 1, -20));
        frames(3);
    }
};

TEST_F(rewards_play_Pointer, ReportsZeroUntouchedAndKeepsTheLastSectorsPrize) {
    start();
    seconds(1);
    EXPECT_EQ(reward(), 0);
    pass();
    EXPECT_EQ(reward(), 2500);
    seconds(1);
    EXPECT_EQ(reward(), 2500) << "never reset";
}

// One row of the name table. The value is compared only when valid is true; refused names carry an
// unused 0.
struct SectorName {
    const char* label;
    const char* name;
    bool valid;
    std::int32_t value;
};
// GoogleTest calls this to print the parameter of a failing case, which would otherwise show as
// raw bytes.
void PrintTo(const SectorName& c, std::ostream* os) {
    *os << "name \"" << c.name << "\"";
}

class rewards_play_PointerNames : public rewards_play_Pointer,
                                  public ::testing::WithParamInterface<SectorName> {};

TEST_P(rewards_play_PointerNames, ReadsTheNameAsADecimalNumberOrStopsWithAnError) {
    const SectorName& c = GetParam();
    // The starting 7 matches no value in the table, so a refused name that leaves it alone can be
    // told from one wrongly read as 0.
    component("pointer", "pointer")["reward"] = 7;
    node("sector")["name"] = c.name;
    start();
    pass();
    if (c.valid) {
        EXPECT_EQ(reward(), c.value);
        EXPECT_EQ(errors("pointer.OnTriggerEnter"), 0);
    } else {
        EXPECT_EQ(reward(), 7) << "keeps its previous value";
        EXPECT_EQ(errors(std::string("pointer.OnTriggerEnter: sector name \"") + c.name +
                         "\" is not a whole number"),
                  1);
    }
}

// Blanks around the digits and a single sign are accepted, but the whole name must be a number:
// "12x" is refused, not read as 12. 99999999999 does not fit in 32 bits. The labels serve as test
// names because names such as "-5" or "1.5" are not allowed there.
INSTANTIATE_TEST_SUITE_P(
    Cases, rewards_play_PointerNames,
    ::testing::Values(SectorName{"Prize", "2500", true, 2500}, SectorName{"Zero", "0", true, 0},
                      SectorName{"Negative", "-5", true, -5}, SectorName{"PlusSign", "+10", true, 10},
                      SectorName{"Blanks", " 800 ", true, 800}, SectorName{"Letters", "abc", false, 0},
                      SectorName{"TrailingLetter", "12x", false, 0}, SectorName{"Empty", "", false, 0},
                      SectorName{"Fraction", "1.5", false, 0}, SectorName{"TwoSigns", "+-3", false, 0},
                      SectorName{"TooBig", "99999999999", false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// The sector keeps its valid name "2500", so only the changed tag can explain why the pointer
// still holds 7.
TEST_F(rewards_play_Pointer, IgnoresSectorsNotTaggedReward) {
    node("sector")["tag"] = "Untagged";
    component("pointer", "pointer")["reward"] = 7;
    start();
    pass();
    EXPECT_EQ(reward(), 7);
    EXPECT_EQ(errors("pointer"), 0);
}

}  // namespace
}  // namespace mewo::testing
