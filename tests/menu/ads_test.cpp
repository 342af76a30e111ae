// The menu's advertising, with the real ad manager on the simulated network: the small banners at
// start, the free-coins and free-unlock rewarded ads, and the interstitial control.
#include "ads/AdmobAdsManager.h"
#include "menu_fixture.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

// Presses the menu's ad controls, lets simulated time run, then checks what reached the player:
// clicks, stored coins, unlocked looks and shown texts. Each test begins with startWithAds(),
// which puts the ad manager in place before start() opens the menu, and the tests then reach that
// same manager through its static Instance. Rewards arrive later through a callback, so a test
// must let seconds pass between pressing a control and reading the result.
struct menu_ads : MenuTest {
    // The ad manager as the start-up scene holds it, started up online before the menu loads (as
    // the privacy gate's 4 s give it time to).
    void startWithAds(const std::string& fields = "") {
        // Set before the scene loads, so the manager finds a connection when it starts up.
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        // The text in fields is pasted straight after the component's last property, so it must be
        // empty or begin with a comma, as in the banner test; otherwise the JSON does not parse.
        Engine::get().loadSceneFromText(
            R"({"name": "Startup", "objects": [
                 {"id": "ads", "name": "AdsManager",
                  "components": [{"type": "AdmobAdsManager", "isTest": true, "Loading": "#adloading",
                                  "image": "#adfill/Image")" +
                fields + R"(}],
                  "children": [{"id": "adloading", "name": "Loading", "active": false,
                                "children": [{"id": "adfill", "name": "Fill", "components": [{"type": "Image"}]}]}]}]})",
            "startup.json", 0);
        seconds(3);
        start();
    }
    static AdmobAdsManager& ads() { return *AdmobAdsManager::Instance; }
    static void offline() { Device::setReachabilityOverride(Reachability::NotReachable); }
};

TEST_F(menu_ads, TheSmallBannersGoToTheTopCornersAtStart) {
    startWithAds(R"(, "Enable_SmallBanner": true)");
    // Asserted rather than expected, because the lines below dereference both banners.
    ASSERT_TRUE(ads().SmallBanner && ads().SmallBanner2);
    EXPECT_TRUE(ads().SmallBanner2->visible());
    EXPECT_EQ(ads().SmallBanner2->position(), AdPosition::TopLeft);
    EXPECT_TRUE(ads().SmallBanner->visible());
    EXPECT_EQ(ads().SmallBanner->position(), AdPosition::TopRight);
    EXPECT_EQ(errors("Mewo_Manu_Manager"), 0);
}

TEST_F(menu_ads, TheFreeCoinsAdPaysFiftyWhenWatchedToTheEnd) {
    startWithAds();
    Store::SetInt("Coins", 20);
    const int clicksBefore = clicks();
    menu().rewarded_Func_coin();
    EXPECT_EQ(clicks() - clicksBefore, 1);
    // The press only registers which method is to pay; the 50 coins come during the seconds that
    // follow, taking 20 to 70.
    EXPECT_EQ(AdmobAdsManager::lastRewardCallback().methodName(), "Reward_coin");
    seconds(15);
    EXPECT_EQ(Store::GetInt("Coins"), 70);
    EXPECT_EQ(flushed("Coins"), "70");
    EXPECT_EQ(text("menucoins"), "70");
    EXPECT_EQ(text("catcoins"), "70");
}

TEST_F(menu_ads, AnAdClosedEarlyOrNoInternetPaysNothing) {
    startWithAds();
    AdNetwork::get().applyProfile("viewer=close");
    menu().rewarded_Func_coin();
    seconds(15);
    EXPECT_EQ(Store::GetInt("Coins"), 0);

    offline();
    const int clicksBefore = clicks();
    menu().rewarded_Func_coin();
    menu().Buttons_Press("Start");
    menu().Right_Arrow();
    menu().rewarded_Func_Cat();
    // The four are the coin ad, Start, the right arrow and the cat ad.
    EXPECT_EQ(clicks() - clicksBefore, 4);  // the buttons click all the same
    seconds(15);
    EXPECT_EQ(Store::GetInt("Coins"), 0);
    EXPECT_FALSE(menu().IsCatUnlocked(1));
}

TEST_F(menu_ads, TheFreeUnlockAdsUnlockTheLookOnDisplay) {
    startWithAds();
    menu().Buttons_Press("Start");
    // Two steps right put look 2 on display; look 1, passed on the way, must stay locked.
    menu().Right_Arrow();
    menu().Right_Arrow();
    menu().rewarded_Func_Cat();
    seconds(15);
    EXPECT_TRUE(menu().IsCatUnlocked(2));
    EXPECT_EQ(flushed("Cat_Unlocked_2"), "1");
    EXPECT_EQ(text("catprice"), "Unlocked");
    EXPECT_FALSE(menu().IsCatUnlocked(1));
    EXPECT_EQ(Store::GetInt("Coins"), 0);

    menu().Buttons_Press("Next_To_Mode");
    menu().Buttons_Press("Next_To_Varo");
    menu().Left_Arrow();
    menu().rewarded_Func_Varo();
    seconds(15);
    EXPECT_TRUE(menu().IsVaroUnlocked(2));
    EXPECT_EQ(flushed("Varo_Unlocked_2"), "1");
    EXPECT_EQ(text("varoprice"), "Unlocked");
}

TEST_F(menu_ads, TheInterstitialControlShowsAnInterstitial) {
    startWithAds();
    // Checked first, so that the flag found set at the end can only come from this press.
    ASSERT_FALSE(ads().InstertialAdShowed);
    menu().showinterads();
    seconds(15);
    EXPECT_TRUE(ads().InstertialAdShowed);
    EXPECT_EQ(errors("Mewo_Manu_Manager"), 0);
}

}  // namespace
}  // namespace mewo::testing
