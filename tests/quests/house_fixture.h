#pragma once
// Shared by the quest, prop and in-play reward tests: a fresh engine, store and device per test, the
// fixture house (fixtures/house.json, changed per test through its ids, plus any objects a test
// adds) written as scene 2 of a scratch assets folder with bare scenes 1 and 2 to leave for, frames
// at 1/60 s as the headless app steps them (only real time while full-screen content is open), and
// a look at what the store has flushed to its database file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ads/AdmobAdsManager.h"
#include "flow/Mewo_Game_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/scene_loader.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "quests/Mewo_QuestUiManager.h"
#include "quests/Mewo_questmanager.h"
#include "rewards/Mewo_CoinsManager.h"
#include "support/scratch.h"

namespace mewo::testing {

using namespace mewo::platform;
namespace fs = std::filesystem;

inline Json readFixture(const std::string& relative) {
    return readJsonFile(fs::path(MEWO_SOURCE_DIR) / "tests" / relative);
}

struct HouseTest : ::testing::Test, Scratch {
    void SetUp() override {
        openScratch("house", "data");
        ASSERT_FALSE(HasFatalFailure());
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        Engine::get().setAssetsDir(dir / "assets");
        writeScene(1, R"({"name": "Menu", "objects": [{"name": "MenuMarker"}]})");
        loadSounds(fs::path(MEWO_SOURCE_DIR) / "assets" / "sounds.json");
        scene = readFixture("quests/fixtures/house.json");
    }

    void TearDown() override { closeScratch(); }

    // ---- set-up ----------------------------------------------------------------------------
    Json& quests() { return component("quests", "Mewo_questmanager"); }
    // A house without a quest manager (the food panel's buttons go with it).
    void removeQuestManager() {
        removeComponent("quests", "Mewo_questmanager");
        component("feed", "Button")["onClick"] = Json::array();
        component("giveup", "Button")["onClick"] = Json::array();
    }
    // Adds objects (a JSON list, or one object) at the end of the scene.
    void add(const Json& objects) {
        if (objects.is_array())
            for (const Json& o : objects) scene["objects"].push_back(o);
        else
            scene["objects"].push_back(objects);
    }
    void add(const char* text) { add(Json::parse(text, nullptr, true, true)); }
    // The completion moment without its presentation: the quest-complete panel slows the world a
    // thousandfold, which tests of game-time schedules do not want.
    void unbindCompletion() { removeComponent("coinfx", "ShownEvents"); }

    // Writes the house as scene 2, loads it and runs the frame of Start and one more.
    void start() {
        writeScene(2, scene.dump(2));
        Engine::get().loadSceneNow(2);
        frames(2);
    }
    // Enough real time for the ad manager's start-up: both initialisations and the first loads.
    void waitForAds() { seconds(2); }

    // ---- running ---------------------------------------------------------------------------
    // A step of `us` microseconds of real time: a frame of that length, or only the time while
    // full-screen content is open. Play's step() is the app's fixed one.
    using Play::step;
    static void step(std::int64_t us) {
        if (inBackground())
            Engine::get().idle(us);
        else
            Engine::get().frame(us);
    }

    // ---- looking -----------------------------------------------------------------------------
    static std::string text(const std::string& id) { return comp<Text>(id).text; }
    static Mewo_questmanager& manager() { return *Mewo_questmanager::Instance; }
    static void press(const std::string& id) {
        auto* b = obj(id).GetComponent<Button>();
        ASSERT_TRUE(b && b->canBePressed()) << id << " cannot be pressed";
        b->Click();
    }
    // Puts an object somewhere; the next fixed step sees it there.
    static void moveTo(const std::string& id, const Vector3& where) {
        obj(id).transform().setPosition(where);
    }
    static void away(const std::string& id) { moveTo(id, Vector3(0, 1, -30)); }
    // Times the music holder's click sound has been started.
    static int clicks() { return Mewo_Music_Manager::instance->button_->playCount(); }

    static int exactInfos(const std::string& text) {
        int n = 0;
        for (const LogLine& l : Log::lines())
            if (l.level == LogLevel::Info && l.text == text) ++n;
        return n;
    }
};

}  // namespace mewo::testing
