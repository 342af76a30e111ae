// The ad manager's core: registration, unit identifiers, the internet test, the overlay and the
// app-open format.
#include <chrono>

#include "ads_manager_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

// Checks what the ad manager holds and does once it exists: its registration, the ad unit chosen
// for each format, the reachability test and the app-open ad's life from load to close. A test
// makes a manager with create() or startUp(), passing extra JSON fields for the component, then
// advances simulated frames and reads public fields, the overlay and the log. Log counts add up
// over a whole test, so an expected count includes the lines from start-up. Device overrides and
// profile() settings that affect a load have to be in place before the step that starts it.
class ads_manager_core : public AdsManagerTest {};

TEST_F(ads_manager_core, RegistersItselfAndSurvivesSceneLoadsWithItsOverlay) {
    AdmobAdsManager& m = create();
    EXPECT_EQ(AdmobAdsManager::Instance.get(), &m);
    EXPECT_EQ(m.gameObject().owner(), Owner::Persistent);
    // The new scene holds only "Menu", so the instance, its overlay and its image can be there
    // afterwards only if the first manager's objects were carried over.
    Engine::get().loadSceneFromText(R"({"objects": [{"name": "Menu"}]})", "menu.json", 1);
    ASSERT_TRUE(AdmobAdsManager::Instance);
    EXPECT_EQ(AdmobAdsManager::Instance.get(), &m);
    EXPECT_TRUE(m.Loading);
    EXPECT_TRUE(m.image);
    // The flag is still off this early; it comes on once the start-up has loaded the ads.
    EXPECT_FALSE(m.canshow_AppOpenAd);
}

// Builds one manager per row and compares the six identifiers it settled on. The rows separate
// three sources: the sample units, the authored Main fields and the adsettings defaults.
TEST_F(ads_manager_core, TestModeUsesTheSampleUnitsProductionCopiesItsOwnEvenEmpty) {
    struct Case {
        const char* name;
        std::string fields;
        std::vector<std::string>
            expected;  // Banner, MediumBanner, Interstitial, Rewarded, RewardedInterstitial, AppOpen
    };
    // The text starts with a comma because it is appended to fields already written in the
    // component's JSON. The key spellings differ (ID, Id) and have to match the manager's field
    // names exactly.
    const std::string production =
        R"(, "MainBannerId": "ca-app-pub-1/1", "MainMediumBannerId": "ca-app-pub-1/2",
        "MainInterstitialID": "ca-app-pub-1/3", "MainRewardedId": "ca-app-pub-1/4",
        "MainRewardedInterstitialId": "ca-app-pub-1/5", "MainAdOpenId": "ca-app-pub-1/6")";
    // The network's published sample units, as the game's ad table lists them (the medium banner
    // shares the banners' unit).
    const std::vector<std::string> test = {
        "ca-app-pub-3940256099942544/6300978111", "ca-app-pub-3940256099942544/6300978111",
        "ca-app-pub-3940256099942544/1033173712", "ca-app-pub-3940256099942544/5224354917",
        "ca-app-pub-3940256099942544/5354046379", "ca-app-pub-3940256099942544/9257395921"};
    // The first row never mentions isTest, so it also pins test mode as the default, and shows
    // that authored production units are ignored there. The last two rows tell an absent field
    // from an empty one: absent takes the adsettings value, while an authored empty string is kept
    // and does not fall back.
    const Case cases[] = {
        {"test mode", production, test},
        {"production",
         R"(, "isTest": false)" + production,
         {"ca-app-pub-1/1", "ca-app-pub-1/2", "ca-app-pub-1/3", "ca-app-pub-1/4", "ca-app-pub-1/5",
          "ca-app-pub-1/6"}},
        {"production, nothing authored",
         R"(, "isTest": false)",
         {adsettings::mainBannerId, adsettings::mainMediumBannerId, adsettings::mainInterstitialId,
          adsettings::mainRewardedId, adsettings::mainRewardedInterstitialId, adsettings::mainAppOpenId}},
        {"production, authored empty",
         R"(, "isTest": false, "MainBannerId": "", "MainMediumBannerId": "",
          "MainInterstitialID": "", "MainRewardedId": "", "MainRewardedInterstitialId": "", "MainAdOpenId": "")",
         {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        // The framework has already called SetUp() once and calls TearDown() once more after the
        // loop, so both have to stand being repeated. Without them the rows would share one engine
        // and one log.
        SetUp();
        AdmobAdsManager& m = create(c.fields);
        // The order has to match the one noted at Case::expected, since the lists are compared
        // position by position.
        const std::vector<std::string> got = {m.BannerId,   m.MediumBannerId,         m.InterstitialID,
                                              m.RewardedId, m.RewardedInterstitialId, m.AdOpenId};
        EXPECT_EQ(got, c.expected) << c.name;
        TearDown();
    }
}

#if MEWO_ADS_DEFAULT_SETTINGS
TEST_F(ads_manager_core, ProductionIdentifiersAreEmptyByDefault) {
    for (const char* id :
         {adsettings::mainBannerId, adsettings::mainMediumBannerId, adsettings::mainInterstitialId,
          adsettings::mainRewardedId, adsettings::mainRewardedInterstitialId, adsettings::mainAppOpenId})
        EXPECT_STREQ(id, "");
    // This manager is built directly and not from a scene, so no JSON is applied and its fields
    // show the plain member defaults.
    AdmobAdsManager m;
    EXPECT_EQ(m.MainBannerId, "");
    EXPECT_EQ(m.MainAdOpenId, "");
    EXPECT_STRNE(adsettings::smallBanner2Id, "");
    EXPECT_STRNE(adsettings::consentTestDeviceId, "");
}
#endif

// Switches to production without authoring any unit, so the requests use the adsettings
// identifiers. Each error is expected exactly once, which also rules out a repeated request during
// start-up.
TEST_F(ads_manager_core, EmptyProductionUnitsLoadNothing) {
    startUp(R"(, "isTest": false, "Debug_On": true)");
    EXPECT_EQ(count("interstitial ad failed to load an ad with error : Invalid ad unit id."), 1);
    EXPECT_EQ(count("App open ad failed to load an ad with error : Invalid ad unit id."), 1);
    EXPECT_EQ(count("Rewarded ad failed to load an ad with error : Invalid ad unit id."), 1);
}

TEST_F(ads_manager_core, InternetCheckIsTheDevicesReachability) {
    AdmobAdsManager& m = create();
    for (auto [r, online] :
         {std::pair{Reachability::ViaLocalNetwork, true}, std::pair{Reachability::ViaCarrier, true},
          std::pair{Reachability::NotReachable, false}}) {
        // No frame runs between the override and the check, so InternetCheck() has to read the
        // reachability at the call and not return an earlier answer.
        Device::setReachabilityOverride(r);
        EXPECT_EQ(m.InternetCheck(), online);
    }
}

// Follows one loaded ad through both sides of its expiry: refused when too old, then accepted
// after the clock is moved back, then closed and replaced by a new request.
TEST_F(ads_manager_core, AnAppOpenAdIsShownOnlyWithinFourHoursOfItsLoad) {
    AdmobAdsManager& m = startUp();
    EXPECT_EQ(count("Loading app open ad."), 1);
    EXPECT_EQ(count("App open ad loaded with response : " + std::string(adtext::ResponseInfo)), 1);
    ASSERT_TRUE(m._appOpenAd);
    // Loaded at 1.55 s of the fixed clock that started at 12:00:00.
    EXPECT_EQ(m._expireTime, LocalDateTime::make(2026, 3, 14, 16, 0, 1).value());

    // The ad was loaded at about 12:00:01 and expires at 16:00:01. A shift of 4 h 1 min puts the
    // local time near 16:01, a minute too late. Only the clock moves; the overlay's 2 s still have
    // to be run frame by frame.
    Device::shiftClock(std::chrono::hours(4) + std::chrono::minutes(1));
    inFrame([&] { m.ShowAppOpenAd(); });
    EXPECT_EQ(count("App open ad is not ready yet."), 1);
    EXPECT_FALSE(inBackground());
    EXPECT_TRUE(overlayShown());
    run(1.9);
    EXPECT_TRUE(overlayShown()) << "the overlay runs its 2 s anyway";
    // The fill is elapsed time over 2 s: one frame from inFrame() plus 1.9 s gives about 1.92 s,
    // so about 0.96.
    EXPECT_NEAR(fill(), 1.92f / 2, 0.02);
    // This brings the overlay to about 2.12 s, just past its end.
    run(0.2);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(count("Loading app open ad."), 1) << "an expired ad is not reloaded here";
    EXPECT_TRUE(m._appOpenAd) << "it stays held";

    // The net shift is now about +2 h, so the local time is near 14:01 and the ad that was refused
    // above is valid again. That works only because the expired ad was kept.
    Device::shiftClock(-std::chrono::hours(2));
    inFrame([&] { m.ShowAppOpenAd(); });
    EXPECT_EQ(count("Showing app open ad."), 1);
    EXPECT_TRUE(inBackground());
    // Marks the end of the log so far, so that the refused attempt above stays out of the list
    // compared below.
    const std::size_t mark = Log::lines().size();
    untilClosed();
    // ShowAppOpenAd leaves the return-to-front flag alone: the ad's own return finds it still set
    // and looks for an app-open ad again, before the next one has loaded.
    EXPECT_EQ(linesWithAny({"App open ad", "Loading"}, mark),
              (std::vector<std::string>{"App open ad full screen content opened.",
                                        "App open ad recorded an impression.", "App open ad paid 1500 USD.",
                                        "App open ad full screen content closed.", "Loading Off Event",
                                        "Loading app open ad.", "App open ad is not ready yet."}));
    // The return that found no loaded ad has turned the flag off.
    EXPECT_FALSE(m.canshow_AppOpenAd);
    EXPECT_EQ(count("App open ad paid 1500 USD."), 1);
    EXPECT_EQ(count("Loading Off Event"), 1);
    EXPECT_EQ(count("Loading app open ad."), 2) << "closed: the next one is requested";
}

TEST_F(ads_manager_core, WithoutInternetShowAppOpenAdStartsNothing) {
    AdmobAdsManager& m = startUp();
    setOnline(false);
    inFrame([&] { m.ShowAppOpenAd(); });
    run(1);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(count("App open ad is not ready yet."), 0);
    EXPECT_EQ(count("Showing app open ad."), 0);
    // The trace also catches an overlay that appeared and went away again within the second, which
    // overlayShown() at the end would miss.
    EXPECT_TRUE(std::find(trace().begin(), trace().end(), "shown:Loading") == trace().end());
}

TEST_F(ads_manager_core, AppOpenLoadFailuresAreLoggedAndNotRetried) {
    // Has to come before startUp(), because the app-open load takes place in there.
    profile("fill.app_open=0");
    AdmobAdsManager& m = startUp();
    EXPECT_EQ(countLevel(LogLevel::Error, "App open ad failed to load an ad with error : No fill."), 1);
    EXPECT_FALSE(m._appOpenAd);
    // Two minutes leave ample time for a retry, which would raise the count of load requests above
    // 1.
    run(120);
    EXPECT_EQ(count("Loading app open ad."), 1);
}

TEST_F(ads_manager_core, AllowAppopenComesFiveSecondsOfGameTimeAfterTheOverlayGoesOff) {
    // Under the pause menu's time scale that is 50 s of real time.
    AdmobAdsManager& m = startUp();
    Time::setTimeScale(0.1f);
    // Any full-screen ad would do to start the wait; showing it turns the flag off, so the later
    // change to true can be timed.
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    EXPECT_FALSE(m.canshow_AppOpenAd);
    untilClosed();
    EXPECT_EQ(count("Loading Off Event"), 1);
    const double closedAt = realtime();
    // The limit is in real seconds and has to stay above the expected 50 s, or the wait would give
    // up before the flag comes on.
    ASSERT_TRUE(runUntil([&] { return m.canshow_AppOpenAd; }, 60));
    EXPECT_NEAR(realtime() - closedAt, 50, 0.1);
}

}  // namespace
}  // namespace mewo::testing
