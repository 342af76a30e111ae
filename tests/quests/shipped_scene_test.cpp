// The scene-2 objects this part of the house ships (the shipped_scene2_*.json fragments of the quest,
// prop and reward tests) load together, are wired as the game needs, and work: a key counts, a
// finished quest pays, the food panel feeds, and the wheel stops on a sector's prize.
#include <set>

#include "house_fixture.h"
#include "platform/anim/animator.h"
#include "props/key.h"
#include "rewards/pointer.h"
#include "rewards/spinwheel.h"

namespace mewo::testing {
namespace {

// Replaces the fixture house with the shipped objects and keeps the rest of HouseTest, so start(),
// press() and the other helpers work here too. The ids are those of the shipped fragments, for
// example "questmanager" instead of "quests".
struct quests_ShippedScene : HouseTest {
    // The base set-up has to run first: it opens the scratch folder behind dir and loads a scene,
    // which is overwritten below.
    void SetUp() override {
        HouseTest::SetUp();
        // Looked up first, so the shipped controllers are read only when WheelSwitch is not loaded
        // yet.
        if (!Assets::find<AnimatorController>("WheelSwitch")) {
            const fs::path shipped = fs::path(MEWO_SOURCE_DIR) / "assets" / "controllers.json";
            if (fs::exists(shipped)) loadControllers(shipped);
        }
        // Asked again because the shipped file may be absent or may not define it. One state and
        // the bool "on" are then enough for the scene to load.
        if (!Assets::find<AnimatorController>("WheelSwitch"))
            loadControllersFromText(R"({"WheelSwitch": {"parameters": {"on": "bool"}, "defaultState": "Up",
                                                          "states": {"Up": {"length": 1}}}})",
                                    "stand-in controller");
        // What the rest of the house provides: the holders scene 0 leaves, the gameplay manager
        // with its panels, the cat and its throw button.
        scene = Json::parse(R"({"name": "ShippedHouse", "objects": [
          {"id": "music", "name": "MusicHolder", "components": [{"type": "Mewo_Music_Manager", "button_": "#click/AudioSource"}],
           "children": [{"id": "click", "name": "ClickSound", "components": [{"type": "AudioSource", "clip": "@click"}]}]},
          {"id": "ads", "name": "AdsManager",
           "components": [{"type": "AdmobAdsManager", "isTest": true, "Enable_AdaptiveBanner": false,
                           "Enable_MediumBanner": false, "Enable_AppOpen": false, "Loading": "#adloading"}],
           "children": [{"id": "adloading", "name": "LoadingAd", "active": false}]},
          {"id": "game", "name": "GameManager",
           "components": [{"type": "Mewo_Game_Manager", "Fail_Panel": "#failpanel", "Loading_Panel": "#loadingpanel",
                           "Cat_Paw_Mesh": "#paw", "Full_Cat_Mesh": "#paw", "Varo_Mesh": "#paw"}]},
          {"id": "paw", "name": "CatPaw", "components": [{"type": "MeshRenderer"}]},
          {"id": "failpanel", "name": "FailPanel", "active": false},
          {"id": "loadingpanel", "name": "LoadingPanel", "active": false},
          {"id": "throwbutton", "name": "ThrowButton", "components": [{"type": "Button"}]},
          {"id": "cat", "name": "Cat", "tag": "Player", "transform": {"position": [0, 1, -30]},
           "components": [{"type": "Rigidbody", "isKinematic": true, "useGravity": false},
                          {"type": "CapsuleCollider", "radius": 0.3, "height": 1}]}
        ]})");
        // Each fragment keeps its objects in a list, which add() appends to the base house, so the
        // scene is loaded as one and references can cross between the parts.
        for (const char* fragment :
             {"quests/fixtures/shipped_scene2_quests.json", "props/fixtures/shipped_scene2_props.json",
              "rewards_play/fixtures/shipped_scene2_rewards_play.json"})
            add(readFixture(fragment)["objects"]);
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // written out and closed before load() reads it.
        std::ofstream(dir / "layers.json") << R"({"8": "abcc", "9": "PickObjects"})";
        Layers::load(dir / "layers.json");
    }
};

TEST_F(quests_ShippedScene, LoadsAndIsWiredForEveryQuest) {
    start();
    EXPECT_EQ(errors(""), 0) << "no component stops on missing scene data";
    Mewo_questmanager& q = manager();
    // The four lists are parallel, with one entry per quest. The sizes are asserted, not just
    // expected, because the loop below indexes the lists.
    ASSERT_EQ(q.texts.size(), 9u);
    ASSERT_EQ(q.total.size(), 9u);
    ASSERT_EQ(q.start.size(), 9u);
    ASSERT_EQ(q.alreadygiven.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(q.texts[i]) << "quest " << i;
        // A target of 0 would complete on the first report with the text "1", so a shipped quest
        // needs at least 1.
        EXPECT_GE(q.total[i], 1) << "quest " << i;
    }
    EXPECT_NEAR(q.hunger, 100 - 2.0 / 60, 1e-3) << "starts full";
    EXPECT_TRUE(shown("questdescriptionpanel")) << "the description is up when the house opens";
    EXPECT_FALSE(shown("questcompletepanel"));
    EXPECT_FALSE(shown("foodpanel"));

    // As many keys in the house as quest 2 asks for.
    int keys = 0;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.GetComponent<key>()) ++keys;
            // Returning false keeps the visit going; the count needs the whole scene, not the
            // first match.
            return false;
        },
        true);
    EXPECT_EQ(keys, q.total[2]);

    // Every sector of the wheel is a trigger tagged "reward" named by its prize.
    int sectors = 0;
    for (Transform* child : obj("prizewheel").transform().children()) {
        GameObject& s = child->gameObject();
        // The wheel may have other children, such as decoration, and only the tagged ones have to
        // carry a prize in their name.
        if (!s.CompareTag("reward")) continue;
        ++sectors;
        // std::stoi throws when a name does not begin with a number, which would leave that sector
        // without a readable prize.
        EXPECT_NO_THROW((void)std::stoi(s.name)) << s.name;
    }
    EXPECT_EQ(sectors, 8);
}

// Runs the whole chain in the shipped scene: touching a key reports to quest 2, the third report
// reaches its target, and the completion shows the panel and pays.
TEST_F(quests_ShippedScene, AKeyCountsAndItsCompletionPaysThroughThePanel) {
    start();
    press("questdescriptionclose");
    for (const char* k : {"key0", "key1", "key2"}) {
        // The cat is put on the key for three frames and then taken away, so each contact is a
        // separate one. The key must be gone from the scene, not just hidden.
        moveTo("cat", obj(k).transform().position());
        frames(3);
        away("cat");
        frames(3);
        EXPECT_FALSE(exists(k));
    }
    EXPECT_EQ(manager().start[2], 3);
    EXPECT_TRUE(shown("questcompletepanel"));
    EXPECT_EQ(Store::GetInt("Coins", 0), 500);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
    // Has to come before the wait: at the panel's scale of 0.001 the 3.1 s would be about 0.003 s
    // of game time and the coin text would not refresh.
    press("questcompleteclose");
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    seconds(3.1);
    EXPECT_EQ(text("coinstext"), "500");
}

TEST_F(quests_ShippedScene, TheWheelStopsOnTheSectorUnderItsPointerAndPays) {
    component("wheelpointer", "pointer")["reward"] = -1;  // so a read is seen even of the "0" sector
    start();
    // A set is enough because the test asks only whether the prize read belongs to the wheel;
    // sectors with equal prizes fall together.
    std::set<int> prizes;
    for (Transform* child : obj("prizewheel").transform().children())
        if (child->gameObject().CompareTag("reward")) prizes.insert(std::stoi(child->gameObject().name));
    int paid = 0;
    for (int spin = 0; spin < 3; ++spin) {
        comp<spinwheel>("prizewheel").SpinR();
        // Gives the wheel time to come to rest. The assert below stops the test if it is still
        // turning, since the pointer's value would not be final.
        seconds(4);
        ASSERT_FALSE(comp<spinwheel>("prizewheel").isSpinning);
        const int prize = comp<pointer>("wheelpointer").reward;
        EXPECT_TRUE(prizes.count(prize)) << "the pointer read a sector: " << prize;
        EXPECT_EQ(infos("YOU WON: " + std::to_string(prize) + " COINS"), 1);
        // The store is compared with a running total, so a spin that pays twice, or not at all,
        // shows up at once unless its prize is 0.
        paid += prize;
        EXPECT_EQ(Store::GetInt("Coins", 0), paid);
        // Emptied after each spin, so that landing on the same prize again still gives exactly one
        // matching line.
        Log::clear();
    }
}

TEST_F(quests_ShippedScene, TheStarvingCatIsFedFromTheFoodPanel) {
    // Changes the scene data, so it has to come before start(), which writes and loads it. From 1,
    // the two frames and the two seconds of waiting for ads bring the hunger to about -1.03, and
    // the panel is up.
    component("questmanager", "Mewo_questmanager")["hunger"] = 1;
    start();
    waitForAds();
    ASSERT_TRUE(shown("foodpanel"));
    press("feedbutton");
    ASSERT_TRUE(runUntil([] { return !shown("foodpanel"); }, 10));
    // As in the fixture house, the tolerance allows for about one frame of falling after the
    // refill.
    EXPECT_NEAR(manager().hunger, 100, 0.02);
}

}  // namespace
}  // namespace mewo::testing
