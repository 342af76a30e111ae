// The cash gun's bill stack: built on each showing, one bill per shot with the rest sliding down,
// topped up by a reload, and the rate limit between shots.
#include "cat/csahgun.h"
#include "cat_test.h"
#include "platform/anim/particles.h"

namespace mewo::testing {
namespace {

// Drives the cash gun through a small scene and compares its bill list with the expected layout
// after shots, hiding, showing and reloads. The layout is read as local z inside the stack
// container, because the container is itself moved and turned. Shots are counted by the particles
// they leave in the money system, and bills by the objects named "Bill". Most cases switch the
// rate limit off through the fields passed to start(), so that many shots can follow in one frame.
struct cat_CashGun : CatTest {
    // The gun model "model" holds the stack container; "tiltbill" is a bill turned 30 degrees, so a
    // copy shows whether its rotation was reset.
    void start(const std::string& fields = R"(, "fireRate": 0)", bool shownAtLoad = true) {
        // The extra fields are spliced into the component's JSON and must begin with a comma.
        // Particles live 100 s with room for 1000, so none expires during a test and the particle
        // count stays equal to the shots fired.
        load(
            R"({"templates": {"tiltbill": {"name": "Bill", "transform": {"position": [5, 5, 5], "rotation": [0, 0, 30]}}},
          "objects": [
      {"id": "model", "name": "CashModel", "active": )" +
            std::string(shownAtLoad ? "true" : "false") + R"(,
       "components": [{"type": "csahgun", "moneyParticleSystem": "#money/ParticleSystem",
                       "visualBillPrefab": "$tiltbill", "stackContainer": "#stack")" +
            fields + R"(}],
       "children": [{"id": "stack", "name": "Stack", "transform": {"position": [0, 1, 0], "rotation": [0, 90, 0]}},
                    {"id": "money", "name": "Money",
                     "components": [{"type": "ParticleSystem", "playOnAwake": false, "startLifetime": 100,
                                     "maxParticles": 1000}]}]}]})");
        frames(1);
    }
    static csahgun& cash() { return comp<csahgun>("model"); }
    static int emitted() { return comp<ParticleSystem>("money").particleCount(); }
    static void show(bool on) { obj("model").SetActive(on); }
    // Local z of each bill on the list, in list order.
    static std::vector<float> zs() {
        std::vector<float> out;
        for (auto& b : cash().visualBills) out.push_back(b->transform().localPosition().z);
        return out;
    }
    // The end is exclusive and the start may be negative: slots(-4, 26) runs from -0.08 to 0.50 in
    // 30 steps.
    static std::vector<float> slots(int from, int to, float spacing = 0.02f) {
        std::vector<float> out;
        for (int i = from; i < to; ++i) out.push_back(spacing * static_cast<float>(i));
        return out;
    }
    static void expectZs(const std::vector<float>& expected) {
        const auto got = zs();
        // A failed size check returns from this helper only, which keeps the loop from indexing
        // past the shorter list; the calling test carries on.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << "bill " << i;
    }
    static int bills() { return count("Bill"); }
};

TEST_F(cat_CashGun, AFreshStackFiresExactlyStackSizeTimesAndKeepsItsLayout) {
    start();
    ASSERT_EQ(cash().visualBills.size(), 30u);
    expectZs(slots(0, 30));
    for (auto& b : cash().visualBills) {
        EXPECT_EQ(b->transform().parent(), &obj("stack").transform());
        // The absolute value is taken because q and -q are the same rotation. The template's 30
        // degrees would give cos(15) = 0.966 and fail.
        EXPECT_NEAR(std::abs(b->transform().localRotation().w), 1.0f, 1e-6f) << "set to the identity";
        EXPECT_NEAR(b->transform().localPosition().x, 0, 1e-6f);
        EXPECT_NEAR(b->transform().localPosition().y, 0, 1e-6f);
    }
    for (int shot = 1; shot <= 30; ++shot) {
        cash().shoot();
        EXPECT_EQ(emitted(), shot);
        // The last shot empties the list, so there is no front bill to read after it.
        if (shot < 30) {
            EXPECT_NEAR(zs().front(), 0.0f, 1e-5f) << "the new first bill sits at the origin";
            expectZs(slots(0, 30 - shot));
        }
    }
    frames(1);
    EXPECT_EQ(bills(), 0) << "every shot bill was destroyed";
    cash().shoot();
    cash().shoot();
    EXPECT_EQ(emitted(), 30) << "an empty stack fires nothing";
    EXPECT_EQ(errors(), 0) << errorText();
}

TEST_F(cat_CashGun, ShowingTheGunAgainAddsAFullStackAfterTheBillsLeft) {
    start();
    for (int i = 0; i < 26; ++i) cash().shoot();  // 4 left, at 0 .. 0.06
    show(false);
    frames(1);
    EXPECT_EQ(cash().visualBills.size(), 4u) << "hiding keeps the list";
    EXPECT_EQ(bills(), 4);
    show(true);
    // The new stack starts again at slot 0 instead of after the four left, so the first four
    // positions occur twice in the list.
    std::vector<float> expected = slots(0, 4);
    for (float z : slots(0, 30)) expected.push_back(z);
    expectZs(expected);

    // The older bills go first; meanwhile the new ones slide below the container's origin.
    for (int i = 0; i < 4; ++i) cash().shoot();
    // Each shot slides the whole list by one slot, so four shots carry the new stack from slots
    // 0..29 to -4..25.
    expectZs(slots(-4, 26));
    // Ten more shots than bills: the surplus must add nothing to the count.
    for (int i = 0; i < 40; ++i) cash().shoot();
    // Hiding cleared the money system, so it counts the shots since the showing: k + stackSize.
    EXPECT_EQ(emitted(), 4 + 30);
    EXPECT_TRUE(cash().visualBills.empty());
}

TEST_F(cat_CashGun, AReloadFillsTheNextFreeSlotsWithTheTemplatesRotation) {
    start();
    for (int i = 0; i < 10; ++i) cash().shoot();
    cash().ReloadStack();
    expectZs(slots(0, 30));
    const Quaternion templateTurn = eulerToQuat(Vector3(0, 0, 30));
    for (std::size_t i = 0; i < 30; ++i) {
        // The dot product of two unit quaternions is 1 or -1 when they describe the same rotation.
        const float w = std::abs(glm::dot(cash().visualBills[i]->transform().localRotation(), templateTurn));
        if (i < 20)
            EXPECT_NEAR(std::abs(cash().visualBills[i]->transform().localRotation().w), 1.0f, 1e-6f) << i;
        else
            EXPECT_NEAR(w, 1.0f, 1e-6f) << "bill " << i << " keeps the template's rotation";
    }

    cash().ReloadStack();
    EXPECT_EQ(cash().visualBills.size(), 30u) << "a full stack takes nothing";
    // A showing adds 30 bills whatever is on the list, while a reload only fills up to the stack
    // size; that is how 60 is reached.
    show(false);
    show(true);
    ASSERT_EQ(cash().visualBills.size(), 60u);
    cash().ReloadStack();
    EXPECT_EQ(cash().visualBills.size(), 60u) << "nor does an over-full one";

    for (int i = 0; i < 60; ++i) cash().shoot();
    cash().ReloadStack();
    expectZs(slots(0, 30));
    frames(1);
    EXPECT_EQ(bills(), 30);
}

TEST_F(cat_CashGun, ANonPositiveStackSizeBuildsNoStack) {
    for (int size : {0, -3}) {
        SCOPED_TRACE(size);
        // Each size needs a fresh engine, or the objects of the previous case would still be
        // there.
        restart();
        start(R"(, "fireRate": 0, "stackSize": )" + std::to_string(size));
        EXPECT_TRUE(cash().visualBills.empty());
        cash().ReloadStack();
        EXPECT_TRUE(cash().visualBills.empty());
        cash().shoot();
        EXPECT_EQ(emitted(), 0);
    }
}

TEST_F(cat_CashGun, AShotBeforeNextFireTimeIsRefused) {
    start("");  // the default rate, 0.05 s
    EXPECT_FLOAT_EQ(cash().fireRate, 0.05f);
    cash().shoot();
    cash().shoot();  // same moment
    EXPECT_EQ(emitted(), 1);
    EXPECT_NEAR(cash().nextFireTime, static_cast<float>(Time::time()) + 0.05f, 1e-5f);
    frames(2);  // 0.033 s
    cash().shoot();
    EXPECT_EQ(emitted(), 1);
    // Three frames of 1/60 s land right on the 0.05 s limit, where the shot must already be
    // accepted.
    frames(1);  // 0.05 s
    cash().shoot();
    EXPECT_EQ(emitted(), 2);
    EXPECT_EQ(cash().visualBills.size(), 28u);
}

TEST_F(cat_CashGun, AStackIsBuiltOnlyWhenTheGunIsShown) {
    start(R"(, "fireRate": 0)", /*shownAtLoad=*/false);
    EXPECT_TRUE(cash().visualBills.empty());
    show(true);
    EXPECT_EQ(cash().visualBills.size(), 30u);
    EXPECT_EQ(bills(), 30);
}

}  // namespace
}  // namespace mewo::testing
