#pragma once
// Shared by the menu tests: a fresh engine, store and device per test, the fixture menu scene
// (fixtures/menu.json, changed per test through its ids) written as scene 1 of a scratch assets
// folder with a bare scene 2, frames at 1/60 s as the headless app steps them, and a look at what
// the store has flushed to its database file.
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
#include "platform/core/scene_loader.h"
#include "platform/device/device.h"
#include "platform/render/components.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "rewards/dailyreward.h"
#include "support/play.h"

namespace mewo::testing {

using namespace mewo::platform;
namespace fs = std::filesystem;

// The first object in a scene's data (objects and their children) with that id.
inline Json* findNode(Json& list, const std::string& id) {
    for (Json& o : list) {
        if (o.value("id", "") == id) return &o;
        if (o.contains("children"))
            if (Json* found = findNode(o["children"], id)) return found;
    }
    return nullptr;
}

struct MenuTest : ::testing::Test, Play {
    fs::path dir;
    Json scene;

    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        Device::reset();
        Device::setRealtimeSource([] { return Time::realtime(); });
        Device::setLocale("en-US");
        setClock("2026-12-23 10:00:00");
        std::string pattern = (fs::temp_directory_path() / "mewo-menu-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "assets" / "scenes");
        Store::open(dir / "data");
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

    void TearDown() override {
        Engine::reset();
        Store::close();
        Device::reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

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

    // The fixture's object with that id (fails the test when there is none).
    Json& node(const std::string& id) {
        Json* n = findNode(scene["objects"], id);
        if (!n) throw std::runtime_error("the fixture has no object " + id);
        return *n;
    }
    // The first component of that type on the fixture's object.
    Json& component(const std::string& id, const std::string& type) {
        for (Json& c : node(id)["components"])
            if (c["type"] == type) return c;
        throw std::runtime_error("the fixture's object " + id + " has no " + type);
    }
    Json& managerData() { return component("manager", "Mewo_Manu_Manager"); }
    void removeComponent(const std::string& id, const std::string& type) {
        Json& list = node(id)["components"];
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)["type"] == type) {
                list.erase(it);
                return;
            }
    }

    void writeScene(int index, const std::string& text) {
        std::ofstream(dir / "assets" / "scenes" / ("scene" + std::to_string(index) + ".json")) << text;
    }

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

    static int logCount(LogLevel level, const std::string& text) {
        int n = 0;
        for (const LogLine& l : Log::lines())
            if (l.level == level && l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    static int errors(const std::string& text) { return logCount(LogLevel::Error, text); }
    static int warnings(const std::string& text) { return logCount(LogLevel::Warning, text); }
    static int infos(const std::string& text) { return logCount(LogLevel::Info, text); }

    // What the database file holds for `key` without its write-ahead log, i.e. what has been
    // flushed; nullopt when the key is not in it. Numbers come back in their decimal form.
    std::optional<std::string> flushed(const std::string& key) const {
        const fs::path copy = dir / "flushed.sqlite3";
        fs::remove(copy);
        fs::copy_file(Store::filePath(), copy);
        sqlite3* db = nullptr;
        std::optional<std::string> out;
        if (sqlite3_open(copy.c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &st, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    if (sqlite3_column_type(st, 0) == SQLITE_FLOAT)
                        out = fmt::format("{}", static_cast<float>(sqlite3_column_double(st, 0)));
                    else
                        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        fs::remove(copy);
        fs::remove(dir / "flushed.sqlite3-wal");
        fs::remove(dir / "flushed.sqlite3-shm");
        return out;
    }

  private:
};

}  // namespace mewo::testing
