#pragma once
// Shared by the ad manager tests: a fixture scene holding the manager with its loading overlay and
// fill bar, features that take rewards, and helpers that run game code inside a frame.
#include <string>

#include "ads/AdmobAdsManager.h"
#include "ads_test_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {

// Records each time its object is shown or hidden.
struct ShowProbe : Behaviour {
    void OnEnable() override { trace().push_back("shown:" + gameObject().name); }
    void OnDisable() override { trace().push_back("hidden:" + gameObject().name); }
};

class AdsManagerTest : public AdsTest {
  protected:
    // The manager object as the start-up scene holds it; `fields` are more of its authored fields
    // (",\"Debug_On\": true"), `objects` more objects of the scene.
    static std::string scene(const std::string& fields, const std::string& objects = "") {
        return R"({"name": "AdsFixture", "objects": [
          {"id": "ads", "name": "AdsManager",
           "components": [{"type": "AdmobAdsManager", "isTest": true, "Loading": "#loading", "image": "#fill/Image")" +
               fields + R"(}],
           "children": [
             {"id": "loading", "name": "Loading", "active": false, "components": [{"type": "ShowProbe"}],
              "children": [{"id": "fill", "name": "Fill", "components": [{"type": "Image"}]}]}]},
          {"id": "featureA", "name": "FeatureA", "components": [{"type": "RewardProbe"}, {"type": "PauseProbe"}]},
          {"id": "featureB", "name": "FeatureB", "components": [{"type": "RewardProbe"}]})" +
               objects + "]}";
    }
    // Builds the scene as build index `index` (the manager is created with it).
    AdmobAdsManager& create(const std::string& fields = "", int index = 2, const std::string& objects = "") {
        Engine::get().loadSceneFromText(scene(fields, objects), "ads_fixture.json", index);
        EXPECT_TRUE(AdmobAdsManager::Instance);
        manager_ = AdmobAdsManager::Instance.get();
        return *manager_;
    }
    // Created and started up online: the SDK initialised twice and every enabled format loaded.
    AdmobAdsManager& startUp(const std::string& fields = "", int index = 2, const std::string& objects = "") {
        create(fields, index, objects);
        run(2);
        EXPECT_TRUE(manager_->SDK_Intialized);
        return *manager_;
    }
    AdmobAdsManager& manager() { return *manager_; }
    GameObject& loading() { return *manager_->Loading; }
    bool overlayShown() { return manager_->Loading->activeSelf(); }
    float fill() { return manager_->image->fillAmount(); }
    RewardProbe& feature(const char* id) { return *Engine::get().findById(id)->GetComponent<RewardProbe>(); }
    RewardUserDelegate giveTo(const char* id) { return RewardUserDelegate(feature(id), "Give"); }

    // Runs `fn` as game code in step 1 of the next frame, and that frame.
    void inFrame(std::function<void()> fn) {
        Engine::get().post(std::move(fn));
        step();
    }
    // Sends the app to the background and back, as the user does, and runs the frame after.
    void backAndFront() {
        Engine::get().service<AppLifecycle>().sendToBackground();
        Engine::get().service<AppLifecycle>().bringToForeground();
        step();
    }
    // Until the open full-screen content has closed and the frame after it has run.
    void untilClosed(double maxSeconds = 30) {
        ASSERT_TRUE(runUntil([] { return !inBackground(); }, maxSeconds)) << "still open";
        step();
    }
    static bool adOpen(AdFormat format) {
        auto info = AdNetwork::get().openContent();
        return info && !info->consentForm && info->format == format;
    }

    AdmobAdsManager* manager_ = nullptr;
};

}  // namespace mewo::testing
