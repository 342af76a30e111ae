// The house's gameplay manager: appearances from the store, pause / resume / restart / home with
// their interstitial requests and background loads, and the failure sequence on real time.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdmobAdsManager.h"
#include "flow/Mewo_Game_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/render/components.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "support/play.h"

namespace mewo {
namespace {

// Counts how often its object is shown: the ad manager's loading overlay, once per interstitial
// request that reaches it.
struct ShowCounter : Behaviour {
    // The overlay starts inactive in the scene, so this stays 0 until the first request shows it.
    // Showing an overlay that is already up does not enable it again, so tests wait for it to
    // close before counting the next request.
    int shown = 0;
    void OnEnable() override { ++shown; }
};

}  // namespace
MEWO_REGISTER(ShowCounter)
}  // namespace mewo

namespace mewo {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the trailing X characters in place, so it needs a writable string
        // rather than a literal. The unique name keeps parallel runs apart.
        std::string pattern = (fs::temp_directory_path() / "mewo-flow-game-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, which matters inside
        // a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Registers an otherwise default material under its name, so that a scene reference such as @PawA
// resolves and materialOf can tell the looks apart.
void addMaterial(const std::string& name) {
    auto m = std::make_shared<Material>();
    m->name = name;
    Assets::add<Material>(name, m);
}

// The objects of the house the manager works with, as the shipped scene wires them.
std::string houseScene() {
    // A reference starting with # points to an object by id, optionally followed by a component,
    // and one starting with @ names a registered asset. The panels, the full-body cat and the ad
    // overlay start inactive, so a test sees them change. The damage and hungerfail objects each
    // carry an Onebale_Script, which gives two independent ways to start the failure sequence. The
    // cat lists have three looks and the Varo list two, and the fallback cases rely on that
    // difference.
    return R"({"objects": [
      {"id": "music", "name": "MusicHolder",
       "components": [{"type": "Mewo_Music_Manager", "button_": "#click/AudioSource"}],
       "children": [{"id": "click", "name": "ClickSound", "components": [{"type": "AudioSource", "clip": "@gm_click"}]}]},
      {"id": "ads", "name": "AdManager",
       "components": [{"type": "AdmobAdsManager", "isTest": true, "Loading": "#adloading"}],
       "children": [{"id": "adloading", "name": "AdLoading", "active": false, "components": [{"type": "ShowCounter"}]}]},
      {"id": "gm", "name": "GameManager", "components": [{"type": "Mewo_Game_Manager",
        "Damage_Panel": "#damage", "Fail_Panel": "#fail", "Pause_Panel": "#pause",
        "Cat_Paw": "#paw", "Full_Cat": "#fullcat", "fps_Camera": "#fpscam", "third_person_Camera": "#tpcam",
        "Cat_Paw_Mesh": "#pawmesh", "Full_Cat_Mesh": "#fullcatmesh", "Loading_Panel": "#loading",
        "Varo_Mesh": "#varomesh", "UI_Buttons": ["#controls"],
        "Cat_Paw_Materials": ["@PawA", "@PawB", "@PawC"],
        "Full_Cat_Materials": ["@FurA", "@FurB", "@FurC"],
        "Varo_Materials": ["@VaroA", "@VaroB"]}]},
      {"id": "paw", "name": "CatPaw", "children": [
        {"id": "pawmesh", "name": "PawMesh", "components": [{"type": "MeshRenderer", "material": "@Authored"}]}]},
      {"id": "fullcat", "name": "FullCat", "active": false, "children": [
        {"id": "fullcatmesh", "name": "FullCatMesh", "components": [{"type": "MeshRenderer", "material": "@Authored"}]}]},
      {"id": "varomesh", "name": "VaroMesh", "components": [{"type": "MeshRenderer", "material": "@Authored"}]},
      {"id": "fpscam", "name": "FpsCamera"},
      {"id": "tpcam", "name": "ThirdPersonCamera"},
      {"id": "controls", "name": "Controls", "children": [
        {"id": "pausebutton", "name": "PauseButton", "components": [{"type": "Button", "onClick": [
          {"target": "#gm", "component": "Mewo_Game_Manager", "method": "Pause_Button_Func"}]}]}]},
      {"id": "pause", "name": "PausePanel", "active": false, "children": [
        {"id": "resumebutton", "name": "ResumeButton", "components": [{"type": "Button", "onClick": [
          {"target": "#gm", "component": "Mewo_Game_Manager", "method": "Resume_Button_Func"}]}]},
        {"id": "restartbutton", "name": "RestartButton", "components": [{"type": "Button", "onClick": [
          {"target": "#gm", "component": "Mewo_Game_Manager", "method": "Restart_Button_Func"}]}]},
        {"id": "homebutton", "name": "HomeButton", "components": [{"type": "Button", "onClick": [
          {"target": "#gm", "component": "Mewo_Game_Manager", "method": "Home_Button_Func"}]}]}]},
      {"id": "damage", "name": "DamagePanel", "active": false, "components": [{"type": "Onebale_Script"}]},
      {"id": "hungerfail", "name": "HungerGiveUp", "active": false, "components": [{"type": "Onebale_Script"}]},
      {"id": "fail", "name": "FailPanel", "active": false},
      {"id": "loading", "name": "LoadingPanel", "active": false}
    ]})";
}

// Gives every test a fresh engine, a store in its own temporary directory, a network that reads as
// online and an ad network that never fills. Tests then write store keys, call load, and run at
// least one frame so that the manager has started before they press buttons or show panels.
struct flow_game_GameManager : ::testing::Test, testing::Play {
    TempDir tmp;

    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        Device::reset();
        ASSERT_TRUE(Store::open(tmp.path / "data"));
        Engine::get().setAssetsDir(fs::path(MEWO_SOURCE_DIR) / "tests/flow_game/fixtures");
        // Has to follow Device::reset, which clears the override. Pinning the value keeps the ad
        // requests independent of the machine's real network.
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        // No interstitial ever fills: every request shows the loading overlay for its 10 s.
        ASSERT_EQ(AdNetwork::get().applyProfile("fill=0"), std::nullopt);
        // The clip and the materials must be registered before load, because the scene text refers
        // to them by name.
        auto click = std::make_shared<AudioClip>();
        click->name = "gm_click";
        Assets::add<AudioClip>("gm_click", click);
        for (const char* m : {"Authored", "PawA", "PawB", "PawC", "FurA", "FurB", "FurC", "VaroA", "VaroB"})
            addMaterial(m);
    }
    // Runs before the members are destroyed, so the store is closed by the time tmp deletes the
    // directory holding its files.
    void TearDown() override {
        Engine::reset();
        Store::close();
        Device::reset();
    }

    static void load(const std::string& json = houseScene()) {
        // Loads as scene index 2, the house's index, so that a restart returns to index 2. The
        // reloaded scene comes from the fixture directory and differs from this text, which lets
        // tests tell the two apart.
        Engine::get().loadSceneFromText(json, "house_fixture.json", 2);
    }
    static Mewo_Game_Manager& manager() { return *obj("gm").GetComponent<Mewo_Game_Manager>(); }
    static void press(const std::string& id) {
        auto* b = obj(id).GetComponent<Button>();
        // A failed assertion here returns from press only, so the calling test carries on with its
        // own checks. A missing or unpressable button is reported by its id.
        ASSERT_TRUE(b && b->canBePressed()) << id;
        b->Click();
    }
    // Reads the renderer's current material, and works for objects under an inactive parent too,
    // such as fullcatmesh.
    static std::string materialOf(const std::string& id) {
        return obj(id).GetComponent<MeshRenderer>()->material.name;
    }
    static int clicks() { return obj("click").GetComponent<AudioSource>()->playCount(); }
    static int interstitialRequests() { return obj("adloading").GetComponent<ShowCounter>()->shown; }
    // Matches a fragment anywhere in the line. Use infoLinesEqual where one message is the
    // beginning of another.
    static int linesWith(LogLevel level, const std::string& text) {
        int n = 0;
        for (auto& l : Log::lines())
            if (l.level == level && l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // Error lines of the manager's own calls (the ad manager writes its milestones and load
    // failures as error lines too; those are not ours).
    static int ourErrors() {
        // Matching at position 0 keeps out lines that merely mention one of these classes further
        // on.
        int n = 0;
        for (auto& l : Log::lines())
            if (l.level == LogLevel::Error &&
                (l.text.rfind("Mewo_Game_Manager.", 0) == 0 || l.text.rfind("Onebale_Script.", 0) == 0))
                ++n;
        return n;
    }
    // Every look the fixture lists (and the odd indices the cases store) unlocked.
    static void unlockAll() {
        // The range covers the out-of-range values in the appearance cases, such as 3, -1 and -4.
        // Without their flags those looks would be treated as locked, and the fallback for a
        // missing list entry would not be reached.
        for (int i = -4; i <= 4; ++i) {
            Store::SetInt("Cat_Unlocked_" + std::to_string(i), 1);
            Store::SetInt("Varo_Unlocked_" + std::to_string(i), 1);
        }
    }
    // Compares the whole line, since "Level_Fail" is also the beginning of "Level_Fail1" and a
    // substring search would count both.
    static int infoLinesEqual(const std::string& text) {
        int n = 0;
        for (auto& l : Log::lines())
            if (l.level == LogLevel::Info && l.text == text) ++n;
        return n;
    }

    // What the database file alone holds (without its write-ahead log): what has been flushed.
    std::optional<int> flushedInt(const std::string& key) const {
        fs::path copy = tmp.path / "flushed-copy.sqlite3";
        // copy_file refuses to overwrite an existing file, and a test may call this more than
        // once.
        fs::remove(copy);
        fs::copy_file(Store::filePath(), copy);
        sqlite3* db = nullptr;
        std::optional<int> out;
        // Opening the copy leaves the live database untouched. A failed open, a missing table and
        // a missing key all give nullopt, so nullopt means that the value cannot be read from the
        // main file yet.
        if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?", -1, &st, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int(st, 0);
            }
            // Finalizing a null statement is harmless, so this also covers a failed prepare.
            // Closing is needed even when the open failed.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
};

// ---- appearances ------------------------------------------------------------------------------

TEST_F(flow_game_GameManager, AppearancesComeFromTheStoreWithEntryZeroForIndicesTheListsDoNotHave) {
    struct Case {
        std::optional<int> cat, varo;
        const char *paw, *fur, *varoLook;
        int warnings;
    };
    // Each list that lacks the stored index adds one warning. Cat 3 is missing from both
    // three-entry cat lists, giving 2; Varo 2 is missing from her two-entry list, giving 1; cat -1
    // with Varo -4 misses in all three lists, giving 3.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "PawA", "FurA", "VaroA", 0},  // fresh install
        {2, 1, "PawC", "FurC", "VaroB", 0},
        {1, 0, "PawB", "FurB", "VaroA", 0},
        {3, 1, "PawA", "FurA", "VaroB", 2},  // a cat the scene has no look for: both cat lists fall back
        {0, 2, "PawA", "FurA", "VaroA", 1},
        {-1, -4, "PawA", "FurA", "VaroA", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "Cat_Material " << (c.cat ? std::to_string(*c.cat) : "unset") << ", Varo_Material "
                     << (c.varo ? std::to_string(*c.varo) : "unset"));
        Engine::reset();
        Log::clear();
        // Empties the store so that an unset value really is absent and no key from the previous
        // case remains. It must come before unlockAll, whose flags it would otherwise erase.
        Store::DeleteAll();
        unlockAll();
        if (c.cat) Store::SetInt("Cat_Material", *c.cat);
        if (c.varo) Store::SetInt("Varo_Material", *c.varo);
        load();
        EXPECT_EQ(materialOf("pawmesh"), "Authored") << "dressed when the manager starts, not before";
        frames(1);
        EXPECT_EQ(materialOf("pawmesh"), c.paw);
        EXPECT_EQ(materialOf("fullcatmesh"), c.fur) << "the hidden full-body cat is dressed too";
        EXPECT_EQ(materialOf("varomesh"), c.varoLook);
        EXPECT_EQ(linesWith(LogLevel::Warning, "using entry 0"), c.warnings);
        EXPECT_EQ(ourErrors(), 0);
    }
    // The log is cleared at the start of each case, so these two checks see the lines of the last
    // case alone, cat -1 and Varo -4.
    EXPECT_EQ(linesWith(LogLevel::Warning, "Cat_Material -1 has no entry in Cat_Paw_Materials (3 entries)"),
              1);
    EXPECT_EQ(linesWith(LogLevel::Warning, "Varo_Material -4 has no entry in Varo_Materials (2 entries)"), 1);
}

TEST_F(flow_game_GameManager, ALockedLookFallsBackToTheLastSelectionWhenUnlockedElseToLookZero) {
    struct Case {
        const char* what;
        int browsed;
        std::optional<int> selected;
        std::vector<int> unlocked;  // besides 0
        int worn;
    };
    // The order of choice is the browsed look if unlocked, then the last selection if unlocked,
    // then look 0. For example, browsing 2 with only 1 unlocked and selected gives 1; if 1 is
    // locked as well, the result is 0.
    const Case cases[] = {
        {"browsed and unlocked", 2, std::nullopt, {2}, 2},
        {"browsed locked, selection unlocked", 2, 1, {1}, 1},
        {"browsed locked, nothing selected", 2, std::nullopt, {}, 0},
        {"browsed locked, selection locked too", 2, 1, {}, 0},
        {"a flag other than 1 is locked", 1, std::nullopt, {}, 0},
        {"the selection is ignored while the browsed look is unlocked", 1, 2, {1, 2}, 1},
    };
    const char* paws[] = {"PawA", "PawB", "PawC"};
    const char* furs[] = {"FurA", "FurB", "FurC"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::reset();
        Log::clear();
        Store::DeleteAll();
        Store::SetInt("Cat_Material", c.browsed);
        // Varo's keys say the same; her list has two looks, so look 2 is worn as entry 0.
        Store::SetInt("Varo_Material", c.browsed);
        if (c.selected) Store::SetInt("Selected_Cat", *c.selected);
        if (c.selected) Store::SetInt("Selected_Varo", *c.selected);
        for (int i : c.unlocked) {
            Store::SetInt("Cat_Unlocked_" + std::to_string(i), 1);
            Store::SetInt("Varo_Unlocked_" + std::to_string(i), 1);
        }
        // Applies to the row about odd flag values: look 1 gets the flag 2, which must count as
        // locked just like a missing flag.
        if (c.unlocked.empty() && c.browsed == 1) {
            Store::SetInt("Cat_Unlocked_1", 2);
            Store::SetInt("Varo_Unlocked_1", 2);
        }
        load();
        frames(1);
        EXPECT_EQ(materialOf("pawmesh"), paws[c.worn]);
        EXPECT_EQ(materialOf("fullcatmesh"), furs[c.worn]);
        // Varo wears the same look number, but her list ends at 1. A worn look of 2 therefore
        // falls back to VaroA, and only 1 gives VaroB.
        EXPECT_EQ(materialOf("varomesh"), c.worn == 1 ? "VaroB" : "VaroA");
        // A replaced look writes one line for the cat and one for Varo, although the cat's choice
        // dresses two meshes. Nothing is written when the browsed look is worn.
        EXPECT_EQ(linesWith(LogLevel::Info, "is locked; wearing"), c.worn == c.browsed ? 0 : 2);
        EXPECT_EQ(Store::GetInt("Cat_Material", -1), c.browsed) << "the menu's record is left as it is";
        EXPECT_EQ(ourErrors(), 0);
    }
}

TEST_F(flow_game_GameManager, AnEmptyAppearanceListKeepsTheAuthoredLookAndTheOthersStillApply) {
    std::string scene = houseScene();
    // The search text must match the scene exactly. If it is not found, replace throws because the
    // position is out of range, so a changed scene cannot slip through unnoticed.
    scene.replace(scene.find(R"("Varo_Materials": ["@VaroA", "@VaroB"])"),
                  std::string(R"("Varo_Materials": ["@VaroA", "@VaroB"])").size(), R"("Varo_Materials": [])");
    unlockAll();
    Store::SetInt("Cat_Material", 1);
    load(scene);
    frames(1);
    EXPECT_EQ(materialOf("pawmesh"), "PawB");
    EXPECT_EQ(materialOf("fullcatmesh"), "FurB");
    EXPECT_EQ(materialOf("varomesh"), "Authored");
    EXPECT_EQ(linesWith(LogLevel::Warning, "Varo_Materials is empty"), 1);
}

// ---- buttons ----------------------------------------------------------------------------------

TEST_F(flow_game_GameManager, PauseSlowsTheWorldAndAsksForAnInterstitialEveryTimeResumeRestoresFullSpeed) {
    // The manager gets one frame to start, and the zero count after it shows that entering the
    // house asks for no advertisement by itself.
    load();
    frames(1);
    EXPECT_EQ(interstitialRequests(), 0);

    press("pausebutton");
    EXPECT_TRUE(obj("pause").activeInHierarchy());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f) << "slowed to a tenth, not frozen";
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(interstitialRequests(), 1);
    EXPECT_TRUE(obj("adloading").activeSelf());

    // The unfilled request gives up after its 10 s of real time, under the slowed world too.
    seconds(10.2);
    EXPECT_FALSE(obj("adloading").activeSelf());

    press("pausebutton");
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    EXPECT_EQ(interstitialRequests(), 2) << "the second pause asks again";
    EXPECT_EQ(clicks(), 2);
    // Lets the second overlay close too, so a request made by resume would show it again and raise
    // the count.
    seconds(10.2);

    press("resumebutton");
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(obj("pause").activeInHierarchy());
    EXPECT_EQ(clicks(), 3);
    seconds(1);
    EXPECT_EQ(interstitialRequests(), 2) << "resume asks for no advertisement";
    EXPECT_EQ(ourErrors(), 0);
}

TEST_F(flow_game_GameManager, PausePressedTwiceInARowStaysSlowedAndResumeAlwaysRestoresOne) {
    // The pause button sits outside the pause panel and stays pressable while the panel is up. The
    // second press must set the scale to 0.1 again rather than multiply it, which would give 0.01.
    load();
    frames(1);
    press("pausebutton");
    press("pausebutton");
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    EXPECT_EQ(clicks(), 2);
    press("resumebutton");
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(obj("pause").activeInHierarchy());
    // Resume from anywhere else (a key shortcut, a second binding) with the panel already down.
    Time::setTimeScale(0.5f);
    // The starting scale of 0.5 is neither the paused nor the normal value, so reaching 1 shows
    // that resume sets full speed outright.
    manager().Resume_Button_Func();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(obj("pause").activeInHierarchy());
    EXPECT_EQ(ourErrors(), 0);
}

TEST_F(flow_game_GameManager, RestartReloadsTheHouseInTheBackgroundBehindTheLoadingPanelWithoutFlushing) {
    load();
    frames(1);
    press("pausebutton");
    // Waits for the overlay of the pause request to close, so that the restart's own request shows
    // it again and is counted as the second.
    seconds(10.2);
    Store::SetInt("Coins", 1234);  // an in-game grant, written through but not flushed
    press("restartbutton");
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(obj("loading").activeInHierarchy());
    EXPECT_EQ(interstitialRequests(), 2);
    EXPECT_EQ(clicks(), 2);
    EXPECT_TRUE(Engine::get().sceneSwitchPending()) << "a background load is under way";
    EXPECT_NE(FindByName("GameManager"), nullptr) << "the old house stays until the load is done";
    // The value is already readable through Store, but the main database file does not hold it
    // yet.
    EXPECT_EQ(flushedInt("Coins"), std::nullopt) << "restart does not flush";

    // The switch happens during these frames. HouseMarker is what proves the reload, because the
    // active index is 2 both before and after.
    frames(3);
    EXPECT_EQ(Scenes::activeIndex(), 2);
    EXPECT_NE(FindByName("HouseMarker"), nullptr);
    EXPECT_EQ(FindByName("GameManager"), nullptr);
    EXPECT_FALSE(Mewo_Game_Manager::instance) << "the old manager's registration reads empty";
    EXPECT_TRUE(obj("adloading").activeSelf()) << "the interstitial request carries on through the switch";
    EXPECT_EQ(Store::GetInt("Coins", 0), 1234);
}

TEST_F(flow_game_GameManager, HomeFlushesTheStoreAndLoadsTheMenuInTheBackground) {
    load();
    frames(1);
    press("pausebutton");
    seconds(10.2);
    Store::SetInt("Coins", 1234);
    // Establishes that neither the write nor the earlier pause flushed the value, so the next
    // reading can be credited to the home button.
    ASSERT_EQ(flushedInt("Coins"), std::nullopt);
    press("homebutton");
    EXPECT_EQ(flushedInt("Coins"), 1234) << "coins earned in the house are made durable";
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(obj("loading").activeInHierarchy());
    EXPECT_EQ(interstitialRequests(), 2);
    EXPECT_EQ(clicks(), 2);
    EXPECT_TRUE(Engine::get().sceneSwitchPending());

    frames(3);
    EXPECT_EQ(Scenes::activeIndex(), 1);
    EXPECT_NE(FindByName("MenuMarker"), nullptr);
    EXPECT_EQ(ourErrors(), 0);
}

// ---- the failure sequence ---------------------------------------------------------------------

TEST_F(flow_game_GameManager, FailFuncHandsBackTheSequenceWithoutStartingIt) {
    load();
    frames(1);
    {
        // The routine is created and dropped inside this block without being started. The five
        // seconds that follow exceed the sequence's four-second wait, so a sequence that had
        // started by itself would have shown the panel.
        Routine r = manager().Fail_Func();
        EXPECT_TRUE(r.valid());
    }
    seconds(5);
    EXPECT_EQ(infoLinesEqual("Level_Fail"), 0);
    EXPECT_FALSE(obj("fail").activeSelf());
}

TEST_F(flow_game_GameManager,
       TheFailPanelFollowsFourSecondsOfRealTimeAfterTheDamagePanelWhateverTheTimeScale) {
    // A wait on scaled time would need 40 s at scale 0.1 and would never end at 0, so these cases
    // show that the sequence counts real time.
    for (float scale : {1.0f, 0.1f, 0.0f}) {
        SCOPED_TRACE(::testing::Message() << "time scale " << scale);
        Engine::reset();
        Log::clear();
        load();
        frames(1);
        Time::setTimeScale(scale);
        obj("damage").SetActive(true);
        EXPECT_EQ(infoLinesEqual("Level_Fail"), 1) << "written when the sequence starts";
        // The checks at 3.9 s and 4.1 s bracket the four-second wait with a margin on both sides.
        seconds(3.9);
        EXPECT_FALSE(obj("fail").activeSelf());
        EXPECT_EQ(infoLinesEqual("Level_Fail1"), 0);
        seconds(0.2);
        EXPECT_TRUE(obj("fail").activeSelf());
        EXPECT_EQ(infoLinesEqual("Level_Fail1"), 1);
        EXPECT_FLOAT_EQ(Time::timeScale(), scale) << "the sequence leaves the time scale alone";
        EXPECT_FALSE(Store::HasKey("Coins"));
        EXPECT_EQ(ourErrors(), 0);
    }
}

TEST_F(flow_game_GameManager, AFailureSequenceWhoseObjectIsHiddenFirstNeverShowsThePanel) {
    load();
    frames(1);
    obj("damage").SetActive(true);
    // Hiding the object halfway through the wait ends its sequence for good. The later five
    // seconds pass the original four-second mark without showing the panel.
    seconds(2);
    obj("damage").SetActive(false);
    seconds(5);
    EXPECT_FALSE(obj("fail").activeSelf());
    EXPECT_EQ(infoLinesEqual("Level_Fail1"), 0);

    // Shown again: a fresh sequence, 4 s from this showing.
    obj("damage").SetActive(true);
    // The count is 2 because the log still holds the line from the first, abandoned sequence.
    EXPECT_EQ(infoLinesEqual("Level_Fail"), 2);
    seconds(3.9);
    EXPECT_FALSE(obj("fail").activeSelf());
    seconds(0.2);
    EXPECT_TRUE(obj("fail").activeSelf());
}

TEST_F(flow_game_GameManager, TwoSequencesShowThePanelTwiceFourSecondsAfterEachStart) {
    load();
    frames(1);
    obj("damage").SetActive(true);
    seconds(1);
    obj("hungerfail").SetActive(true);
    // The first sequence is due at 4 s and the second, started at 1 s, at 5 s. This brings the
    // clock to 4.1 s, where just the first has finished; one more second reaches 5.1 s and
    // completes both.
    seconds(3.1);
    EXPECT_EQ(infoLinesEqual("Level_Fail1"), 1);
    EXPECT_TRUE(obj("fail").activeSelf());
    seconds(1);
    EXPECT_EQ(infoLinesEqual("Level_Fail1"), 2);
    EXPECT_TRUE(obj("fail").activeSelf()) << "showing a shown panel changes nothing";
    EXPECT_EQ(infoLinesEqual("Level_Fail"), 2);
}

TEST_F(flow_game_GameManager, ASequenceThatOutlivesItsManagerEndsWithAnErrorLineInsteadOfTouchingIt) {
    load();
    frames(1);
    obj("damage").SetActive(true);
    seconds(1);
    // The sequence runs on the damage object, so destroying the manager does not stop it. After
    // the wait it still writes its second log line, then finds the manager gone and reports that
    // instead of showing the panel.
    Destroy(obj("gm"));
    seconds(3.5);
    EXPECT_EQ(infoLinesEqual("Level_Fail1"), 1);
    EXPECT_FALSE(obj("fail").activeSelf());
    EXPECT_EQ(linesWith(LogLevel::Error, "Onebale_Script.Fail_Func: missing reference to Mewo_Game_Manager"),
              1);
}

TEST_F(flow_game_GameManager, OnebaleScriptWithoutAManagerWritesOneErrorLine) {
    load(R"({"objects": [{"name": "Damage", "components": [{"type": "Onebale_Script"}]}]})");
    // Running many frames shows that the error is written once, when the object is enabled, and
    // not repeated each frame.
    frames(300);
    EXPECT_EQ(linesWith(LogLevel::Error, "Onebale_Script.OnEnable: missing reference to Mewo_Game_Manager"),
              1);
    EXPECT_EQ(infoLinesEqual("Level_Fail"), 0);
}

}  // namespace
}  // namespace mewo
