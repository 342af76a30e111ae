// The objects this part delivers for scene 2 (fixtures/shipped_scene2_antagonists.json), loaded next
// to stand-ins for what they refer to: they load cleanly with the shipped assets, Varo walks her
// patrol, her swat ends the game through the damage panel, a person's attack shakes the camera into
// the level-fail panel, and the buttons are wired.
#include <fstream>
#include <functional>
#include <sstream>

#include "ads/AdmobAdsManager.h"
#include "antagonists/AICharacter.h"
#include "antagonists/camerashake.h"
#include "antagonists/carhealth.h"
#include "antagonists/enemyai.h"
#include "antagonists_test.h"
#include "flow/Mewo_Game_Manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "quests/Mewo_questmanager.h"

namespace mewo::testing {
namespace {

// Fixture and asset paths are built on this macro rather than on the working directory, so a test
// can be started from anywhere.
const std::filesystem::path kSource(MEWO_SOURCE_DIR);

// Comments are allowed in the JSON. A malformed file throws, and so does one that can't be opened:
// its text stays empty, and an empty document is a parse error, so the failure reads as bad JSON
// and not as a missing file.
Json readJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
}

// What the fragment refers to and the house or other parts provide: the named points (positions as
// in docs/house.md), a floor under the whole house, the cat with its cameras and models, the play
// controls, the music holder, the ad manager and the quest manager.
Json standIns() {
    Json objects = Json::array();
    // The box is 0.2 high and centred at -0.1, so its top lies at height 0, where the points are.
    // It spans x from -4 to 26 and z from -14 to 12, which takes in each point below and the far
    // corner where the patrol test parks the cat.
    objects.push_back(
        Json::parse(R"({"name": "Floor", "navStatic": true, "transform": {"position": [11, -0.1, -1]},
        "components": [{"type": "BoxCollider", "size": [30, 0.2, 26]}]})"));
    const std::vector<std::pair<std::string, Vector3>> points = {
        {"patrol_1", {7.5f, 0, 1.8f}},        {"patrol_2", {3, 0, 1}},
        {"patrol_3", {2.4f, 0, 3.8f}},        {"patrol_4", {7.5f, 0, 5.5f}},
        {"patrol_5", {2.75f, 0, 6.5f}},       {"patrol_6", {7.5f, 0, 9}},
        {"patrol_7", {11.8f, 0, 7.3f}},       {"patrol_8", {11.5f, 0, 2.2f}},
        {"patrol_9", {18.2f, 0, 0.9f}},       {"patrol_10", {10.75f, 0, -3}},
        {"loop_kitchen_1", {10.3f, 0, 0.7f}}, {"loop_kitchen_2", {12.6f, 0, 0.7f}},
        {"loop_kitchen_3", {12.6f, 0, 3.6f}}, {"loop_kitchen_4", {10.3f, 0, 3.6f}},
        {"loop_garage_1", {18.8f, 0, 1}},     {"loop_garage_2", {20.4f, 0, 1}},
        {"loop_garage_3", {20.4f, 0, 4.9f}},  {"loop_garage_4", {18.8f, 0, 4.9f}},
    };
    // A braced list of pairs that start with a string becomes a JSON object, while the three plain
    // numbers become an array, which is the form a position needs.
    for (const auto& [id, p] : points)
        objects.push_back({{"id", id}, {"name", id}, {"transform", {{"position", {p.x, p.y, p.z}}}}});
    // The cat starts in first person: paw and FPS camera active, full body inactive together with
    // the third-person camera inside it. The swat test expects these roles to be swapped on
    // defeat, so the starting states matter.
    objects.push_back(
        Json::parse(R"({"id": "cat", "name": "Cat", "tag": "Player", "transform": {"position": [7.5, 0, 3.5]},
        "children": [
          {"id": "cat_paw", "name": "Paw", "children": [
            {"id": "cat_paw_mesh", "name": "PawMesh", "components": [{"type": "MeshRenderer", "mesh": "capsule"}]}]},
          {"id": "cat_full", "name": "FullCat", "active": false, "children": [
            {"id": "cat_full_mesh", "name": "FullCatMesh", "components": [{"type": "MeshRenderer", "mesh": "capsule"}]},
            {"id": "cat_third_person_camera", "name": "ThirdPersonCamera", "transform": {"position": [0, 1.5, -2.5]},
             "components": [{"type": "Camera"}]}]},
          {"id": "cat_fps_camera", "name": "FpsCamera", "transform": {"position": [0, 0.4, 0]},
           "components": [{"type": "Camera", "depth": 1}]}]})"));
    objects.push_back(Json::parse(R"({"id": "hud_controls", "name": "Controls"})"));
    objects.push_back(Json::parse(R"({"id": "music", "name": "MusicHolder",
        "components": [{"type": "Mewo_Music_Manager", "button_": "#music_click/AudioSource"}],
        "children": [{"id": "music_click", "name": "Click", "components": [{"type": "AudioSource", "clip": "@click"}]}]})"));
    objects.push_back(Json::parse(R"({"id": "ads", "name": "AdManager",
        "components": [{"type": "AdmobAdsManager", "isTest": true, "Loading": "#ads_loading"}],
        "children": [{"id": "ads_loading", "name": "AdLoading", "active": false}]})"));
    return objects;
}

// The fragment merged as the house generator merges it: its objects after the house's, its
// "extend" entries added to the objects they name.
std::string shippedScene() {
    Json fragment = readJson(kSource / "tests/antagonists/fixtures/shipped_scene2_antagonists.json");
    Json objects = standIns();
    for (Json& o : Json::parse("[" + AntagonistsTest::questManagerObjects() + "]")) objects.push_back(o);
    for (Json& o : fragment["objects"]) objects.push_back(o);
    // Searches depth first through children, and is a std::function because a lambda can't call
    // itself by name. The returned pointer reaches into the JSON tree and would dangle if an array
    // holding it grew, so each "extend" entry searches afresh.
    std::function<Json*(Json&, const std::string&)> find = [&](Json& list, const std::string& id) -> Json* {
        for (Json& o : list) {
            if (o.value("id", "") == id) return &o;
            if (o.contains("children"))
                if (Json* c = find(o["children"], id)) return c;
        }
        return nullptr;
    };
    for (auto& [ref, additions] : fragment["extend"].items()) {
        // Drops the leading "#" of the reference: "#cat" is looked up as "cat".
        Json* target = find(objects, ref.substr(1));
        // Without this throw, a renamed or missing target would lose its additions silently and
        // the scene would load incomplete.
        if (!target) throw std::runtime_error("extend names an unknown object " + ref);
        // Additions are appended, so what the target already has is kept. If it lacks the key,
        // indexing creates a null that the first push_back turns into an array; that is how the
        // bare "hud_controls" could receive components.
        for (const char* key : {"components", "children"})
            if (additions.contains(key))
                for (const Json& item : additions[key]) (*target)[key].push_back(item);
    }
    return Json{{"objects", objects}}.dump();
}

struct antagonists_ShippedScene : AntagonistsTest {
    void SetUp() override {
        AntagonistsTest::SetUp();
        loadMaterials(kSource / "assets/materials.json");
        loadControllers(kSource / "assets/controllers.json");
        loadSounds(kSource / "assets/sounds.json");
        // Fixes the reported connection, so that the ad code behaves the same whatever network the
        // test machine has.
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
    }
    // Warnings and errors, but for the ad manager's start-up milestones (written as errors) and its
    // load outcomes.
    static std::vector<std::string> problems() {
        // Searching backwards from position 0 can match only at the start of the text, so a line
        // that begins with the first milestone is dropped whatever follows it. "Load All Ads" must
        // match in full.
        std::vector<std::string> out;
        for (auto& l : Log::lines())
            if (l.level != LogLevel::Info && l.text.rfind("SDK_Intialized", 0) != 0 &&
                l.text != "Load All Ads")
                out.push_back(l.text);
        return out;
    }
};

TEST_F(antagonists_ShippedScene, LoadsCleanlyAndDressesTheCatAndVaroInTheStoredLooks) {
    // Stored before the load, so the choices are already there when the scene's scripts start.
    Store::SetInt("Cat_Material", 3);
    Store::SetInt("Varo_Material", 2);
    load(shippedScene());
    frames(2);
    EXPECT_EQ(problems(), std::vector<std::string>{});
    EXPECT_EQ(component<MeshRenderer>("cat_paw_mesh").material.name, "CatTabby");
    // The full cat is inactive at this point, yet it must be dressed too, because it is what the
    // player sees after a defeat.
    EXPECT_EQ(component<MeshRenderer>("cat_full_mesh").material.name, "CatTabby");
    EXPECT_EQ(component<MeshRenderer>("varo_model").material.name, "VaroRed");
    EXPECT_TRUE(AICharacter::Instance == &component<AICharacter>("varo"));
    EXPECT_TRUE(camerashake::instance == &component<camerashake>("cat_fps_camera"));
    EXPECT_TRUE(Mewo_Game_Manager::instance == &component<Mewo_Game_Manager>("gm"));
    EXPECT_EQ(FindObjectsOfType<enemyai>().size(), 2u);
    EXPECT_TRUE(Camera::active() == object("cat_fps_camera").GetComponent<Camera>());
    EXPECT_TRUE(component<NavMeshAgent>("varo").isOnNavMesh());
}

TEST_F(antagonists_ShippedScene, VaroWalksHerPatrolThroughTheHouse) {
    load(shippedScene());
    auto& varo = component<AICharacter>("varo");
    object("cat").transform().setPosition(Vector3(25, 0, -10));  // out of her way
    // Seeded with the starting index and extended on each change, so four entries mean that she
    // has left three points. The loop gives up after 30 seconds at 60 frames a second.
    std::vector<int> visited{varo.currentPatrolIndex};
    for (int i = 0; i < 60 * 30 && visited.size() < 4; ++i) {
        frames(1);
        if (varo.currentPatrolIndex != visited.back()) visited.push_back(varo.currentPatrolIndex);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(problems(), std::vector<std::string>{});
}

TEST_F(antagonists_ShippedScene, VarosSwatReachesTheCatAndEndsTheGameFourSecondsLater) {
    load(shippedScene());
    frames(2);
    seconds(1.5);  // past her first cooldown
    // The cat right in front of her, where she is looking.
    const Transform& v = object("varo").transform();
    object("cat").transform().setPosition(v.position() + v.forward() * 1.2f);
    // Puts her in pursuit, without which she ignores a cat however near. With the cat 1.2 units
    // away she can swat at once.
    component<AICharacter>("varo").animatorsettrue1();
    ASSERT_TRUE(runUntil([] { return object("gm_damage_panel").activeSelf(); }, 3));
    EXPECT_FALSE(object("hud_controls").activeSelf());
    EXPECT_FALSE(object("gm_pause_button").activeSelf());
    EXPECT_FALSE(object("cat_paw").activeSelf());
    EXPECT_TRUE(object("cat_full").activeSelf());
    EXPECT_FALSE(object("cat_fps_camera").activeSelf());
    // The camera starts as a child of the full cat, so a null parent shows that it was detached on
    // defeat.
    EXPECT_EQ(object("cat_third_person_camera").transform().parent(), nullptr);
    EXPECT_TRUE(Camera::active() == object("cat_third_person_camera").GetComponent<Camera>())
        << "the defeat is seen through the third-person camera";
    EXPECT_EQ(infoLinesEqual("Level_Fail"), 1);
    // 3.9 and then 0.2 more seconds bracket the four-second delay: the panel is still closed at
    // 3.9 and open by 4.1.
    seconds(3.9);
    EXPECT_FALSE(object("gm_fail_panel").activeSelf());
    seconds(0.2);
    EXPECT_TRUE(object("gm_fail_panel").activeSelf());
    EXPECT_EQ(infoLinesEqual("Level_Fail1"), 1);
}

TEST_F(antagonists_ShippedScene, TheCooksAttackShakesTheCameraIntoTheLevelFailPanel) {
    load(shippedScene());
    frames(2);
    seconds(1);
    const Transform& cook = object("person_cook").transform();
    object("cat").transform().setPosition(cook.position() + Vector3(0, 0, 1));
    // Set directly, so the test doesn't depend on how the cook comes to notice the cat.
    component<enemyai>("person_cook").isChasing = true;
    ASSERT_TRUE(runUntil([] { return infoLinesEqual("Enemy Attacks Player!") > 0; }, 1));
    // Brackets a delay of two seconds after the attack: closed at 1.9, open by 2.1.
    seconds(1.9);
    EXPECT_FALSE(object("gm_level_fail_panel").activeSelf());
    seconds(0.2);
    EXPECT_TRUE(object("gm_level_fail_panel").activeSelf());
}

TEST_F(antagonists_ShippedScene, ThePauseControlsAndTheirKeysAreWired) {
    load(shippedScene());
    frames(2);
    EXPECT_EQ(pressShortcutKey("Escape"), 1);
    EXPECT_TRUE(object("gm_pause_panel").activeSelf());
    // Pausing slows game time to a tenth rather than stopping it.
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    EXPECT_TRUE(object("ads_loading").activeSelf()) << "an interstitial was asked for";
    EXPECT_EQ(pressShortcutKey("Return"), 1);
    EXPECT_FALSE(object("gm_pause_panel").activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    // One click for each of the two key presses.
    EXPECT_EQ(component<AudioSource>("music_click").playCount(), 2);
    EXPECT_EQ(problems(), std::vector<std::string>{});
}

TEST_F(antagonists_ShippedScene, TheCarIsWreckedByTenThrownThings) {
    load(shippedScene());
    frames(2);
    const Vector3 car = object("car").transform().position();
    for (int hit = 0; hit < 10; ++hit) {
        GameObject& thrown = CreateGameObject("Thrown");
        thrown.tag = "PickObjects";
        // The thing starts 3 units to the side at 10 units a second, so it covers the distance to
        // the car's centre in 0.3 seconds, within the 0.4 allowed. Gravity is off to keep it at
        // height 0.7.
        thrown.transform().setPosition(car + Vector3(-3, 0.7f, 0));
        auto& body = thrown.AddComponent<Rigidbody>();
        body.useGravity = false;
        thrown.AddComponent<SphereCollider>().radius = 0.15f;
        body.setVelocity(Vector3(10, 0, 0));
        seconds(0.4);
        // Removed, with a frame for the removal to take effect, so that a spent thing can't block
        // the next throw or hit the car again.
        Destroy(thrown);
        frames(1);
    }
    EXPECT_EQ(component<carhealth>("car").health, 0);
    EXPECT_NEAR(component<Image>("car_health_fill").fillAmount(), 0, 1e-6f);
    EXPECT_TRUE(object("car_smoke").activeSelf());
    EXPECT_EQ(Mewo_questmanager::Instance->start[1], 1);
    // The smoke and the health bar outlast the wreck and are gone about five seconds later.
    seconds(5.1);
    EXPECT_FALSE(object("car_smoke").activeSelf());
    EXPECT_FALSE(object("car_health_bar").activeSelf());
}

}  // namespace
}  // namespace mewo::testing
