// Scene 2 played the way the game reaches it: the start-up scene first (it leaves the music holder
// and the ad manager for the rest of the run), the menu, then the house. Varo patrols and her swat
// ends the game, the cook's attack fails the level, the pause controls work, the car breaks, the
// stored looks are worn, a key counts, quests pay, the wheel pays what its pointer reads, and the
// starving cat is fed. Every described reference of every component is set, a key presses one
// button at a time, and no scene of the start-up path writes a warning or an error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ads/AdmobAdsManager.h"
#include "antagonists/AICharacter.h"
#include "antagonists/camerashake.h"
#include "antagonists/carhealth.h"
#include "antagonists/enemyai.h"
#include "flow/Mewo_Game_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/reflect.h"
#include "platform/device/device.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/ui_layout.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "props/key.h"
#include "quests/Mewo_questmanager.h"
#include "rewards/pointer.h"
#include "rewards/spinwheel.h"
#include "support/scratch.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;
namespace fs = std::filesystem;

// The ad manager's start-up milestones, written at error level on purpose.
bool isAdMilestone(const LogLine& l) {
    return l.level == LogLevel::Error &&
           (l.text == "SDK_Intialized" || l.text == "SDK_Intialized + Second" || l.text == "Load All Ads");
}

struct house_play : ::testing::Test, Scratch {
    std::size_t houseLogStart = 0;

    // The shipped assets, as the app loads them.
    void SetUp() override {
        openShipped("house-play");
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override { closeScratch(); }

    // Scene 0 with the privacy policy accepted on an earlier run: it waits its four seconds and
    // opens the menu. The ad manager has started and loaded its ads by then.
    void throughTheGate() {
        Store::SetInt("PrivacyAccepted", 1);
        Engine::get().loadSceneNow(0);
        for (int i = 0; i < 600 && Scenes::activeIndex() != 1; ++i) step();
        ASSERT_EQ(Scenes::activeIndex(), 1) << "the start-up gate never opened the menu";
        ASSERT_TRUE(AdmobAdsManager::Instance);
        ASSERT_TRUE(Mewo_Music_Manager::instance);
    }
    // Then the house, and its first two frames (Awake, Start).
    void openHouse() {
        throughTheGate();
        if (HasFatalFailure()) return;
        houseLogStart = Log::lines().size();
        Engine::get().loadSceneNow(2);
        ASSERT_EQ(Scenes::activeIndex(), 2);
        frames(2);
    }

    static Mewo_questmanager& quests() { return *Mewo_questmanager::Instance; }
    static void press(const std::string& id) {
        auto* b = obj(id).GetComponent<Button>();
        ASSERT_TRUE(b && b->canBePressed()) << "#" << id << " cannot be pressed";
        b->Click();
    }
    // The quest-complete panel's close control, which also asks for an interstitial: it is on
    // screen at once, and the viewer watches it and the app-open ad that comes after it.
    static void closeQuestComplete() {
        press("questcompleteclose");
        EXPECT_EQ(watchAds(), std::vector<AdFormat>({AdFormat::Interstitial, AdFormat::AppOpen}));
    }
    // Far outside the house, over nothing: the cat touches no trigger there.
    static void away(const std::string& id) { obj(id).transform().setPosition(Vector3(0, 1, -40)); }

    static int infosEqual(const std::string& text, std::size_t from = 0) {
        int n = 0;
        for (std::size_t i = from; i < Log::lines().size(); ++i)
            if (Log::lines()[i].level == LogLevel::Info && Log::lines()[i].text == text) ++n;
        return n;
    }
    // Warnings and errors written from line `from` on, but for the ad manager's milestones.
    static std::vector<std::string> problemsSince(std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < Log::lines().size(); ++i)
            if (Log::lines()[i].level != LogLevel::Info && !isAdMilestone(Log::lines()[i]))
                out.push_back(Log::format(Log::lines()[i]));
        return out;
    }
    std::vector<std::string> houseProblems() const { return problemsSince(houseLogStart); }
};

// ---- a headless load of each scene ----------------------------------------------------------

TEST_F(house_play, NoSceneOfTheStartUpPathWritesAWarningOrAnError) {
    throughTheGate();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(problemsSince(0), std::vector<std::string>{}) << "scene 0";
    int milestones = 0;
    for (const LogLine& l : Log::lines()) milestones += isAdMilestone(l);
    EXPECT_GE(milestones, 1) << "the ad manager started";

    const std::size_t menuStart = Log::lines().size();
    seconds(3);
    EXPECT_EQ(problemsSince(menuStart), std::vector<std::string>{}) << "scene 1";

    const std::size_t houseStart = Log::lines().size();
    Engine::get().loadSceneNow(2);
    seconds(3);
    EXPECT_EQ(Scenes::activeIndex(), 2);
    EXPECT_EQ(problemsSince(houseStart), std::vector<std::string>{}) << "scene 2";
}

// The first run: the privacy panel is up until it is accepted, and the menu opens four seconds on.
TEST_F(house_play, TheFirstRunOpensTheMenuOnceThePrivacyPolicyIsAccepted) {
    Engine::get().loadSceneNow(0);
    frames(2);
    EXPECT_TRUE(shown("privacy"));
    seconds(5);
    EXPECT_EQ(Scenes::activeIndex(), 0) << "the gate waits for the player";
    press("accept");
    EXPECT_EQ(Store::GetInt("PrivacyAccepted", 0), 1);
    ASSERT_TRUE(runUntil([] { return Scenes::activeIndex() == 1; }, 4.5));
    Engine::get().loadSceneNow(2);
    seconds(1);
    EXPECT_EQ(problemsSince(0), std::vector<std::string>{});
}

// ---- everything referenced by the components is set -----------------------------------------

// Described reference fields (and asset fields: the registry describes both the same way) that are
// empty by design in the house, as "Type.field".
const std::set<std::string> kEmptyByDesign = {
    // Run-time state, filled in play.
    "Mewo_CameraRaycastThrow.pickedObject",
    "Mewo_CameraRaycastThrow.pickedRigidbody",
    "Mewo_CameraRaycastThrow.lastHighlightedObject",
    // Taken from its own object when that first wakes; the pee stream starts hidden.
    "particlepuddlespawner.ps",
    // The music holder's second source is used by nothing.
    "Mewo_Music_Manager.Music_",
};

// A part of a model without a material of its own wears the one of the renderer above it; only a
// renderer that finds none anywhere (and draws plain grey) is missing its material.
bool inheritsItsMaterial(const Component& c, const std::string& field) {
    auto* r = dynamic_cast<const MeshRenderer*>(&c);
    return r && field == "material" && r->effectiveMaterial() != nullptr;
}

// Every item of a reference value that is not set, with its path ("field", "field[3]").
void emptyReferences(const FieldValue& v, const std::string& path, std::vector<std::string>& out) {
    if (v.kind == FieldValue::Kind::Reference) {
        if (!v.boolean) out.push_back(path);
    } else if (v.kind == FieldValue::Kind::List) {
        for (std::size_t i = 0; i < v.items.size(); ++i)
            emptyReferences(v.items[i], path + "[" + std::to_string(i) + "]", out);
    }
}

// The empty references of every component of every object, shown or hidden, as
// "/Path/To/Object: Type.field[i]", but for the fields allowed empty (those seen go to `allowedSeen`).
std::vector<std::string> unsetReferences(std::set<std::string>& allowedSeen, int& references) {
    std::vector<std::string> missing;
    Engine::get().visit(
        [&](GameObject& o) {
            for (const auto& c : o.components()) {
                const TypeInfo& type = c->type();
                for (const FieldInfo& f : type.fields) {
                    if (!f.value) continue;
                    const FieldValue v = f.value(*c);
                    if (v.kind == FieldValue::Kind::Reference || v.kind == FieldValue::Kind::List)
                        ++references;
                    if (inheritsItsMaterial(*c, f.name)) continue;
                    const std::string key = type.name + "." + f.name;
                    if (kEmptyByDesign.count(key)) {
                        allowedSeen.insert(key);
                        continue;
                    }
                    std::vector<std::string> empty;
                    emptyReferences(v, f.name, empty);
                    for (const std::string& e : empty)
                        missing.push_back(o.path() + ": " + type.name + "." + e);
                }
            }
            return false;
        },
        true);
    return missing;
}

TEST_F(house_play, EverythingReferencedByTheComponentsIsSet) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    std::set<std::string> allowedSeen;
    int references = 0;
    const std::vector<std::string> missing = unsetReferences(allowedSeen, references);
    EXPECT_GT(references, 100) << "the walk saw the scene's references";
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " empty references:" << list;
    // An allowance for a field the house no longer has is stale.
    for (const std::string& allowed : kEmptyByDesign)
        EXPECT_TRUE(allowedSeen.count(allowed)) << allowed << " is allowed empty but the house has none";
}

// The walk finds a reference that is not set, in a field and in a list.
TEST_F(house_play, TheReferenceWalkFindsAnEmptyField) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    comp<carhealth>("car").smoke.reset();
    comp<Mewo_Game_Manager>("gm").UI_Buttons[1].reset();
    std::set<std::string> allowedSeen;
    int references = 0;
    const std::vector<std::string> missing = unsetReferences(allowedSeen, references);
    EXPECT_NE(std::find(missing.begin(), missing.end(), "/Car: carhealth.smoke"), missing.end());
    EXPECT_NE(std::find(missing.begin(), missing.end(), "/GameManager: Mewo_Game_Manager.UI_Buttons[1]"),
              missing.end());
}

// ---- the house starts wired -----------------------------------------------------------------

TEST_F(house_play, StartsWiredAndDressesTheCatAndVaroInTheStoredLooks) {
    Store::SetInt("Cat_Material", 3);
    Store::SetInt("Varo_Material", 2);
    Store::SetInt("Cat_Unlocked_3", 1);
    Store::SetInt("Varo_Unlocked_2", 1);
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(houseProblems(), std::vector<std::string>{});
    EXPECT_EQ(comp<MeshRenderer>("cat_paw_mesh").material.name, "CatTabby");
    EXPECT_EQ(comp<MeshRenderer>("cat_full_mesh").material.name, "CatTabby");
    EXPECT_EQ(comp<MeshRenderer>("varo_model").material.name, "VaroRed");
    EXPECT_TRUE(AICharacter::Instance == &comp<AICharacter>("varo"));
    EXPECT_TRUE(camerashake::instance == &comp<camerashake>("cat_fps_camera"));
    EXPECT_TRUE(Mewo_Game_Manager::instance == &comp<Mewo_Game_Manager>("gm"));
    EXPECT_EQ(FindObjectsOfType<enemyai>().size(), 2u);
    EXPECT_TRUE(Camera::active() == obj("cat_fps_camera").GetComponent<Camera>());
    EXPECT_TRUE(comp<NavMeshAgent>("varo").isOnNavMesh());
}

TEST_F(house_play, StartsWithEveryQuestWired) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    Mewo_questmanager& q = quests();
    ASSERT_EQ(q.texts.size(), 9u);
    ASSERT_EQ(q.total.size(), 9u);
    ASSERT_EQ(q.start.size(), 9u);
    ASSERT_EQ(q.alreadygiven.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(q.texts[i]) << "quest " << i;
        EXPECT_GE(q.total[i], 1) << "quest " << i;
    }
    EXPECT_NEAR(q.hunger, 100, 0.1) << "starts full";
    EXPECT_TRUE(shown("questdescriptionpanel")) << "the description is up when the house opens";
    EXPECT_FALSE(shown("questcompletepanel"));
    EXPECT_FALSE(shown("foodpanel"));

    // Enough keys in the house for quest 2.
    int keys = 0;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.GetComponent<key>()) ++keys;
            return false;
        },
        true);
    EXPECT_GE(keys, q.total[2]);

    // Every sector of the wheel is a trigger tagged "reward" named by one of its prizes.
    const auto& prizes = comp<spinwheel>("prizewheel").rewards;
    int sectors = 0;
    for (Transform* child : obj("prizewheel").transform().children()) {
        GameObject& s = child->gameObject();
        if (!s.CompareTag("reward")) continue;
        ++sectors;
        auto* trigger = s.GetComponent<Collider>();
        ASSERT_NE(trigger, nullptr) << s.name;
        EXPECT_TRUE(trigger->isTrigger) << s.name;
        EXPECT_NE(std::find(prizes.begin(), prizes.end(), std::stoi(s.name)), prizes.end()) << s.name;
    }
    EXPECT_EQ(sectors, 8);
}

// ---- Varo and the people ---------------------------------------------------------------------

TEST_F(house_play, VaroWalksHerPatrolThroughTheHouse) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    auto& varo = comp<AICharacter>("varo");
    away("cat");
    comp<Rigidbody>("cat").isKinematic = true;  // kept out of her way, not falling
    std::vector<int> visited{varo.currentPatrolIndex};
    for (int i = 0; i < 60 * 30 && visited.size() < 4; ++i) {
        step();
        if (varo.currentPatrolIndex != visited.back()) visited.push_back(varo.currentPatrolIndex);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(houseProblems(), std::vector<std::string>{});
}

TEST_F(house_play, VarosSwatReachesTheCatAndEndsTheGameFourSecondsLater) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    seconds(1.5);  // past her first cooldown
    // The cat right in front of her, where she is looking.
    const Transform& v = obj("varo").transform();
    obj("cat").transform().setPosition(v.position() + v.forward() * 1.2f);
    comp<AICharacter>("varo").animatorsettrue1();
    ASSERT_TRUE(runUntil([] { return obj("gm_damage_panel").activeSelf(); }, 3));
    EXPECT_FALSE(obj("hud_controls").activeSelf());
    EXPECT_FALSE(obj("gm_pause_button").activeSelf());
    EXPECT_FALSE(obj("cat_paw").activeSelf());
    EXPECT_TRUE(obj("cat_full").activeSelf());
    EXPECT_FALSE(obj("cat_fps_camera").activeSelf());
    EXPECT_EQ(obj("cat_third_person_camera").transform().parent(), nullptr);
    EXPECT_TRUE(Camera::active() == obj("cat_third_person_camera").GetComponent<Camera>())
        << "the defeat is seen through the third-person camera";
    EXPECT_EQ(infosEqual("Level_Fail", houseLogStart), 1);
    seconds(3.9);
    EXPECT_FALSE(obj("gm_fail_panel").activeSelf());
    seconds(0.2);
    EXPECT_TRUE(obj("gm_fail_panel").activeSelf());
    EXPECT_EQ(infosEqual("Level_Fail1", houseLogStart), 1);
}

TEST_F(house_play, TheCooksAttackShakesTheCameraIntoTheLevelFailPanel) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    seconds(1);
    const Transform& cook = obj("person_cook").transform();
    obj("cat").transform().setPosition(cook.position() + cook.forward() * 1.0f);
    comp<enemyai>("person_cook").isChasing = true;
    const std::size_t from = houseLogStart;
    ASSERT_TRUE(runUntil([from] { return infosEqual("Enemy Attacks Player!", from) > 0; }, 1));
    seconds(1.9);
    EXPECT_FALSE(obj("gm_level_fail_panel").activeSelf());
    seconds(0.2);
    EXPECT_TRUE(obj("gm_level_fail_panel").activeSelf());
}

// ---- the pause controls ----------------------------------------------------------------------

TEST_F(house_play, ThePauseControlsAndTheirKeysAreWired) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    press("questdescriptionclose");  // the house opens on the quest description
    const int clicksBefore = Mewo_Music_Manager::instance->button_->playCount();
    const ShortcutReach reach = render::keyReach(1920, 1080);
    // The pause button lies under the look pad's clear touch area, which lets it have the key.
    EXPECT_EQ(pressShortcutKey("Escape", reach), 1);
    EXPECT_TRUE(obj("gm_pause_panel").activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    EXPECT_TRUE(obj("adloading").activeSelf()) << "an interstitial was asked for";
    // Its "Loading ad..." panel lies over the pause menu: Return gets to resume once it is gone.
    EXPECT_EQ(pressShortcutKey("Return", reach), 0);
    ASSERT_TRUE(runUntil([] { return !shown("adloading") && !inBackground(); }, 60));
    EXPECT_TRUE(obj("gm_pause_panel").activeSelf());
    EXPECT_EQ(pressShortcutKey("Return", reach), 1);
    EXPECT_FALSE(obj("gm_pause_panel").activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Mewo_Music_Manager::instance->button_->playCount() - clicksBefore, 2);
    EXPECT_EQ(houseProblems(), std::vector<std::string>{});
}

// Keys (and gamepad buttons) bound to more than one button that can be pressed right now, as
// "F: /HudControls/AttackButton, /QuestsCanvas/FoodPanel/Feed": one press would do both.
std::vector<std::string> sharedShortcuts() {
    std::map<std::string, std::vector<std::string>> byInput;
    for (KeyShortcut* k : FindObjectsOfType<KeyShortcut>()) {
        auto* b = k->gameObject().GetComponent<Button>();
        if (!k->isActiveAndEnabled() || !b || !b->canBePressed()) continue;
        const std::string id = k->gameObject().path();
        if (!k->key.empty()) byInput[k->key].push_back(id);
        if (!k->gamepadButton.empty()) byInput["pad " + k->gamepadButton].push_back(id);
    }
    std::vector<std::string> out;
    for (auto& [input, ids] : byInput) {
        if (ids.size() < 2) continue;
        std::sort(ids.begin(), ids.end());
        std::string line = input + ":";
        for (std::size_t i = 0; i < ids.size(); ++i) line += (i ? ", " : " ") + ids[i];
        out.push_back(line);
    }
    return out;
}

// In each state of play a key does one thing: the house as it opens (the quest description up),
// paused over the description, playing, paused, with the food panel up, with the quest-complete
// panel up.
TEST_F(house_play, EachKeyPressesOneButtonInEveryStateOfPlay) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, std::vector<std::string>> shared;
    shared["opening"] = sharedShortcuts();
    press("gm_pause_button");
    shared["paused over the description"] = sharedShortcuts();
    press("gm_resume_button");
    press("questdescriptionclose");
    shared["playing"] = sharedShortcuts();
    press("gm_pause_button");
    shared["paused"] = sharedShortcuts();
    press("gm_resume_button");
    // Pausing asked for an interstitial: it plays out before the game runs on.
    ASSERT_TRUE(runUntil([] { return !shown("adloading") && !inBackground(); }, 60));
    quests().hunger = 1;
    ASSERT_TRUE(runUntil([] { return shown("foodpanel"); }, 2));
    shared["food panel"] = sharedShortcuts();
    press("feedbutton");
    ASSERT_TRUE(runUntil([] { return !shown("foodpanel"); }, 10));
    quests().dotheprogress(6);
    ASSERT_TRUE(shown("questcompletepanel"));
    shared["quest complete"] = sharedShortcuts();

    for (const auto& [state, lines] : shared) {
        SCOPED_TRACE(state);
        EXPECT_EQ(lines, std::vector<std::string>{}) << "keys that press two shown buttons at once";
    }
}

// ---- the car ---------------------------------------------------------------------------------

TEST_F(house_play, TheCarIsWreckedByTenThrownThings) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    away("cat");
    comp<Rigidbody>("cat").isKinematic = true;
    const Vector3 car = obj("car").transform().position();
    const int quest1 = quests().start[1];
    // Thrown from the garage's kitchen side at the car's flank.
    for (int hit = 0; hit < 10; ++hit) {
        GameObject& thrown = CreateGameObject("Thrown");
        thrown.tag = "PickObjects";
        thrown.transform().setPosition(car + Vector3(-1.4f, 0.7f, 0));
        auto& body = thrown.AddComponent<Rigidbody>();
        body.useGravity = false;
        thrown.AddComponent<SphereCollider>().radius = 0.15f;
        body.setVelocity(Vector3(10, 0, 0));
        seconds(0.4);
        Destroy(thrown);
        frames(1);
    }
    EXPECT_EQ(comp<carhealth>("car").health, 0);
    EXPECT_NEAR(comp<Image>("car_health_fill").fillAmount(), 0, 1e-6f);
    EXPECT_TRUE(obj("car_smoke").activeSelf());
    EXPECT_EQ(quests().start[1], quest1 + 1);
    // Wrecking the car finishes quest 1: its panel holds the world nearly still until closed.
    EXPECT_TRUE(shown("questcompletepanel"));
    closeQuestComplete();
    seconds(5.1);
    EXPECT_FALSE(obj("car_smoke").activeSelf());
    EXPECT_FALSE(obj("car_health_bar").activeSelf());
}

// ---- quests and rewards ----------------------------------------------------------------------

TEST_F(house_play, KeysCountAndTheFinishedQuestPaysThroughThePanel) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    press("questdescriptionclose");
    comp<Rigidbody>("cat").isKinematic = true;
    const int needed = quests().total[2];
    for (int i = 1; i <= needed; ++i) {
        const std::string k = "key" + std::to_string(i);
        SCOPED_TRACE(k);
        obj("cat").transform().setPosition(obj(k).transform().position());
        frames(3);
        away("cat");
        frames(3);
        EXPECT_FALSE(exists(k));
        EXPECT_EQ(quests().start[2], i);
    }
    EXPECT_TRUE(shown("questcompletepanel"));
    EXPECT_EQ(Store::GetInt("Coins", 0), 500);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.001f);
    closeQuestComplete();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(shown("questcompletepanel"));
    seconds(3.1);
    EXPECT_EQ(comp<Text>("coinstext").text, "500");
}

TEST_F(house_play, TheWheelStopsOnTheSectorUnderItsPointerAndPays) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    comp<pointer>("wheelpointer").reward = -1;  // so a read is seen even of the "0" sector
    std::set<int> prizes;
    for (Transform* child : obj("prizewheel").transform().children())
        if (child->gameObject().CompareTag("reward")) prizes.insert(std::stoi(child->gameObject().name));
    int paid = 0;
    for (int spin = 0; spin < 3; ++spin) {
        SCOPED_TRACE("spin " + std::to_string(spin));
        const std::size_t from = Log::lines().size();
        comp<spinwheel>("prizewheel").SpinR();
        seconds(4);
        ASSERT_FALSE(comp<spinwheel>("prizewheel").isSpinning);
        const int prize = comp<pointer>("wheelpointer").reward;
        EXPECT_TRUE(prizes.count(prize)) << "the pointer read a sector: " << prize;
        EXPECT_EQ(infosEqual("YOU WON: " + std::to_string(prize) + " COINS", from), 1);
        paid += prize;
        EXPECT_EQ(Store::GetInt("Coins", 0), paid);
    }
}

TEST_F(house_play, TheStarvingCatIsFedFromTheFoodPanel) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    quests().hunger = 1;
    ASSERT_TRUE(runUntil([] { return shown("foodpanel"); }, 2));
    press("feedbutton");
    ASSERT_TRUE(runUntil([] { return !shown("foodpanel"); }, 10));
    EXPECT_NEAR(quests().hunger, 100, 0.05);
}

}  // namespace
}  // namespace mewo::testing
