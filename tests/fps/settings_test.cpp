// The player's comfort settings: stored values read back with their defaults for anything bad, and
// the look sensitivity, inversion and key bindings as the controller and the shortcuts use them.
#include "platform/ui/settings.h"

#include <cmath>
#include <limits>

#include "fps_fixture.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace mewo::testing {
namespace {

namespace settings = platform::settings;

// Counts the warning lines that contain the text since the log was last cleared, so callers
// comparing exact numbers must know when that was.
int warnings(const std::string& containing) {
    int n = 0;
    for (auto& l : Log::lines())
        n += l.level == LogLevel::Warning && l.text.find(containing) != std::string::npos;
    return n;
}

// Stored settings are deleted before and after each test, so one test's sensitivity or key
// bindings do not reach the next. The base set-up goes first and the base tear-down last.
struct comfort : FpsTest {
    void SetUp() override {
        FpsTest::SetUp();
        Store::DeleteAll();
    }
    void TearDown() override {
        Store::DeleteAll();
        FpsTest::TearDown();
    }
};

TEST_F(comfort, BadStoredValuesReadAsTheDefaultWithOneWarningUntilWrittenAgain) {
    struct Case {
        const char* what;
        std::function<void()> store;
        float want;
        bool warns;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The accepted range is 0.1 to 5 with both ends included, and the default is 1. The int 2 and
    // the text "2" would be in range as numbers, but a value stored under another type also reads
    // as the default.
    const Case cases[] = {
        {"never written", [] {}, 1.0f, false},
        {"in range", [] { Store::SetFloat(settings::MouseSensitivity, 2.5f); }, 2.5f, false},
        {"the lowest", [] { Store::SetFloat(settings::MouseSensitivity, 0.1f); }, 0.1f, false},
        {"the highest", [] { Store::SetFloat(settings::MouseSensitivity, 5.0f); }, 5.0f, false},
        {"below the range", [] { Store::SetFloat(settings::MouseSensitivity, 0.05f); }, 1.0f, true},
        {"above the range", [] { Store::SetFloat(settings::MouseSensitivity, 50.0f); }, 1.0f, true},
        {"not a number", [nan] { Store::SetFloat(settings::MouseSensitivity, nan); }, 1.0f, true},
        {"infinite", [] { Store::SetFloat(settings::MouseSensitivity, INFINITY); }, 1.0f, true},
        {"an int", [] { Store::SetInt(settings::MouseSensitivity, 2); }, 1.0f, true},
        {"a text", [] { Store::SetString(settings::MouseSensitivity, "2"); }, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the store are emptied for each case, so the warning counts below start from
        // zero.
        Log::clear();
        Store::DeleteAll();
        c.store();
        EXPECT_FLOAT_EQ(settings::read(settings::kMouseSensitivity), c.want);
        // The second read must give the same value without adding a second warning.
        EXPECT_FLOAT_EQ(settings::read(settings::kMouseSensitivity), c.want);
        EXPECT_EQ(warnings("[settings] MouseSensitivity"), c.warns ? 1 : 0) << "one line, however often read";
        // A good write clears it; the same bad value stored again warns again.
        EXPECT_TRUE(settings::write(settings::kMouseSensitivity, 3.0f));
        EXPECT_FLOAT_EQ(settings::read(settings::kMouseSensitivity), 3.0f);
        // Storing the bad value again after a good write brings the count to 2. For the case that
        // stores nothing, the 3 just written stays and no warning appears.
        c.store();
        settings::read(settings::kMouseSensitivity);
        EXPECT_EQ(warnings("[settings] MouseSensitivity"), c.warns ? 2 : 0);
    }

    // Each pair is a way to store the inversion and the value it should read as. 0 and 1 are the
    // valid ints; 2, -1 and a float 1.0 fall back to 0.
    const std::pair<std::function<void()>, int> ints[] = {
        {[] {}, 0},
        {[] { Store::SetInt(settings::InvertLook, 1); }, 1},
        {[] { Store::SetInt(settings::InvertLook, 2); }, 0},
        {[] { Store::SetInt(settings::InvertLook, -1); }, 0},
        {[] { Store::SetFloat(settings::InvertLook, 1.0f); }, 0},
    };
    for (const auto& [store, want] : ints) {
        Store::DeleteAll();
        store();
        EXPECT_EQ(settings::read(settings::kInvertLook), want);
    }
}

TEST_F(comfort, WritesRefuseValuesOutsideTheRangeAndKeepTheOldOne) {
    EXPECT_TRUE(settings::write(settings::kEffectsVolume, 0.25f));
    EXPECT_FALSE(settings::write(settings::kEffectsVolume, 1.5f));
    // NaN compares false with any bound, so a check that only looks for values below the minimum
    // or above the maximum would let it in.
    EXPECT_FALSE(settings::write(settings::kEffectsVolume, std::numeric_limits<float>::quiet_NaN()));
    // The fallback of -1 lies outside the setting's range, so a missing entry cannot pass for the
    // kept 0.25.
    EXPECT_FLOAT_EQ(Store::GetFloat(settings::EffectsVolume, -1), 0.25f);
    EXPECT_TRUE(settings::write(settings::kInvertLook, 1));
    EXPECT_FALSE(settings::write(settings::kInvertLook, 2));
    EXPECT_EQ(Store::GetInt(settings::InvertLook, -1), 1);
}

TEST_F(comfort, SensitivityScalesAndInversionFlipsEveryLookInput) {
    load(cat(0, 0, 0));
    frames(1);
    // Turns the view from (0, 0) in one direction and returns the resulting yaw and pitch. The
    // device path gives a delta of 10 for a single frame; the other holds the matching look action
    // for a quarter of a second. Left is not handled: without a positive x, the sign of y picks
    // down or up. Both turns are small enough to double without reaching the pitch clamp at 85.
    auto turn = [&](bool device, Vector2 dir) {
        controller().setLook(0, 0);
        if (device) {
            Engine::get().service<InputActions>().lookDelta = dir * 10.0f;
            frames(1);
        } else {
            hold(dir.x > 0 ? Action::LookRight : dir.y > 0 ? Action::LookDown : Action::LookUp, 0.25);
            seconds(0.25);
        }
        return Vector2(controller().yaw(), controller().pitch());
    };
    for (bool device : {true, false}) {
        SCOPED_TRACE(device ? "mouse, stick or look pad" : "held look actions");
        // The second pass must not inherit the sensitivity of 2 and the inversion that the first
        // one wrote.
        Store::DeleteAll();
        const Vector2 right1 = turn(device, {1, 0});
        const Vector2 up1 = turn(device, {0, -1});
        // Without these two checks a view that did not turn at all would pass, since twice zero is
        // still zero.
        ASSERT_GT(right1.x, 1);
        ASSERT_LT(up1.y, -1);
        settings::write(settings::kMouseSensitivity, 2.0f);
        EXPECT_NEAR(turn(device, {1, 0}).x, right1.x * 2, 0.05) << "twice as far";
        EXPECT_NEAR(turn(device, {0, -1}).y, up1.y * 2, 0.05);
        settings::write(settings::kInvertLook, 1);
        // The sensitivity is still 2, so the inverted turn has the doubled size with the opposite
        // sign.
        EXPECT_NEAR(turn(device, {0, -1}).y, -up1.y * 2, 0.05) << "looking up turns the view down";
        EXPECT_NEAR(turn(device, {1, 0}).x, right1.x * 2, 0.05) << "only the vertical flips";
    }
}

TEST_F(comfort, AReboundKeyPressesItsButtonAndTheOldKeyNoLonger) {
    Engine::get().loadSceneFromText(R"({"name": "Keys", "objects": [
      {"id": "pee", "name": "Pee", "components": [{"type": "Button"},
        {"type": "KeyShortcut", "key": "P", "action": "pee"}]},
      {"id": "menu", "name": "Menu", "components": [{"type": "Button"},
        {"type": "KeyShortcut", "key": "P"}]}]})",
                                    "keys.json");
    frames(1);
    // Nothing is drawn over the fixture's buttons: every key gets to them.
    const ShortcutReach reach = [](const Button&) { return true; };
    int pee = 0, menu = 0;
    object("pee").GetComponent<Button>()->AddListener([&] { ++pee; });
    object("menu").GetComponent<Button>()->AddListener([&] { ++menu; });
    // The result is the number of buttons pressed: both shortcuts start on P.
    EXPECT_EQ(pressShortcutKey("P", reach), 2);
    EXPECT_EQ(pee, 1);
    ASSERT_TRUE(settings::bindKey("pee", "O"));
    // The binding is stored as text under "Key_" followed by the action's name.
    EXPECT_EQ(Store::GetString("Key_pee"), "O");
    EXPECT_EQ(pressShortcutKey("P", reach), 1) << "only the shortcut without an action keeps its key";
    EXPECT_EQ(pee, 1);
    EXPECT_EQ(pressShortcutKey("O", reach), 1);
    EXPECT_EQ(pee, 2);
    EXPECT_FALSE(settings::bindKey("pee", "NoSuchKey"));
    // bindKey has just refused this name, so it is written straight to the store to stand for a
    // bad saved value. The shortcut then falls back to the P in the scene, and P presses two
    // buttons again.
    Store::SetString("Key_pee", "NoSuchKey");
    EXPECT_EQ(pressShortcutKey("P", reach), 2) << "a stored name that is no key reads as the default";
    EXPECT_EQ(warnings("[settings] Key_pee"), 1);
}

TEST_F(comfort, AKeyAnotherActionHasIsAConflict) {
    // Each entry is an action with its default key. A stored binding takes precedence over that
    // default when conflicts are looked for.
    const std::vector<settings::Binding> screen = {{"pee", "P"}, {"poop", "T"}, {"move_forward", "W"}};
    EXPECT_EQ(settings::keyConflict("pee", "T", screen), "poop");
    EXPECT_EQ(settings::keyConflict("pee", "P", screen), std::nullopt) << "its own key is no conflict";
    EXPECT_EQ(settings::keyConflict("pee", "O", screen), std::nullopt);
    settings::bindKey("poop", "O");
    EXPECT_EQ(settings::keyConflict("pee", "O", screen), "poop") << "against the current keys";
    // T is still poop's default in the list, but poop has moved to O, so T is free to take.
    EXPECT_EQ(settings::keyConflict("pee", "T", screen), std::nullopt);
}

}  // namespace
}  // namespace mewo::testing
