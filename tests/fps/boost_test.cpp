// The cat's speed boost: walkSpeed 6 for five seconds of game time, then 3; an interstitial is asked
// for on every use after the first.
#include <gtest/gtest.h>

#include "ads/AdmobAdsManager.h"
#include "cat/Mewo_FirstPersonController.h"
#include "fps_fixture.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace mewo::testing {

// Counts how often its object is shown: the ad manager's loading overlay, once per interstitial
// request that reaches it.
struct BoostShowCounter : Behaviour {
    int shown = 0;
    // The overlay is authored inactive, so loading the scene adds nothing and the count rises when
    // the overlay goes from inactive to active. A request made while it is still up would not show
    // here, so tests must leave time between presses.
    void OnEnable() override { ++shown; }
};
MEWO_REGISTER(BoostShowCounter)

namespace {

class fps_boost : public FpsTest {
  protected:
    // The base set-up resets the engine and clears the log first. The reachability override
    // follows Device::reset, and the zero fill rate must be accepted or the test stops here.
    void SetUp() override {
        FpsTest::SetUp();
        Device::reset();
        Store::close();
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        // No interstitial ever fills: each request shows the loading overlay and the app stays in front.
        ASSERT_EQ(AdNetwork::get().applyProfile("fill=0"), std::nullopt);
    }
    void TearDown() override {
        FpsTest::TearDown();
        Device::reset();
    }

    // The cat stands at x = 16, beyond the ceiling lane, which ends at 13. The floor reaches z =
    // 20, so from z = -10 it has 30 units to walk with nothing in the way.
    static void loadWithAds(bool withManager = true) {
        std::string objects = cat(16, 0, -10, "Mewo_FirstPersonController") + R"(,
          {"id": "boost", "name": "BoostButton", "components": [{"type": "Button", "onClick": [
            {"target": "#cat", "component": "Mewo_FirstPersonController", "method": "speedincrease"}]}]})";
        // Passing false leaves out both the manager and its overlay, so interstitialRequests()
        // must not be called in such a scene: object() throws for an id it cannot find.
        if (withManager)
            objects += R"(,
          {"id": "ads", "name": "AdManager", "components": [{"type": "AdmobAdsManager", "isTest": true, "Loading": "#adloading"}],
           "children": [{"id": "adloading", "name": "AdLoading", "active": false,
                         "components": [{"type": "BoostShowCounter"}]}]})";
        Engine::get().loadSceneFromText(room(objects), "fps_boost.json");
    }
    static Mewo_FirstPersonController& boosted() {
        return *object("cat").GetComponent<Mewo_FirstPersonController>();
    }
    // Clicking the button, rather than calling the method, also covers the onClick wiring written
    // in the scene text.
    static void press() { object("boost").GetComponent<Button>()->Click(); }
    // Error lines about the boost (the ad manager writes its own progress as errors too).
    static int boostErrors() {
        int n = 0;
        for (auto& l : Log::lines())
            n += l.level == LogLevel::Error && l.text.find("Mewo_FirstPersonController") != std::string::npos;
        return n;
    }
    static int interstitialRequests() { return object("adloading").GetComponent<BoostShowCounter>()->shown; }
};

TEST_F(fps_boost, TheControllersFieldsAreAuthorableOnTheCatsSubclass) {
    const std::string objects = cat(0, 0, 0, "Mewo_FirstPersonController",
                                    R"(, "walkSpeed": 4.5, "stepOffset": 0.2, "firsttime": true)");
    Engine::get().loadSceneFromText(room(objects), "fps_boost.json");
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 4.5f);
    EXPECT_FLOAT_EQ(boosted().stepOffset, 0.2f);
    EXPECT_TRUE(boosted().firsttime);
    EXPECT_TRUE(boosted().cameraTransform);
    // At 4.5 for one second the cat ends at z = 4.5, short of the wall face at 4.9 in this lane.
    frames(1);
    hold(Action::MoveForward, 1);
    seconds(1);
    EXPECT_NEAR(feet().z, 4.5, 0.08) << "it walks as the platform controller does";
}

TEST_F(fps_boost, SixForFiveSecondsThenThreeAndAnInterstitialFromTheSecondUseOn) {
    loadWithAds();
    frames(2);
    EXPECT_FALSE(boosted().firsttime);
    // A speed that is neither 6 nor 3 lets the later check tell a fixed 3 from a restored earlier
    // value.
    boosted().walkSpeed = 4;

    press();
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 6);
    EXPECT_TRUE(boosted().firsttime);
    hold(Action::MoveForward, 1);
    seconds(1);
    EXPECT_NEAR(feet().z, -10 + 6, 0.12) << "the boost moves the cat at 6";
    // Together with the second already walked this is 4.9 s after the press, just inside the
    // boost. The next 0.2 s takes it to 5.1, just past the end.
    seconds(3.9);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 6);
    seconds(0.2);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 3) << "3 afterwards, not the 4 it replaced";
    EXPECT_EQ(interstitialRequests(), 0) << "no advertisement the first time";

    // The unfilled request's overlay stays up for 10 s, so leave room between the uses.
    press();
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 6);
    EXPECT_EQ(interstitialRequests(), 1);
    // Eleven seconds outlast both the five of the boost and the ten of the overlay, so the next
    // request can activate the overlay again and be counted.
    seconds(11);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 3);
    press();
    EXPECT_EQ(interstitialRequests(), 2);
    EXPECT_EQ(boostErrors(), 0) << errorLines();
}

TEST_F(fps_boost, OverlappingUsesEndFiveSecondsAfterTheFirst) {
    loadWithAds();
    frames(1);
    press();
    seconds(3);
    press();
    // Now 5.1 s after the first press but 2.1 s after the second. Had the second press restarted
    // the five seconds, the speed would still be 6.
    seconds(2.1);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 3) << "the first schedule still ends it";
    // This passes 8 s, where the second press's own five seconds run out. That late ending must
    // leave the speed at 3 as well.
    seconds(3);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 3);
}

TEST_F(fps_boost, TheBoostRunsOnGameTime) {
    loadWithAds();
    frames(1);
    press();
    // The scale changes after the press, so the wait has to follow game time as it runs. The 10 s
    // below give 1 s of it, and 41 more make 5.1.
    Time::setTimeScale(0.1f);
    seconds(10);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 6) << "1 s of game time so far";
    seconds(41);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 3);
}

TEST_F(fps_boost, WithoutAnAdManagerTheSecondUseStopsWithAnError) {
    loadWithAds(false);
    frames(1);
    press();
    EXPECT_EQ(errors(), 0) << errorLines();
    // The first boost has to be over before the second press, or the 6 checked next could be left
    // from the first.
    seconds(5.1);
    press();
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 6) << "the boost itself still happens";
    EXPECT_EQ(errors(), 1) << "the missing manager is reported";
    EXPECT_EQ(boostErrors(), 1) << errorLines();
    seconds(5.1);
    EXPECT_FLOAT_EQ(boosted().walkSpeed, 3);
}

}  // namespace
}  // namespace mewo::testing
