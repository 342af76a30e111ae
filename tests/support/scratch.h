#pragma once
// A fresh game for one test: the engine, store, device, layers and log reset, a scratch folder
// (scenes written into its assets, the store in it) that goes with the test, and looks at the log
// and at what the store has flushed to its file. Link SQLite::SQLite3 to use flushed().
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/assets.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/scene_loader.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "support/play.h"
#include "support/temp_dir.h"

namespace mewo::testing {

// The first object in a scene's data (objects and their children) with that id.
inline platform::Json* findNode(platform::Json& list, const std::string& id) {
    for (platform::Json& o : list) {
        if (o.value("id", "") == id) return &o;
        if (o.contains("children"))
            if (platform::Json* found = findNode(o["children"], id)) return found;
    }
    return nullptr;
}

struct Scratch : Play {
    std::filesystem::path dir;

    // Everything fresh, the scratch folder made (named after `name`) and the store opened in it
    // (in `storeSub` below it when given). Call from SetUp, then ASSERT_FALSE(HasFatalFailure()).
    void openScratch(const std::string& name, const std::string& storeSub = "") {
        using namespace platform;
        Log::setEcho(false);
        ResetPlatform();
        Device::setRealtimeSource([] { return Time::realtime(); });
        dir = makeTempDir(name);
        std::filesystem::create_directories(dir / "assets" / "scenes");
        Store::open(storeSub.empty() ? dir : dir / storeSub);
    }
    // The same, with the shipped assets loaded as the app loads them (layers, materials, sounds,
    // templates, the scene folder) and the network reachable: for tests that play the shipped scenes.
    void openShipped(const std::string& name) {
        using namespace platform;
        const std::filesystem::path assets = std::filesystem::path(MEWO_SOURCE_DIR) / "assets";
        openScratch(name);
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        Layers::load(assets / "layers.json");
        Assets::loadAll(assets);
        Engine::get().setAssetsDir(assets);
        Engine::get().loadTemplateDirectory(assets / "templates");
    }
    // The shipped game through its start-up gate (the privacy policy accepted on an earlier run)
    // to the menu it opens after its wait.
    void openShippedMenu() {
        using namespace platform;
        Store::SetInt("PrivacyAccepted", 1);
        Engine::get().loadSceneNow(0);
        ASSERT_TRUE(runUntil([] { return Scenes::activeIndex() == 1; }, 10))
            << "the gate never opened the menu";
        frames(2);
    }
    // Then the house, its quest description closed (which leaves the time scale at 1).
    void openShippedHouse() {
        openShippedMenu();
        if (::testing::Test::HasFatalFailure()) return;
        platform::Engine::get().loadSceneNow(2);
        frames(2);
        press("questdescriptionclose");
        ASSERT_EQ(platform::Time::timeScale(), 1);
    }
    // Presses a shown, interactable button as a tap does.
    static void press(const std::string& id) {
        auto* b = obj(id).GetComponent<platform::Button>();
        ASSERT_TRUE(b && b->canBePressed()) << "#" << id << " cannot be pressed";
        b->Click();
    }
    // From TearDown.
    void closeScratch() {
        using namespace platform;
        ResetPlatform();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Scene data a test edits before writing it (with writeScene).
    platform::Json scene;
    // The scene data's object with that id (throws when there is none).
    platform::Json& node(const std::string& id) {
        platform::Json* n = findNode(scene["objects"], id);
        if (!n) throw std::runtime_error("the fixture has no object " + id);
        return *n;
    }
    // The first component of that type on the scene data's object.
    platform::Json& component(const std::string& id, const std::string& type) {
        for (platform::Json& c : node(id)["components"])
            if (c["type"] == type) return c;
        throw std::runtime_error("the fixture's object " + id + " has no " + type);
    }
    void removeComponent(const std::string& id, const std::string& type) {
        platform::Json& list = node(id)["components"];
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)["type"] == type) {
                list.erase(it);
                return;
            }
    }

    // Writes scene `index` of the scratch assets.
    void writeScene(int index, const std::string& text) const {
        std::ofstream(dir / "assets" / "scenes" / ("scene" + std::to_string(index) + ".json")) << text;
    }

    // Log lines of that level containing `text` since the last clear.
    static int logCount(platform::LogLevel level, const std::string& text) {
        int n = 0;
        for (const platform::LogLine& l : platform::Log::lines())
            if (l.level == level && l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    static int errors(const std::string& text) { return logCount(platform::LogLevel::Error, text); }
    static int warnings(const std::string& text) { return logCount(platform::LogLevel::Warning, text); }
    static int infos(const std::string& text) { return logCount(platform::LogLevel::Info, text); }

    // What the database file holds for `key` without its write-ahead log, i.e. what has been
    // flushed; nullopt when the key is not in it. Numbers come back in their decimal form.
    std::optional<std::string> flushed(const std::string& key) const {
        namespace fs = std::filesystem;
        const fs::path copy = dir / "flushed.sqlite3";
        fs::remove(copy);
        fs::copy_file(platform::Store::filePath(), copy);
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
};

}  // namespace mewo::testing
