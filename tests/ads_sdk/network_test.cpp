// The simulated network: initialisation, loads on real time, and full-screen content that holds the
// app in the background while it is open.
#include <fmt/format.h>

#include "ads_test_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {

// Drives the simulated ad network through initialisation, loading and showing, and compares the
// order of what the app hears. Registering the probe lets the fixture's scene text create it by
// name, and it writes pause notifications into the same trace as the ad callbacks, so one list
// shows how the two interleave. Tests usually initialise, apply a profile, load an ad, attach the
// trace and show it, then step until the app is back in the foreground. One more frame is then
// needed, because ad events are delivered in frames and none run while an ad is open.
MEWO_REGISTER(PauseProbe)

namespace {

class ads_sdk_network : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        // Has to follow the base SetUp, whose engine reset would otherwise discard the scene and
        // the probe with it.
        Engine::get().loadSceneFromText(
            R"({"objects": [{"name": "Probe", "components": [{"type": "PauseProbe"}]}]})",
            "network_test.json", 0);
    }
    // Initialises the network and lets it complete.
    void initialise() {
        network().initialize({});
        // One second covers the 0.5 s latency. Since ASSERT returns only from this helper, a
        // failure here is recorded but the calling test goes on.
        run(1);
        ASSERT_TRUE(network().initialized());
    }
    template <class T>
    std::shared_ptr<T> load(const std::string& unit) {
        // Call after initialise: a load requested earlier waits for initialisation and would run
        // into the 5 s limit below.
        std::shared_ptr<T> got;
        std::optional<AdError> error;
        bool called = false;
        T::Load(unit, AdRequest{}, [&](std::shared_ptr<T> ad, std::optional<AdError> e) {
            got = ad;
            error = e;
            called = true;
        });
        EXPECT_TRUE(runUntil([&] { return called; }, 5)) << "no load callback";
        // The message is evaluated only when the check fails, which is when error holds a value.
        EXPECT_FALSE(error) << error->message;
        return got;
    }
    // Every event of a full-screen ad into the trace.
    static void traceEvents(FullScreenAd& ad) {
        // These callbacks capture nothing and write to the shared trace, so they may run after the
        // calling function has returned.
        ad.OnAdPaid = [](const AdValue& v) {
            trace().push_back(fmt::format("paid {} {}", v.value, v.currencyCode));
        };
        ad.OnAdImpressionRecorded = [] { trace().push_back("impression"); };
        ad.OnAdClicked = [] { trace().push_back("clicked"); };
        ad.OnAdFullScreenContentOpened = [] { trace().push_back("opened"); };
        ad.OnAdFullScreenContentClosed = [] { trace().push_back("closed"); };
        ad.OnAdFullScreenContentFailed = [](const AdError& e) { trace().push_back("failed: " + e.message); };
    }
    static std::function<void(const Reward&)> traceReward() {
        return [](const Reward& r) { trace().push_back(fmt::format("reward {} {}", r.type, r.amount)); };
    }
};

TEST_F(ads_sdk_network, EveryInitialisationCompletesAfterTheLatencyOnlineOrNot) {
    for (bool online : {true, false}) {
        // The fixture has already run SetUp once; repeating it gives each pass a new engine and
        // network that has not been initialised.
        SetUp();
        setOnline(online);
        int completions = 0;
        network().initialize([&](const InitializationStatus&) { ++completions; });
        network().initialize([&](const InitializationStatus&) { ++completions; });
        EXPECT_EQ(completions, 0) << "never inside the call";
        // Due at 0.5 s of real time: found at the end of frame 30, delivered in step 1 of frame 31.
        frames(30);
        EXPECT_EQ(completions, 0);
        // The state changes one frame before the callbacks run, so code that polls sees it earlier
        // than code that waits for the callback.
        EXPECT_TRUE(network().initialized());
        frames(1);
        EXPECT_EQ(completions, 2) << (online ? "online" : "offline");
        TearDown();
    }
}

TEST_F(ads_sdk_network, ALoadBeforeInitialisationWaitsForItThenTakesItsLatency) {
    bool loaded = false;
    InterstitialAd::Load(
        testunits::Interstitial, AdRequest{},
        [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError>) { loaded = ad != nullptr; });
    EXPECT_EQ(count("[ads-sdk] interstitial load requested: " + std::string(testunits::Interstitial) +
                    " (waits for initialisation)"),
              1);
    run(3);
    EXPECT_FALSE(loaded) << "no initialisation asked for yet";
    network().initialize({});  // at 3 s: initialised at 3.5 s, the load's 0.5 s latency runs from there
    // The load is due at 3.0 + 0.5 + 0.5 = 4.0 s. These two runs end at 3.9 s and 4.1 s; had the
    // latency counted from the request, the ad would have been there already.
    run(0.9);
    EXPECT_FALSE(loaded);
    run(0.2);
    EXPECT_TRUE(loaded);
}

TEST_F(ads_sdk_network, LoadsRunOnRealTimeWhateverTheTimeScale) {
    initialise();
    // Game time stands still from here on, so only real time can complete the load.
    Time::setTimeScale(0);
    bool loaded = false;
    RewardedAd::Load(testunits::Rewarded, AdRequest{},
                     [&](std::shared_ptr<RewardedAd> ad, std::optional<AdError>) { loaded = ad != nullptr; });
    run(0.6);
    EXPECT_TRUE(loaded);
}

TEST_F(ads_sdk_network, LoadOutcomes) {
    struct Case {
        const char* name;
        bool online;
        std::string unit;
        const char* profile;
        const char* error;  // nullptr: filled
    };
    // Each case changes one condition against the first. A fill rate given for one format leaves
    // the others alone, and an empty unit fails even when every request would be filled.
    const Case cases[] = {
        {"filled", true, testunits::AppOpen, "fill=1", nullptr},
        {"offline", false, testunits::AppOpen, "fill=1", adtext::NetworkUnreachable},
        {"no fill", true, testunits::AppOpen, "fill=0", adtext::NoFill},
        {"no fill for this format", true, testunits::AppOpen, "fill.app_open=0", adtext::NoFill},
        {"another format's fill", true, testunits::AppOpen, "fill.interstitial=0", nullptr},
        {"empty unit", true, "", "fill=1", adtext::InvalidAdUnit},
    };
    for (const auto& c : cases) {
        SetUp();
        initialise();
        // The profile and the connection are set before the load is asked for, so the whole
        // request runs under the case's conditions.
        profile(c.profile);
        setOnline(c.online);
        std::shared_ptr<AppOpenAd> got;
        std::optional<AdError> error;
        bool called = false;
        AppOpenAd::Load(c.unit, AdRequest{}, [&](std::shared_ptr<AppOpenAd> ad, std::optional<AdError> e) {
            got = ad;
            error = e;
            called = true;
        });
        ASSERT_TRUE(runUntil([&] { return called; }, 2)) << c.name;
        if (c.error) {
            EXPECT_FALSE(got) << c.name;
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->toString(), c.error) << c.name;
        } else {
            ASSERT_TRUE(got) << c.name;
            EXPECT_FALSE(error) << c.name;
            // A freshly loaded ad can be shown; being shown, failing to show or being destroyed is
            // what ends that.
            EXPECT_TRUE(got->CanShowAd());
            EXPECT_EQ(got->adUnitId(), c.unit);
            EXPECT_EQ(got->GetResponseInfo(), std::optional<std::string>(adtext::ResponseInfo));
        }
        TearDown();
    }
}

TEST_F(ads_sdk_network, TheSeedMakesFillDecisionsRepeatable) {
    auto outcomes = [&](const char* settings) {
        // Each call starts from a fresh network, so the random sequence begins at the seed instead
        // of continuing where the previous call stopped.
        SetUp();
        initialise();
        profile(settings);
        std::string out;
        // All 24 loads are requested without stepping in between, so one second delivers every
        // outcome; the string records them in callback order.
        for (int i = 0; i < 24; ++i)
            InterstitialAd::Load(
                testunits::Interstitial, AdRequest{},
                [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError>) { out += ad ? '1' : '0'; });
        run(1);
        TearDown();
        return out;
    };
    const std::string a = outcomes("fill=0.5,seed=7");
    EXPECT_EQ(a.size(), 24u);
    // Both outcomes must occur, otherwise a network that ignored the fill rate could still pass
    // the repeatability check.
    EXPECT_NE(a.find('1'), std::string::npos);
    EXPECT_NE(a.find('0'), std::string::npos);
    EXPECT_EQ(outcomes("fill=0.5,seed=7"), a);
    EXPECT_NE(outcomes("fill=0.5,seed=8"), a);
}

TEST_F(ads_sdk_network, FullScreenContentHoldsTheAppInTheBackgroundUntilTheViewerIsDone) {
    struct Case {
        const char* viewer;
        bool rewarded;
        double closesAfter;
        std::vector<std::string> events;
    };
    // What every successful show reports first, whoever the viewer is and whichever format is
    // shown.
    const std::vector<std::string> opening = {"pause(true)", "opened", "impression", "paid 1500 USD"};
    auto with = [&](std::vector<std::string> tail) {
        auto v = opening;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // The content is 5 s long by default. The close viewer leaves halfway, at 2.5 s, and so earns
    // no reward; a click adds its own event but the content still runs to its end. Interstitials
    // have no reward line whatever the viewer does.
    const Case cases[] = {
        {"watch", true, 5, with({"reward points 10", "closed", "pause(false)"})},
        {"close", true, 2.5, with({"closed", "pause(false)"})},
        {"click", true, 5, with({"clicked", "reward points 10", "closed", "pause(false)"})},
        {"watch", false, 5, with({"closed", "pause(false)"})},
        {"click", false, 5, with({"clicked", "closed", "pause(false)"})},
    };
    for (const auto& c : cases) {
        SetUp();
        initialise();
        profile(std::string("viewer=") + c.viewer);
        const std::string label = std::string(c.viewer) + (c.rewarded ? " rewarded" : " interstitial");
        // The two formats take different arguments to Show, so they are loaded and shown
        // separately; the shared base pointer is enough for the check after it.
        std::shared_ptr<FullScreenAd> ad;
        if (c.rewarded) {
            auto r = load<RewardedAd>(testunits::Rewarded);
            ASSERT_TRUE(r);
            traceEvents(*r);
            r->Show(traceReward());
            ad = r;
        } else {
            auto i = load<InterstitialAd>(testunits::Interstitial);
            ASSERT_TRUE(i);
            traceEvents(*i);
            i->Show();
            ad = i;
        }
        // Shown between frames: the app goes to the background at once; the events wait for the
        // next frame.
        EXPECT_TRUE(inBackground()) << label;
        EXPECT_FALSE(ad->CanShowAd());
        // The pause notification does not wait for a frame, unlike the ad's own events.
        EXPECT_EQ(trace(), std::vector<std::string>{"pause(true)"}) << label;
        const double openedAt = realtime();
        const auto framesBefore = Engine::get().frameCount();
        // In the background each step only lets real time pass, which is what brings the automatic
        // viewer to the end of the content.
        ASSERT_TRUE(runUntil([] { return !inBackground(); }, 10)) << label;
        EXPECT_EQ(Engine::get().frameCount(), framesBefore) << "no frames while the ad is open: " << label;
        // The tolerance is slightly more than one step of 1/60 s, about 0.0167, since closing is
        // noticed only on a step.
        EXPECT_NEAR(realtime() - openedAt, c.closesAfter, 0.02) << label;
        // A single frame delivers everything queued while the ad was open, from opened to closed,
        // with pause(false) last.
        frames(1);
        EXPECT_EQ(trace(), c.events) << label;
        TearDown();
    }
}

TEST_F(ads_sdk_network, AShowInAFrameSendsTheAppAwayWhenTheFrameEnds) {
    initialise();
    auto ad = load<InterstitialAd>(testunits::Interstitial);
    traceEvents(*ad);
    // A show from game code during a frame: the frame finishes, then the app pauses.
    Engine::get().post([ad] {
        ad->Show();
        EXPECT_FALSE(Engine::get().service<AppLifecycle>().inBackground());
        trace().push_back("shown");
    });
    frames(1);
    EXPECT_TRUE(inBackground());
    // There is no opened line yet: that event waits for a frame, and none runs while the ad is
    // open.
    EXPECT_EQ(trace(), (std::vector<std::string>{"shown", "pause(true)"}));
}

TEST_F(ads_sdk_network, ShowsThatCannotOpen) {
    initialise();
    // The network fails every show.
    profile("show_fail=1");
    auto a = load<InterstitialAd>(testunits::Interstitial);
    traceEvents(*a);
    a->Show();
    // A failed show never reaches the background, and the trace below has no opened or pause line,
    // only the failure.
    EXPECT_FALSE(inBackground());
    EXPECT_FALSE(a->CanShowAd()) << "an ad that failed to show is used up";
    frames(1);
    EXPECT_EQ(trace(), std::vector<std::string>{"failed: The ad could not be shown."});

    // Shown twice.
    profile("show_fail=0");
    trace().clear();
    auto b = load<InterstitialAd>(testunits::Interstitial);
    traceEvents(*b);
    b->Show();
    // The first show is still open here. The refusal is queued after its opening events and before
    // closed, and does not disturb it.
    b->Show();
    ASSERT_TRUE(runUntil([] { return !inBackground(); }, 10));
    frames(1);
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"pause(true)", "opened", "impression", "paid 1500 USD",
                                        "failed: The ad has already been shown.", "closed", "pause(false)"}));

    // Two ads at once: the second cannot open over the first.
    trace().clear();
    // Only the second ad is traced, so the reward line below belongs to the first and its opening
    // and closing events are absent. A single reward line also shows that the refused ad gave
    // none.
    auto c = load<RewardedAd>(testunits::Rewarded);
    auto d = load<RewardedAd>(testunits::Rewarded);
    traceEvents(*d);
    c->Show(traceReward());
    d->Show(traceReward());
    ASSERT_TRUE(runUntil([] { return !inBackground(); }, 10));
    frames(1);
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"pause(true)", "failed: Other full-screen content is showing.",
                                        "reward points 10", "pause(false)"}));
    EXPECT_TRUE(d->CanShowAd()) << "an ad that could not open over another is kept for later";

    // A destroyed ad neither opens nor reports.
    trace().clear();
    auto e = load<AppOpenAd>(testunits::AppOpen);
    traceEvents(*e);
    e->Destroy();
    EXPECT_FALSE(e->CanShowAd());
    // Showing a destroyed ad calls no callback at all, not even the failure one; the log line is
    // the only sign of it.
    e->Show();
    frames(2);
    EXPECT_FALSE(inBackground());
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(count("cannot open: The ad has been destroyed."), 1);
}

TEST_F(ads_sdk_network, TheViewerActsOnWhatIsOpen) {
    // With nothing open the viewer's commands return false, even before initialisation, and have
    // no other effect.
    EXPECT_FALSE(network().watch());
    EXPECT_FALSE(network().close());
    EXPECT_FALSE(network().click());
    EXPECT_FALSE(network().hasOpenContent());
    EXPECT_FALSE(network().openContent());

    initialise();
    network().setAutoViewer(false);  // windowed: the player decides
    auto ad = load<RewardedAd>(testunits::Rewarded);
    traceEvents(*ad);
    ad->Show(traceReward());
    // The app is in the background, so these steps pass 2 s of real time without a frame: 5 - 2
    // leaves about 3 s.
    run(2);
    auto info = network().openContent();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->consentForm);
    EXPECT_EQ(info->format, AdFormat::Rewarded);
    EXPECT_EQ(info->unitId, testunits::Rewarded);
    EXPECT_TRUE(info->rewarded);
    EXPECT_DOUBLE_EQ(info->length, 5);
    EXPECT_NEAR(info->secondsLeft, 3, 0.02);
    // A click marks the content but does not close it.
    EXPECT_TRUE(network().click());
    EXPECT_TRUE(network().openContent()->clicked);
    run(10);
    EXPECT_TRUE(inBackground()) << "no auto viewer: open until the player acts";
    // 12 s have passed on content of 5 s; the remaining time stops at 0 instead of going negative.
    EXPECT_EQ(network().openContent()->secondsLeft, 0);
    EXPECT_TRUE(network().close());  // after the end: the reward was earned
    EXPECT_FALSE(network().hasOpenContent());
    frames(1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"pause(true)", "opened", "impression", "paid 1500 USD",
                                                 "clicked", "reward points 10", "closed", "pause(false)"}));

    // Closed before its end: no reward. Watched by command: reward at once.
    for (bool watch : {false, true}) {
        trace().clear();
        auto next = load<RewardedAd>(testunits::Rewarded);
        traceEvents(*next);
        next->Show(traceReward());
        run(1);
        EXPECT_TRUE(watch ? network().watch() : network().close());
        frames(1);
        std::vector<std::string> expected = {"pause(true)", "opened", "impression", "paid 1500 USD"};
        if (watch) expected.push_back("reward points 10");
        expected.insert(expected.end(), {"closed", "pause(false)"});
        EXPECT_EQ(trace(), expected) << (watch ? "watch" : "close");
    }
}

TEST_F(ads_sdk_network, MainThreadSettingIsKept) {
    EXPECT_FALSE(network().raiseAdEventsOnMainThread());
    // Only the stored value is checked here, along with its default of false.
    network().setRaiseAdEventsOnMainThread(true);
    EXPECT_TRUE(network().raiseAdEventsOnMainThread());
}

// Other tests count log lines by substring, so a network text containing one of the game's phrases
// would be counted as the game's own line. No engine is needed, hence a plain TEST without the
// fixture.
TEST(ads_sdk_texts, NoFixedTextIsOneOfTheGamesTexts) {
    const std::vector<std::string> fixed = {adtext::ResponseInfo,       adtext::NoFill,
                                            adtext::NetworkUnreachable, adtext::InvalidAdUnit,
                                            adtext::AdNotReady,         adtext::AdAlreadyShown,
                                            adtext::AdDestroyed,        adtext::OtherContentShowing,
                                            adtext::ShowFailed,         adtext::ConsentFormAlreadyShown,
                                            adtext::PaidCurrency,       adtext::RewardType};
    // Pieces of the game's own lines that a script or a test might look for.
    const std::vector<std::string> game = {"Loading",     "loaded",       "Showing",      "SDK_Intialized",
                                           "Intilize",    "Load All Ads", "Reward Given", "paid",
                                           "impression",  "clicked",      "full screen",  "not ready yet",
                                           "Banner view", "No internet",  "Coins"};
    // The search is case-sensitive and literal: "Other full-screen content is showing." passes
    // because it has a small s and a hyphen, where the list has "Showing" and "full screen".
    for (const auto& f : fixed)
        for (const auto& g : game)
            EXPECT_EQ(f.find(g), std::string::npos) << '"' << f << "\" contains \"" << g << '"';
    // The load tests above compare with the NoFill constant itself, so a change in its wording
    // would show up here and not there.
    EXPECT_EQ(adtext::NoFill, std::string("No fill."));
    EXPECT_EQ(adtext::NetworkUnreachable, std::string("Network unreachable."));
}

}  // namespace
}  // namespace mewo::testing
