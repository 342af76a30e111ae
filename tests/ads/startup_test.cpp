// The ad manager's start-up: the two initialisations, the retries while offline, loading every
// enabled format, consent, and what a return to the front shows.
#include "ads_manager_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

// Checks the manager from its creation until ads are loaded, and what it does when the app comes
// back to the front. Start-up is followed by the order of log lines: the early rewarded request,
// the initialisations, then one load request per enabled format. Offline tests count the retries,
// which come on a fixed game-time schedule and are skipped in scene 0. The return tests turn on
// canshow_AppOpenAd, which a shown ad clears and which comes back 5 s of game time after a
// full-screen ad closes. Run lengths are chosen to fall between those times, so changing a delay
// in the manager means working them out again.
class ads_startup : public AdsManagerTest {};

// Used with linesWithAny(), which finds a text anywhere in a line, so the first entry also matches
// the longer "SDK_Intialized + Second".
const std::vector<std::string> kMilestones = {"SDK_Intialized", "Load All Ads", "Intilize Call ",
                                              "No internet, cannot load ads now",
                                              "AdMob SDK not initialized yet, delaying LoadAllAds"};

TEST_F(ads_startup, OnlineTheRewardedAdIsAskedForFirstThenBothInitialisationsThenEveryFormat) {
    AdmobAdsManager& m = create();
    EXPECT_TRUE(network().raiseAdEventsOnMainThread());
    EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::NeverSleep);
    const long rewarded = indexOf("Loading the rewarded ad.");
    const long init = indexOf("[ads-sdk] initialisation requested");
    // indexOf() gives a negative number for a missing line, which would satisfy the comparison
    // below, so both positions are checked first.
    ASSERT_GE(rewarded, 0);
    ASSERT_GE(init, 0);
    EXPECT_LT(rewarded, init) << "the rewarded ad is requested before the SDK is asked to initialise";
    EXPECT_FALSE(m.SDK_Intialized);

    run(2);
    EXPECT_TRUE(m.SDK_Intialized);
    EXPECT_EQ(linesWithAny(kMilestones),
              (std::vector<std::string>{"SDK_Intialized", "SDK_Intialized + Second", "Load All Ads"}));
    // countLevel() compares whole texts here: the result is 1 although the "+ Second" line
    // contains the same words.
    EXPECT_EQ(countLevel(LogLevel::Error, "SDK_Intialized"), 1);
    EXPECT_EQ(countLevel(LogLevel::Error, "SDK_Intialized + Second"), 1);
    EXPECT_EQ(countLevel(LogLevel::Error, "Load All Ads"), 1);
    // The default flags: adaptive and medium banners, the app-open ad, the interstitial.
    EXPECT_EQ(linesWithAny({"load requested:"}),
              (std::vector<std::string>{
                  "[ads-sdk] rewarded load requested: " + std::string(testunits::Rewarded) +
                      " (waits for initialisation)",
                  "[ads-sdk] banner load requested: " + std::string(testunits::Banner),
                  "[ads-sdk] banner load requested: " + std::string(testunits::Banner),
                  "[ads-sdk] app_open load requested: " + std::string(testunits::AppOpen),
                  "[ads-sdk] interstitial load requested: " + std::string(testunits::Interstitial)}));
    EXPECT_TRUE(m.AdaptiveBanner && m.MediumBanner);
    EXPECT_FALSE(m.SmallBanner || m.SmallBanner2 || m._rewardedInterstitialAd);
    EXPECT_TRUE(m.rewardedAd && m.Interstitial && m._appOpenAd);
    EXPECT_TRUE(m.canshow_AppOpenAd);

    // Each second completion that finds the internet loads everything again, on fresh banner views.
    auto oldAdaptive = m.AdaptiveBanner;
    // Calls the initialisation directly to get another completion. The handle copied just above is
    // needed because the manager's own field points to a new view afterwards.
    inFrame([&] { m.Intilize(); });
    run(2);
    EXPECT_EQ(countExact("Load All Ads"), 2);
    EXPECT_TRUE(oldAdaptive->destroyed());
    EXPECT_EQ(network().banners().size(), 2u) << "replaced views are destroyed, not left on screen";

    // Outside scene 0 the retry check finds the SDK up at 20 s and ends its schedule.
    run(40);
    EXPECT_EQ(countExact("SDK_Intialized with Ads"), 1);
    // Intilize() was called above and still the count is 0, so this line comes from the retry
    // check and not from the initialisation itself.
    EXPECT_EQ(countExact("Intilize Call "), 0);
}

TEST_F(ads_startup, EnabledFormatsFollowTheFlags) {
    // Flips the flags against their defaults. Enable_SmallBanner brings up two banners, each with
    // its own unit. Turning off the rewarded flag also drops the early request made before
    // initialisation. The interstitial loads without being named here.
    AdmobAdsManager& m = startUp(R"(, "Enable_AdaptiveBanner": false, "Enable_SmallBanner": true,
        "Enable_MediumBanner": false, "Enable_AppOpen": false, "Enable_Admob_RewardedVideo": false,
        "Enable_Admob_RewardedInterstitial": true)");
    EXPECT_EQ(
        linesWithAny({"load requested:"}),
        (std::vector<std::string>{
            "[ads-sdk] banner load requested: " + std::string(testunits::Banner),
            "[ads-sdk] banner load requested: " + std::string(adsettings::smallBanner2Id),
            "[ads-sdk] rewarded_interstitial load requested: " + std::string(testunits::RewardedInterstitial),
            "[ads-sdk] interstitial load requested: " + std::string(testunits::Interstitial)}));
    EXPECT_FALSE(m.AdaptiveBanner || m.MediumBanner || m._appOpenAd || m.rewardedAd);
    EXPECT_TRUE(m.SmallBanner && m.SmallBanner2 && m._rewardedInterstitialAd && m.Interstitial);
}

TEST_F(ads_startup, OfflineNothingLoadsAndOutsideSceneZeroTheSdkIsRetriedEveryFiveSeconds) {
    setOnline(false);
    AdmobAdsManager& m = create("", 0);
    // The check times at 20, 25 and 30 s pass without a log line, yet the schedule has to stay
    // alive, because the next scene relies on the check at 35 s.
    run(31);  // the privacy gate's scene: the check does nothing however long it stays
    EXPECT_FALSE(m.SDK_Intialized);
    EXPECT_EQ(count("Loading the rewarded ad."), 0);
    EXPECT_EQ(count("load requested"), 0);
    EXPECT_TRUE(linesWithAny(kMilestones).empty());

    // Only the scene index changes; the manager is carried over with its schedule, so the check
    // times still count from its creation.
    Engine::get().loadSceneFromText(R"({"objects": [{"name": "Menu"}]})", "menu.json", 1);
    run(11);  // checks at 35 s and 40 s, still offline
    EXPECT_EQ(countExact("Intilize Call "), 2);
    EXPECT_EQ(countLevel(LogLevel::Info, "Intilize Call "), 2);
    EXPECT_FALSE(m.SDK_Intialized);

    setOnline(true);  // at 42 s: the check at 45 s initialises again and that completion loads
    run(4);
    EXPECT_EQ(countExact("Intilize Call "), 3);
    EXPECT_TRUE(m.SDK_Intialized);
    // The three attempts are followed by "+ Second" alone: a retry repeats the second
    // initialisation, and its completion loads the ads.
    EXPECT_EQ(linesWithAny(kMilestones),
              (std::vector<std::string>{"Intilize Call ", "Intilize Call ", "Intilize Call ",
                                        "SDK_Intialized + Second", "Load All Ads"}));
    // Now at 51 s, past the check at 50 s, which finds the SDK running, logs that once and stops.
    run(5);
    EXPECT_EQ(countExact("SDK_Intialized with Ads"), 1);
    run(60);
    EXPECT_EQ(countExact("Intilize Call "), 3) << "the schedule has ended";
    EXPECT_EQ(countExact("SDK_Intialized with Ads"), 1);
    EXPECT_EQ(count("Loading the rewarded ad."), 0) << "the rewarded ad is asked for only at start-up";
}

TEST_F(ads_startup, TheRetryScheduleRunsOnGameTime) {
    setOnline(false);
    // The scene index is 1 because in scene 0 the check would stay silent and the test could not
    // see when it runs.
    create("", 1);
    Time::setTimeScale(0.1f);
    run(199);  // 19.9 s of game time
    EXPECT_EQ(countExact("Intilize Call "), 0);
    // Two more real seconds add 0.2 s of game time, which makes 20.1 s and passes the first check.
    run(2);
    EXPECT_EQ(countExact("Intilize Call "), 1);
}

TEST_F(ads_startup, LoadAllAdsNeedsTheInternetAndTheSdk) {
    setOnline(false);
    AdmobAdsManager& m = create();
    // Both conditions fail here, but only the internet is reported, so it is tested before the
    // SDK.
    inFrame([&] { m.LoadAllAds(); });
    EXPECT_EQ(countLevel(LogLevel::Error, "No internet, cannot load ads now"), 1);
    setOnline(true);
    // Hardly any time has passed since the device came online, so the SDK is still not up and the
    // second condition is the one that stops the load.
    inFrame([&] { m.LoadAllAds(); });
    EXPECT_EQ(countLevel(LogLevel::Error, "AdMob SDK not initialized yet, delaying LoadAllAds"), 1);
    EXPECT_EQ(count("load requested"), 0);
    EXPECT_FALSE(m.canshow_AppOpenAd);
}

// ---- consent ----------------------------------------------------------------------------------

TEST_F(ads_startup, TheConsentRequestIsTheSameInBothModes) {
    for (const char* mode : {R"(, "isTest": true)", R"(, "isTest": false)"}) {
        SetUp();
        create(mode);
        auto request = ConsentInformation::lastRequest();
        // Stops the test before the request is dereferenced; the optional debug settings get the
        // same guard below.
        ASSERT_TRUE(request);
        EXPECT_FALSE(request->tagForUnderAgeOfConsent);
        ASSERT_TRUE(request->debugSettings);
        EXPECT_EQ(request->debugSettings->debugGeography, DebugGeography::EEA);
        EXPECT_EQ(request->debugSettings->testDeviceHashedIds,
                  std::vector<std::string>{adsettings::consentTestDeviceId});
        TearDown();
    }
}

TEST_F(ads_startup, TheFormShowsAgainWhileConsentStaysRequired) {
    // The viewer closes each form without consenting, so consent stays required and the next form
    // follows. Changing only the viewer later keeps the rest of this profile in force.
    profile("consent=required,viewer=close,length=1");
    AdmobAdsManager& m = create();
    ASSERT_TRUE(runUntil([] { return count("[ads-sdk] consent form on screen") == 3; }, 20));
    EXPECT_TRUE(m._consentForm);
    // The viewer consents on the next one: no more forms.
    profile("viewer=watch");
    run(10);
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Obtained);
    // Three forms were shown and each dismissal loads another, which makes four loads. The fourth
    // form is not shown, because consent has been obtained by then.
    EXPECT_EQ(count("[ads-sdk] consent form load requested"), 4) << "a fresh form after each dismissal";
    run(10);
    EXPECT_EQ(count("[ads-sdk] consent form on screen"), 3);
    // Ads came up meanwhile.
    EXPECT_EQ(countExact("Load All Ads"), 1);
    EXPECT_TRUE(m.Interstitial);
}

TEST_F(ads_startup, AFormIsKeptButNotShownWhenConsentIsNotRequired) {
    AdmobAdsManager& m = startUp();
    run(1);
    EXPECT_TRUE(m._consentForm);
    // The form is loaded ahead and held; used() shows that it has not been spent on a display.
    EXPECT_FALSE(m._consentForm->used());
    EXPECT_EQ(count("[ads-sdk] consent form on screen"), 0);
}

TEST_F(ads_startup, ConsentErrorsAreLoggedAndAdsGoOn) {
    // The update is still on its way when the network drops for a moment.
    profile("latency.consent=3");
    AdmobAdsManager& m = startUp();
    // The 3 s latency outlasts startUp(), so the consent update is still pending now and comes due
    // within the 1.5 s offline.
    setOnline(false);
    run(1.5);
    EXPECT_EQ(countLevel(LogLevel::Error, "Network unreachable."), 1);
    setOnline(true);
    EXPECT_FALSE(m._consentForm);
    // The failed consent update must not block ads: the interstitial loaded during start-up still
    // opens.
    inFrame([&] { m.ShowInterstitial(); });
    EXPECT_TRUE(adOpen(AdFormat::Interstitial));

    // A form that cannot load is logged the same way.
    SetUp();
    // SetUp() above begins the second half with an empty log, so the error is counted from zero
    // again. The update now answers after 0.2 s and the form load needs another 0.2 s, which puts
    // the 0.3 s run between the two.
    profile("latency.consent=0.2");
    create();
    run(0.3);  // the update succeeded; the form load is on its way
    setOnline(false);
    run(0.5);
    EXPECT_EQ(countLevel(LogLevel::Error, "Network unreachable."), 1);
}

// ---- return to the front ------------------------------------------------------------------------

TEST_F(ads_startup, AReturnToTheFrontShowsTheAppOpenAdWhenAllowed) {
    AdmobAdsManager& m = startUp();
    ASSERT_TRUE(m.canshow_AppOpenAd);
    backAndFront();
    // The return shows the ad and turns the flag off in the same step, so the ad's own return to
    // the front cannot open another one.
    EXPECT_EQ(count("Showing app open ad."), 1);
    EXPECT_FALSE(m.canshow_AppOpenAd);
    EXPECT_TRUE(inBackground()) << "the ad is up";
    untilClosed();
    EXPECT_EQ(count("App open ad full screen content closed."), 1);
    // Its own return from the ad shows nothing, and neither does one within 5 s of game time.
    run(4);
    backAndFront();
    EXPECT_EQ(count("Showing app open ad."), 1);
    // About 5.5 s have now passed since the ad closed, which is over the 5 s wait, so the flag is
    // on again and the next return shows the newly loaded ad.
    run(1.5);
    EXPECT_TRUE(m.canshow_AppOpenAd);
    backAndFront();
    EXPECT_EQ(count("Showing app open ad."), 2);

    // Going to the background does nothing; neither does a return without internet.
    untilClosed();
    // Waits until the flag is back on, so that the missing internet is the only thing left to stop
    // the ad.
    run(6);
    setOnline(false);
    backAndFront();
    // An offline return leaves the flag on, unlike a return that finds no usable ad.
    EXPECT_TRUE(m.canshow_AppOpenAd);
    EXPECT_EQ(count("Showing app open ad."), 2);
}

TEST_F(ads_startup, AReturnSoonAfterARewardedAdShowsNothingALaterOneShowsTheAppOpenAd) {
    AdmobAdsManager& m = startUp();
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    untilClosed();
    // Confirms that the viewer earned the reward, so the quiet returns below follow a completed
    // ad.
    EXPECT_EQ(feature("featureA").given, 1);
    EXPECT_EQ(count("Showing app open ad."), 0) << "the ad's own return";
    // The return at 3 s falls inside the 5 s wait; 3 s more make 6 s, and the second return is
    // allowed.
    run(3);
    backAndFront();
    EXPECT_EQ(count("Showing app open ad."), 0);
    run(3);
    backAndFront();
    EXPECT_EQ(count("Showing app open ad."), 1);
}

TEST_F(ads_startup, AfterAnInterstitialTheAppOpenAdComesAtOnceAndAReturnAddsNothing) {
    AdmobAdsManager& m = startUp();
    inFrame([&] { m.ShowInterstitial(); });
    untilClosed();  // the interstitial's closed handler runs the app-open routine at once
    EXPECT_EQ(count("Showing app open ad."), 1);
    // The first wait ended with the interstitial although another ad opened at once, so a second
    // untilClosed() is needed for the app-open ad.
    EXPECT_TRUE(adOpen(AdFormat::AppOpen));
    untilClosed();
    // This return comes right after the close, within the 5 s wait, so the count stays at 1.
    backAndFront();
    EXPECT_EQ(count("Showing app open ad."), 1);
}

TEST_F(ads_startup, AReturnWithNoUsableAppOpenAdTurnsTheFlagOffUntilAFullScreenAdCloses) {
    profile("fill.app_open=0");
    AdmobAdsManager& m = startUp();
    // The return uses up the permission even though there is nothing to show: the attempt is
    // logged and the flag goes off.
    backAndFront();
    EXPECT_EQ(count("App open ad is not ready yet."), 1);
    EXPECT_FALSE(m.canshow_AppOpenAd);
    // Time alone does not bring the flag back. The 30 s are far longer than the 5 s wait, which
    // starts only when a full-screen ad closes.
    run(30);
    backAndFront();
    EXPECT_EQ(count("App open ad is not ready yet."), 1) << "later returns show nothing";
    EXPECT_FALSE(m.canshow_AppOpenAd);
    inFrame([&] { m.ShowRewardedVideo(giveTo("featureA")); });
    untilClosed();
    // Just over the 5 s counted from the rewarded ad's close, which restores the flag although no
    // app-open ad has been loaded.
    run(5.1);
    EXPECT_TRUE(m.canshow_AppOpenAd);
}

}  // namespace
}  // namespace mewo::testing
