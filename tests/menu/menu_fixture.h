#pragma once
// Shared by the menu tests: a fresh engine, store and device per test, the fixture menu scene
// (fixtures/menu.json, changed per test through its ids) written as scene 1 of a scratch assets
// folder with a bare scene 2, frames at 1/60 s as the headless app steps them, and a look at what
// the store has flushed to its database file.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "flow/Mewo_Manu_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/core/scene_loader.h"
#include "platform/device/device.h"
#include "platform/render/components.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "rewards/dailyreward.h"
#include "support/scratch.h"

namespace mewo::testing {

using namespace mewo::platform;
namespace fs = std::filesystem;

struct MenuTest : ::testing::Test, Scratch {
    void SetUp() override {
        openScratch("menu", "data");
        ASSERT_FALSE(HasFatalFailure());
        Device::setLocale("en-US");
        setClock("2026-12-23 10:00:00");
        Engine::get().setAssetsDir(dir / "assets");
        writeScene(2, R"({"name": "House", "objects": [{"name": "Ground"}]})");
        loadSounds(fs::path(MEWO_SOURCE_DIR) / "assets" / "sounds.json");
        for (int i = 0; i < 4; ++i) {
            addMaterial("FixtureFur" + std::to_string(i));
            addController("FixtureCat" + std::to_string(i));
        }
        for (int i = 0; i < 3; ++i) addMaterial("FixtureLook" + std::to_string(i));
        scene = readJsonFile(fs::path(MEWO_SOURCE_DIR) / "tests" / "menu" / "fixtures" / "menu.json");
    }

    void TearDown() override { closeScratch(); }

    // ---- set-up ----------------------------------------------------------------------------
    static void addMaterial(const std::string& name) {
        auto m = std::make_shared<Material>();
        m->name = name;
        Assets::add<Material>(name, m);
    }
    static void addController(const std::string& name) {
        loadControllersFromText(
            fmt::format(
                R"({{"{}": {{"defaultState": "Idle", "states": {{"Idle": {{"length": 1, "loop": true}}}}}}}})",
                name),
            "menu fixture controllers");
    }
    static void setClock(const char* when) { Device::setClock(*Device::parseClock(when)); }

    Json& managerData() { return component("manager", "Mewo_Manu_Manager"); }

    // Writes the fixture as scene 1, loads it and runs the frame of Start and the menu's first
    // frame after it.
    void start() {
        writeScene(1, scene.dump(2));
        Engine::get().setAssetsDir(dir / "assets");
        Engine::get().loadSceneNow(1);
        frames(2);
    }

    // ---- looking -----------------------------------------------------------------------------
    static Mewo_Manu_Manager& menu() { return *Mewo_Manu_Manager::Instance; }
    static dailyreward& daily() { return *obj("daily").GetComponent<dailyreward>(); }
    // The music holder's music (the first holder's: a reloaded menu brings a second that removes itself).
    static AudioSource& music() { return *Mewo_Music_Manager::instance->BgMusic_; }
    static Slider& slider() { return *obj("slider").GetComponent<Slider>(); }
    static std::string text(const std::string& id) { return obj(id).GetComponent<Text>()->text; }
    // Times the music holder's click sound has been started.
    static int clicks() { return Mewo_Music_Manager::instance->button_->playCount(); }
    static void press(const std::string& id) {
        auto* b = obj(id).GetComponent<Button>();
        ASSERT_TRUE(b && b->canBePressed()) << id << " cannot be pressed";
        b->Click();
    }
};

}  // namespace mewo::testing
