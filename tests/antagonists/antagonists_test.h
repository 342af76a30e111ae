/*
 * Gives each test cleared engine, device, store and log state, and supplies scene text and log
 * counters for its assertions. The two text builders return bare JSON objects separated by commas,
 * which a test joins with its own objects inside an "objects" array and hands to load. The pieces
 * point at each other by "#id", so a scene that uses them has to keep those ids for the objects
 * meant here. The helpers are static, which lets free functions in the tests call them without a
 * fixture instance.
 */
#pragma once
// Shared by the antagonists tests: a fresh engine per test, the shared stepping and lookups, and the quest
// manager and gameplay manager objects that hits report to.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/render/components.h"
#include "platform/store/store.h"
#include "support/play.h"

namespace mewo::testing {

using namespace mewo::platform;

struct AntagonistsTest : ::testing::Test, Play {
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        Device::reset();
        Store::DeleteAll();
        // The "@TestLook" entries in gameManagerObjects name this material, so it is registered
        // before a test loads its scene.
        for (const char* m : {"TestLook"}) {
            auto material = std::make_shared<Material>();
            material->name = m;
            Assets::add<Material>(m, material);
        }
    }
    void TearDown() override {
        Engine::reset();
        Device::reset();
    }

    static void load(const std::string& json) {
        Engine::get().loadSceneFromText(json, "antagonists_fixture.json", 2);
    }
    // Matches any part of a line at the given level, which suits errors with a variable tail;
    // infoLinesEqual wants the whole text, so a longer line that merely contains it is not
    // counted.
    static int linesWith(LogLevel level, const std::string& text) {
        int n = 0;
        for (auto& l : Log::lines())
            if (l.level == level && l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    static int infoLinesEqual(const std::string& text) {
        int n = 0;
        for (auto& l : Log::lines())
            if (l.level == LogLevel::Info && l.text == text) ++n;
        return n;
    }
    static int errors() { return linesWith(LogLevel::Error, ""); }

    // A quest manager with nine quests of target 5 (objects "quests", its texts "q0".."q8").
    static std::string questManagerObjects() {
        std::string texts, textObjects;
        for (int i = 0; i < 9; ++i) {
            // The separator goes before each entry except the first: i = 0 adds "#q0/Text" and i =
            // 1 adds a comma and then "#q1/Text".
            texts += (i ? ", " : "") + std::string("\"#q") + std::to_string(i) + "/Text\"";
            // Here even the first entry starts with a comma, because the list is appended after
            // the food panel object.
            textObjects += std::string(", {\"id\": \"q") + std::to_string(i) + "\", \"name\": \"Quest" +
                           std::to_string(i) + "\", \"components\": [{\"type\": \"Text\", \"text\": \"0\"}]}";
        }
        // The texts, totals, starts and given flags are parallel lists of nine, so a change to the
        // number of quests has to touch each of them and the loop above.
        return R"({"id": "quests", "name": "QuestManager", "components": [{"type": "Mewo_questmanager",
                   "coinattraction": "#coins", "texts": [)" +
               texts + R"(], "total": [5, 5, 5, 5, 5, 5, 5, 5, 5], "start": [0, 0, 0, 0, 0, 0, 0, 0, 0],
                   "alreadygiven": [false, false, false, false, false, false, false, false, false],
                   "hunger": 100, "image": "#hungerbar/Image", "foodpanel": "#foodpanel"}]},
                 {"id": "coins", "name": "CoinAttraction", "active": false},
                 {"id": "hungerbar", "name": "HungerBar", "components": [{"type": "Image"}]},
                 {"id": "foodpanel", "name": "FoodPanel", "active": false})" +
               textObjects;
    }

    // A gameplay manager with the objects the defeat view switches ("gm", "damage" with an
    // Onebale_Script, "fail", "paw", "fullcat", "fpscam", "tpcam" under the cat "cat", and the
    // play controls "controls"); `buttons` is its UI_Buttons list.
    static std::string gameManagerObjects(const std::string& buttons = R"(["#controls", "#pausebutton"])") {
        // The text of `buttons` is pasted in unchanged, so it must be a complete JSON array; a
        // null entry in it makes an empty reference. The cat's parts and cameras are only referred
        // to here, and the scene has to define them.
        return R"({"id": "gm", "name": "GameManager", "components": [{"type": "Mewo_Game_Manager",
                   "Damage_Panel": "#damage", "Fail_Panel": "#fail", "Pause_Panel": "#pause", "Cat_Paw": "#paw",
                   "Full_Cat": "#fullcat", "fps_Camera": "#fpscam", "third_person_Camera": "#tpcam",
                   "Cat_Paw_Mesh": "#paw", "Full_Cat_Mesh": "#fullcat", "Loading_Panel": "#loading",
                   "Varo_Mesh": "#varolook", "UI_Buttons": )" +
               buttons + R"(,
                   "Cat_Paw_Materials": ["@TestLook"], "Full_Cat_Materials": ["@TestLook"],
                   "Varo_Materials": ["@TestLook"]}]},
                 {"id": "damage", "name": "DamagePanel", "active": false, "components": [{"type": "Onebale_Script"}]},
                 {"id": "fail", "name": "FailPanel", "active": false},
                 {"id": "pause", "name": "PausePanel", "active": false},
                 {"id": "loading", "name": "LoadingPanel", "active": false},
                 {"id": "varolook", "name": "VaroLook", "components": [{"type": "MeshRenderer"}]},
                 {"id": "controls", "name": "Controls"},
                 {"id": "pausebutton", "name": "PauseButton"})";
    }
};

}  // namespace mewo::testing
