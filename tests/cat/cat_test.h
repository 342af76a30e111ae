#pragma once
// Shared by the cat's tests: a fresh engine per test with the game's assets and templates, an
// online device, frames at 1/60 s as the headless app steps them (only real time while full-screen
// content is open), and the fixture room: the cat with its camera, hold point, controls and gun
// models, a gun manager, a quest manager, an ad manager, and things to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ads/AdmobAdsManager.h"
#include "cat/Mewo_CameraRaycastThrow.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/anim/random.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/device/device.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "quests/Mewo_questmanager.h"
#include "support/play.h"

namespace mewo::testing {

using namespace mewo::platform;
namespace fs = std::filesystem;

struct CatTest : ::testing::Test, Play {
    static fs::path assets() { return fs::path(MEWO_SOURCE_DIR) / "assets"; }

    void SetUp() override {
        Log::setEcho(false);
        // The game's layer names: gun mode aims at its layer by name.
        Layers::load(assets() / "layers.json");
        Device::reset();
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        Device::setRealtimeSource([] { return Time::realtime(); });
        Store::close();
        restart();
    }
    // A fresh engine with the game's assets and templates and an empty log (also between the cases
    // of a table).
    static void restart() {
        Engine::reset();
        Log::clear();
        Assets::loadAll(assets());
        Engine::get().loadTemplateDirectory(assets() / "templates");
        Random::seed(7);
    }
    void TearDown() override {
        Engine::reset();
        Device::reset();
        Store::close();
    }

    static void load(const std::string& json) {
        Engine::get().loadSceneFromText(json, "cat_fixture.json", 2);
    }
    // Requested but never filled: an ad request shows the loading overlay and the app stays in front.
    static void noInterstitials() {
        auto error = AdNetwork::get().applyProfile("fill.interstitial=0");
        ASSERT_FALSE(error) << *error;
    }

    static int count(const std::string& name) {
        int n = 0;
        Engine::get().visit(
            [&](GameObject& o) {
                if (o.name == name && !o.pendingDestroy()) ++n;
                return false;
            },
            true);
        return n;
    }
    static GameObject* firstNamed(const std::string& name) {
        GameObject* found = nullptr;
        Engine::get().visit(
            [&](GameObject& o) {
                if (o.name != name || o.pendingDestroy()) return false;
                found = &o;
                return true;
            },
            true);
        return found;
    }
    static int lines(LogLevel level, const std::string& exact) {
        int n = 0;
        for (const LogLine& l : Log::lines())
            if (l.level == level && l.text == exact) ++n;
        return n;
    }
    // Error lines of failed calls ("<Type>.<operation>: <message>"); the ad manager's start-up
    // milestones are error lines too, and are not counted.
    static bool failure(const LogLine& l) {
        return l.level == LogLevel::Error && l.text.find(": ") != std::string::npos;
    }
    static int errors() {
        int n = 0;
        for (const LogLine& l : Log::lines())
            if (failure(l)) ++n;
        return n;
    }
    static std::string errorText() {
        std::string out;
        for (const LogLine& l : Log::lines())
            if (failure(l)) out += l.text + "\n";
        return out;
    }
    static bool overlayShown() { return AdmobAdsManager::Instance->Loading->activeSelf(); }
    static std::vector<int> quests() { return Mewo_questmanager::Instance->start; }

    // A quest manager with nine quests (objects "quests", texts "q0".."q8"), and the ad manager with
    // its loading overlay.
    static std::string managers() {
        std::string texts, textObjects;
        for (int i = 0; i < 9; ++i) {
            texts += (i ? ", " : "") + std::string("\"#q") + std::to_string(i) + "/Text\"";
            textObjects += std::string(", {\"id\": \"q") + std::to_string(i) + "\", \"name\": \"Quest" +
                           std::to_string(i) + "\", \"components\": [{\"type\": \"Text\", \"text\": \"0\"}]}";
        }
        return R"({"id": "quests", "name": "QuestManager", "components": [{"type": "Mewo_questmanager",
                   "coinattraction": "#coinfx", "texts": [)" +
               texts +
               R"(], "total": [50, 50, 50, 50, 50, 50, 50, 50, 50], "start": [0, 0, 0, 0, 0, 0, 0, 0, 0],
                   "alreadygiven": [false, false, false, false, false, false, false, false, false],
                   "hunger": 100, "image": "#hungerbar/Image", "foodpanel": "#foodpanel"}]},
                 {"id": "coinfx", "name": "CoinAttraction", "active": false},
                 {"id": "hungerbar", "name": "HungerBar", "components": [{"type": "Image"}]},
                 {"id": "foodpanel", "name": "FoodPanel", "active": false},
                 {"id": "ads", "name": "AdsManager",
                  "components": [{"type": "AdmobAdsManager", "isTest": true, "Loading": "#loading"}],
                  "children": [{"id": "loading", "name": "Loading", "active": false}]})" +
               textObjects;
    }
};

}  // namespace mewo::testing
