// Interstitials and rewarded ads: the overlay waits, what is shown, reloads and rewards.
#include "ads_manager_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

class ads_interstitial : public AdsManagerTest {};

TEST_F(ads_interstitial, AReadyOneIsShownAtOnceThenReloadedAndTheAppOpenRoutineRuns) {
    // App-open ads are off, so the routine that runs after the interstitial closes finds nothing
    // to show and writes "not ready yet" instead of opening a second ad.
    AdmobAdsManager& m = startUp(R"(, "Debug_On": true, "Enable_AppOpen": false)");
    const int loadsBefore = count("Loading the interstitial ad.");
    inFrame([&] { m.ShowInterstitial(); });
    EXPECT_TRUE(adOpen(AdFormat::Interstitial)) << "shown in the frame of the request";
    EXPECT_TRUE(m.InstertialAdShowed);
    EXPECT_FALSE(m.canshow_AppOpenAd);
    EXPECT_TRUE(inBackground());
    EXPECT_TRUE(overlayShown());
    // One frame of the wait: 1/60 s out of 5 s is 1/300.
    EXPECT_NEAR(fill(), 1.0f / 300, 1e-4);

    // Taken once the ad is open, so the list below holds only what the show itself writes, in
    // order: the reload starts after the close event and before the overlay goes off.
    const std::size_t mark = Log::lines().size();
    untilClosed();
    EXPECT_EQ(linesWithAny({"Interstitial ad", "interstitial ad", "Loading", "App open"}, mark),
              (std::vector<std::string>{
                  "Interstitial ad full screen content opened.", "Interstitial ad recorded an impression.",
                  "Interstitial ad paid 1500 USD.", "Interstitial ad full screen content closed.",
                  "Loading the interstitial ad.", "Loading Off Event", "App open ad is not ready yet."}));
    EXPECT_EQ(count("Loading the interstitial ad."), loadsBefore + 1);
    // The app-open routine holds the overlay for its 2 s; the first routine to end hides it.
    EXPECT_TRUE(overlayShown());
    run(2.1);
    EXPECT_FALSE(overlayShown());
    run(3);
    // The start-up load and the reload after the show.
    EXPECT_EQ(count("Interstitial ad loaded with response : " + std::string(adtext::ResponseInfo)), 2);
    EXPECT_EQ(count("[ads-sdk] interstitial " + std::string(testunits::Interstitial) + ": on screen"), 1);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(inBackground());
}

TEST_F(ads_interstitial, NotReadyTheOverlayFillsTwiceForFiveSecondsAndNothingIsShownOrRequested) {
    // Set before startUp, so the load made at start-up already fails and no interstitial is ready.
    profile("fill.interstitial=0");
    AdmobAdsManager& m = startUp();
    EXPECT_EQ(count("interstitial ad failed to load an ad with error : No fill."), 1);
    const int loadsBefore = count("Loading the interstitial ad.");
    inFrame([&] { m.ShowInterstitial(); });
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(inBackground());
    run(2.5);
    // Half of the first 5 s wait.
    EXPECT_NEAR(fill(), 0.5f, 0.01);
    run(2.55);  // 5.05 s: the second wait has begun from 0
    EXPECT_TRUE(overlayShown());
    // About 0.05 s into the second wait, the fill is near 0.05 / 5 = 0.01.
    EXPECT_LT(fill(), 0.02f);
    // The runs add up to 9.95 s here, just short of two 5 s waits; the next 0.1 s passes the end.
    run(4.9);
    EXPECT_TRUE(overlayShown());
    run(0.1);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(m.InstertialAdShowed);
    EXPECT_EQ(count("Loading the interstitial ad."), loadsBefore) << "the routine never requests a load";
    EXPECT_EQ(count(": on screen"), 0);
    EXPECT_FALSE(m.canshow_AppOpenAd);
}

TEST_F(ads_interstitial, OneThatFailsToOpenIsReplacedAndTheSecondWaitShowsTheFreshOne) {
    AdmobAdsManager& m = startUp(R"(, "Debug_On": true)");
    // Set after startUp, so a loaded ad exists and only its opening fails.
    profile("show_fail=1");
    inFrame([&] { m.ShowInterstitial(); });
    EXPECT_FALSE(inBackground());
    // Restored before the failure event is handled, so that the replacement can open later.
    profile("show_fail=0");
    step();  // the failed-to-open event
    EXPECT_EQ(
        count("Interstitial ad failed to open full screen content with error : The ad could not be shown."),
        1);
    EXPECT_EQ(count("Loading the interstitial ad."), 2);
    EXPECT_FALSE(m.InstertialAdShowed);
    // The failure event hides the overlay, but the request's routine goes on waiting, which is why
    // an ad can still open further down.
    EXPECT_FALSE(overlayShown()) << "loadingoff";
    run(1);
    ASSERT_TRUE(m.Interstitial && m.Interstitial->CanShowAd()) << "the fresh one has loaded";
    ASSERT_TRUE(runUntil([] { return inBackground(); }, 10));
    // The 2 s taken off are startUp's own run; what remains is the two waits of 5 s.
    EXPECT_NEAR(realtime() - 2, 10, 0.1) << "shown when the second wait ends";
    EXPECT_TRUE(adOpen(AdFormat::Interstitial));
}

TEST_F(ads_interstitial, OfflineNothingStartsButTheAppOpenFlagIsCleared) {
    AdmobAdsManager& m = startUp();
    setOnline(false);
    inFrame([&] { m.ShowInterstitial(); });
    // The flag is cleared before the connection is tested, so a request that shows nothing still
    // changes it.
    EXPECT_FALSE(m.canshow_AppOpenAd);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(inBackground());
}

TEST_F(ads_interstitial, DebugLinesOnlyWithDebugOn) {
    AdmobAdsManager& m = startUp();
    inFrame([&] { m.ShowInterstitial(); });
    untilClosed();
    EXPECT_EQ(count("Interstitial ad paid 1500 USD."), 1) << "the paid line is always written";
    for (const char* line :
         {"Interstitial ad recorded an impression.", "Interstitial ad full screen content opened.",
          "Interstitial ad full screen content closed.", "--> Request Interstitial"})
        EXPECT_EQ(count(line), 0) << line;
}

// ---- rewarded ------------------------------------------------------------------------------------

class ads_rewarded : public AdsManagerTest {};

TEST_F(ads_rewarded, AReadyRewardedAdIsShownAndItsRewardRunsTheCallersOperationOnce) {
    AdmobAdsManager& m = startUp();
    // Kept in a variable so that the stored callback can be compared with it after the show.
    auto give = giveTo("featureA");
    inFrame([&] { m.ShowRewardedVideo(give); });
    EXPECT_TRUE(adOpen(AdFormat::Rewarded));
    EXPECT_TRUE(m.RewardedAdShowed);
    EXPECT_FALSE(m.canshow_AppOpenAd);
    const std::size_t mark = Log::lines().size();
    untilClosed();
    EXPECT_EQ(feature("featureA").given, 1);
    // An earned reward sets this flag, not a finished load: ClosedEarlyNoReward starts up the same
    // way and ends with it false.
    EXPECT_TRUE(m.RewardedAdLoaded);
    // The reward is given while the ad is still open, before the close event, and the reload
    // starts only after closing.
    EXPECT_EQ(linesWithAny({"Rewarded Video ad", "Reward Given", "Loading"}, mark),
              (std::vector<std::string>{
                  "Rewarded Video ad full screen content opened.",
                  "Rewarded Video ad recorded an impression.", "Rewarded Video ad paid 1500 USD.",
                  "--> Reward Given Here RewardedVideo", "Rewarded Video ad full screen content closed.",
                  "Loading the rewarded ad.", "Loading Off Event"}));
    EXPECT_EQ(AdmobAdsManager::lastRewardCallback(), give) << "kept after the reward";
    run(10);
    EXPECT_EQ(feature("featureA").given, 1) << "it runs again only on another reward";
    EXPECT_TRUE(m.rewardedAd && m.rewardedAd->CanShowAd()) << "reloaded after the show";
}

TEST_F(ads_rewarded, WithoutARewardedAdTheRewardedInterstitialStandsIn) {
    // The rewarded load at start-up fails, while the rewarded interstitial, enabled below, still
    // loads.
    profile("fill.rewarded=0");
    AdmobAdsManager& m = startUp(R"(, "Enable_Admob_RewardedInterstitial": true)");
    EXPECT_EQ(count("Rewarded ad failed to load an ad with error : No fill."), 1);
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    EXPECT_TRUE(adOpen(AdFormat::RewardedInterstitial));
    untilClosed();
    EXPECT_EQ(feature("featureA").given, 1);
    EXPECT_EQ(countExact("--> Reward Given Here RewardedInterstitialVideo"), 1);
    EXPECT_EQ(count("Rewarded interstitial ad full screen content closed."), 1);
    EXPECT_EQ(count("Destroying rewarded interstitial ad."), 1);
    // Once at start-up and once more after the show, when the used ad has been destroyed.
    EXPECT_EQ(count("Loading rewarded interstitial ad."), 2);
}

TEST_F(ads_rewarded, NeitherReadyTheRequestEndsAfterTheOverlayWithoutAReward) {
    profile("fill.rewarded=0");
    AdmobAdsManager& m = startUp();
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    EXPECT_TRUE(overlayShown());
    // The two runs bracket a single 5 s wait, 4.9 s and then 5.1 s, where an interstitial request
    // waits twice.
    run(4.9);
    EXPECT_TRUE(overlayShown());
    run(0.2);
    EXPECT_FALSE(overlayShown());
    // Long enough for a second wait, to show that nothing opens late.
    run(5);
    EXPECT_FALSE(inBackground());
    EXPECT_EQ(feature("featureA").given, 0);
    EXPECT_EQ(count("Reward Given"), 0);
}

TEST_F(ads_rewarded, OnDemandTheFirstRequestWaitsEightSecondsLaterOnesDoNot) {
    struct Case {
        const char* name;
        const char* fields;
        bool alsoRewardedInterstitial;
    };
    // Both cases switch off the rewarded load at start-up, so the first request has to load the ad
    // itself. They differ in whether a rewarded interstitial unit is set, which decides if that
    // one is requested too.
    const Case cases[] = {
        {"with a rewarded interstitial unit",
         R"(, "Enable_Admob_RewardedVideo": false, "MainRewardedInterstitialId": "ca-app-pub-1/5")", true},
        {"without one", R"(, "Enable_Admob_RewardedVideo": false)", false},
    };
    for (const auto& c : cases) {
        SetUp();
        AdmobAdsManager& m = startUp(c.fields);
        // Nothing may be loaded before the first request, or the wait below would not be tested.
        EXPECT_EQ(count("Loading the rewarded ad."), 0) << c.name;
        inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
        EXPECT_EQ(count("Loading the rewarded ad."), 1) << c.name;
        EXPECT_EQ(count("Loading rewarded interstitial ad."), c.alsoRewardedInterstitial ? 1 : 0) << c.name;
        EXPECT_TRUE(overlayShown());
        // 7.9 s plus at most 0.3 s brackets the 8 s wait from both sides.
        run(7.9);
        EXPECT_FALSE(inBackground()) << c.name << ": still waiting";
        ASSERT_TRUE(runUntil([] { return inBackground(); }, 0.3)) << c.name;
        EXPECT_TRUE(adOpen(AdFormat::Rewarded));
        untilClosed();
        EXPECT_EQ(feature("featureA").given, 1);
        EXPECT_TRUE(m.RewardedAdLoaded);

        // Lets the replacement load, so the second request finds an ad ready and opens it in its
        // own frame.
        run(1);  // the reload after the show
        inFrame([&] { m.ShowRewardedVideo(giveTo("featureB")); });
        EXPECT_TRUE(adOpen(AdFormat::Rewarded)) << c.name << ": no wait after the first reward";
        untilClosed();
        EXPECT_EQ(feature("featureB").given, 1);
        TearDown();
    }
}

TEST_F(ads_rewarded, ClosedEarlyNoReward) {
    // The viewer closes the ad before the reward is earned.
    profile("viewer=close");
    AdmobAdsManager& m = startUp();
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    untilClosed();
    EXPECT_EQ(feature("featureA").given, 0);
    EXPECT_EQ(count("Reward Given"), 0);
    EXPECT_FALSE(m.RewardedAdLoaded);
    EXPECT_EQ(count("Rewarded Video ad full screen content closed."), 1);
    // The start-up load plus the reload, which depends on the ad closing and not on a reward.
    EXPECT_EQ(count("Loading the rewarded ad."), 2) << "reloaded all the same";
}

TEST_F(ads_rewarded, OfflineNothingAtAllButTheAppOpenFlagIsCleared) {
    AdmobAdsManager& m = startUp();
    setOnline(false);
    // Comparing the total number of lines catches output of every kind, not just texts known to
    // this test.
    const std::size_t lines = Log::lines().size();
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    run(10);
    EXPECT_FALSE(m.canshow_AppOpenAd);
    EXPECT_EQ(Log::lines().size(), lines) << logText();
    // The trace records each time the overlay is shown, so even a brief appearance during the 10 s
    // would be found.
    EXPECT_TRUE(std::find(trace().begin(), trace().end(), "shown:Loading") == trace().end());
    EXPECT_EQ(feature("featureA").given, 0);
}

TEST_F(ads_rewarded, EachRewardGoesToTheFeatureWhoseShowEarnedIt) {
    // Two features ask in the same frame: the first gets the rewarded ad; the second reaches the
    // rewarded interstitial, which cannot open over it. The first one's reward is still its own.
    AdmobAdsManager& m = startUp(R"(, "Enable_Admob_RewardedInterstitial": true)");
    auto a = giveTo("featureA");
    auto b = giveTo("featureB");
    inFrame([&] {
        m.ShowRewardedVideo(a);
        m.ShowRewardedVideo(b);
    });
    EXPECT_TRUE(adOpen(AdFormat::Rewarded));
    // The slot already holds the second caller, so the first one's reward below proves that a show
    // keeps its own callback and does not read the slot when the reward arrives.
    EXPECT_EQ(AdmobAdsManager::lastRewardCallback(), b) << "the class-wide slot holds the latest show";
    untilClosed();
    EXPECT_EQ(feature("featureA").given, 1);
    EXPECT_EQ(feature("featureB").given, 0);
    // The second request fails with an error because other content is already open, and its caller
    // receives nothing.
    EXPECT_EQ(countLevel(LogLevel::Error,
                         "Rewarded interstitial ad failed to open full screen content with error : " +
                             std::string(adtext::OtherContentShowing)),
              1);
}

TEST_F(ads_rewarded, ARewardForAFeatureThatIsGoneWritesTheGuardedErrorLine) {
    AdmobAdsManager& m = startUp();
    inFrame([&] {
        m.ShowRewardedVideo(giveTo("featureA"));
        // The ad is already open when its caller is destroyed, so the reward arrives with a
        // callback whose target is gone.
        Destroy(*Engine::get().findById("featureA"));
    });
    untilClosed();
    EXPECT_EQ(countLevel(LogLevel::Error, "RewardProbe.Give: missing reference to RewardProbe"), 1);
    // The manager's own line is still written; the error concerns only the call into the missing
    // feature.
    EXPECT_EQ(countExact("--> Reward Given Here RewardedVideo"), 1);
    EXPECT_EQ(count("Rewarded Video ad full screen content closed."), 1) << "the manager carries on";
}

TEST_F(ads_rewarded, AShowThatFailsToOpenIsReloadedAndGivesNothing) {
    AdmobAdsManager& m = startUp();
    profile("show_fail=1");
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    // The failure event arrives in the frame after the request, and it starts the reload.
    step();
    EXPECT_EQ(
        countLevel(
            LogLevel::Error,
            "Rewarded Video ad failed to open full screen content with error : The ad could not be shown."),
        1);
    EXPECT_EQ(count("Loading the rewarded ad."), 2);
    // Runs past a 5 s overlay wait, so a reward arriving late would be counted.
    run(6);
    EXPECT_EQ(feature("featureA").given, 0);
}

}  // namespace
}  // namespace mewo::testing
