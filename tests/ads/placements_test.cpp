// The placements that call the ad manager: the timed in-game ad, the medium-banner panels, the inert
// placement components, and the connectivity watch.
#include <fmt/format.h>

#include <optional>

#include "ads/InternetChecker.h"
#include "ads/MediumBannerHandler.h"
#include "ads/ad_placements.h"
#include "ads/ingameadsmanager.h"
#include "ads_manager_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

// ---- ingameadsmanager ---------------------------------------------------------------------------

class ads_ingame : public AdsManagerTest {
  protected:
    // Builds the scene objects that follow the manager in the JSON, hence the leading comma; extra
    // fields are spliced into the component and need one too. With countdownText false only the
    // component's reference is left out: the Text object still exists, so countdownText() below
    // keeps working. The panel starts inactive, so the component has to show it.
    static std::string hud(const std::string& fields = "", bool countdownText = true) {
        return R"(, {"id": "hud", "name": "HUD",
          "components": [{"type": "ingameadsmanager", "panel": "#panel", "timerText": "#timer/Text")" +
               std::string(countdownText ? R"(, "countdownText": "#countdown/Text")" : "") + fields + R"(}],
          "children": [
            {"id": "timer", "name": "TimerText", "components": [{"type": "Text"}]},
            {"id": "panel", "name": "CountdownPanel", "active": false,
             "children": [{"id": "countdown", "name": "CountdownText", "components": [{"type": "Text"}]}]}]})";
    }
    ingameadsmanager& timer() { return *Engine::get().findById("hud")->GetComponent<ingameadsmanager>(); }
    // The result is dereferenced unchecked, so the scene from hud() has to be loaded first.
    GameObject& panel() { return *Engine::get().findById("panel"); }
    std::string timerText() { return Engine::get().findById("timer")->GetComponent<Text>()->text; }
    // Reads the Text through its object's id and not through the component, which works while the
    // panel around it is hidden.
    std::string countdownText() { return Engine::get().findById("countdown")->GetComponent<Text>()->text; }
};

// Steps through 130 s of game time one frame at a time and records each visible change with its
// time, then compares the record with two identical seven-step cycles.
TEST_F(ads_ingame, ACountdownThenAnInterstitialRequestEverySixtySeconds) {
    profile("fill.interstitial=0");  // requested, never shown: the app stays in front
    create("", 2, hud());
    frames(1);
    // One frame takes 60 s down to about 59.98 s, and the text drops the fraction.
    EXPECT_EQ(timerText(), "00:59") << "the first frame after the timer starts from 60";
    EXPECT_FALSE(panel().activeSelf());

    // Each change of what the player sees, with the game time it happened.
    struct Change {
        double at;
        std::string what;
    };
    std::vector<Change> changes;
    // These hold what the previous frame showed, so that watch() records changes and not states.
    bool panelShown = false, overlay = false;
    std::string text;
    // Several changes can fall in one frame, and the order of the checks here then decides their
    // order in the list. "panel shown" has to be tested first and "panel hidden" last for the
    // record to match the expected cycle.
    auto watch = [&] {
        const double t = Time::time();
        const bool shown = panel().activeSelf();
        if (shown && !panelShown) changes.push_back({t, "panel shown"});
        if (countdownText() != text) {
            text = countdownText();
            changes.push_back({t, "\"" + text + "\""});
        }
        // Only the overlay's appearance is recorded as a request. Its disappearance just updates
        // the remembered state, so that the next appearance is seen as a new one.
        if (overlayShown() != overlay) {
            overlay = overlayShown();
            if (overlay) changes.push_back({t, "interstitial requested"});
        }
        if (!shown && panelShown) changes.push_back({t, "panel hidden"});
        panelShown = shown;
    };
    // At 60 frames a second this is 130 s: the countdowns start at 60 s and 120 s, the second is
    // over by 123 s, and a third would not start before 180 s.
    for (int i = 0; i < 60 * 130; ++i) {
        step();
        watch();
    }
    const std::vector<std::string> cycle = {"panel shown", "\"AD in 3\"", "\"AD in 2\"",
                                            "\"AD in 1\"", "\"\"",        "interstitial requested",
                                            "panel hidden"};
    // Seconds after the panel appears, one for each entry of cycle. The text is cleared, the ad
    // requested and the panel hidden all at 3 s.
    const double offsets[] = {0, 0, 1, 2, 3, 3, 3};
    // Has to be an ASSERT, because the loop below indexes 14 entries without further checks.
    ASSERT_EQ(changes.size(), 2 * cycle.size()) << "two countdowns in 130 s";
    const double first = changes[0].at;
    EXPECT_NEAR(first, 60, 0.05);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < cycle.size(); ++i) {
            // For example c = 1, i = 2 picks changes[9], "AD in 2" of the second cycle, expected
            // at about 60 + 60 + 1 = 121 s. The period stays 60 s from panel to panel, so the 3 s
            // countdown does not lengthen it.
            const auto& got = changes[c * cycle.size() + i];
            EXPECT_EQ(got.what, cycle[i]);
            EXPECT_NEAR(got.at, first + 60.0 * static_cast<double>(c) + offsets[i], 0.05) << got.what;
        }
}

TEST_F(ads_ingame, TheTimerTextShowsMinutesAndSeconds) {
    create("", 2, hud(R"(, "timerDuration": 125)"));
    struct Case {
        double at;
        const char* text;
    };
    // One frame runs before each reading, and the remainder is cut to whole seconds: 125 - 5.5 -
    // 0.017 leaves 119.48 s, shown as 01:59, and at 124.5 s less than a second is left, shown as
    // 00:00.
    const Case cases[] = {{0, "02:04"}, {5.5, "01:59"}, {65, "00:59"}, {124.5, "00:00"}};
    double now = 0;
    for (const auto& c : cases) {
        // The times in the table count from the start, so only the gap since the last reading is
        // run. The extra frame is added to now below, or the later readings would drift.
        run(c.at - now);
        now = c.at;
        frames(1);
        now += kDt;
        EXPECT_EQ(timerText(), c.text) << "at " << c.at;
    }
}

TEST_F(ads_ingame, TheTimerRunsOnGameTime) {
    profile("fill.interstitial=0");
    create("", 2, hud(R"(, "timerDuration": 10)"));
    Time::setTimeScale(0.1f);
    // 95 s of real time are 9.5 s of game time, just short of the 10 s duration; the 10 s run
    // below takes it to 10.5 s.
    run(95);
    EXPECT_FALSE(panel().activeSelf());
    run(10);
    EXPECT_TRUE(panel().activeSelf());
}

// A duration of 0 is refused with one logged message, and the timer text is never written.
TEST_F(ads_ingame, ANonPositiveDurationLeavesTheTimerOff) {
    create("", 2, hud(R"(, "timerDuration": 0)"));
    run(5);
    EXPECT_EQ(count("ingameadsmanager: timerDuration must be greater than 0"), 1);
    EXPECT_FALSE(panel().activeSelf());
    EXPECT_EQ(timerText(), "");
}

TEST_F(ads_ingame, WithoutACountdownTextTheCountdownStillRequestsTheAd) {
    profile("fill.interstitial=0");
    // The false leaves the countdownText reference unset. The 2 s timer starts with the scene and
    // already runs during startUp(), so the 3.1 s below cover what is left of it plus the 3 s
    // countdown.
    AdmobAdsManager& m = startUp("", 2, hud(R"(, "timerDuration": 2)", false));
    EXPECT_TRUE(m.canshow_AppOpenAd);
    run(3.1);
    // No interstitial is filled here, so the flag that ShowInterstitial() turns off serves as the
    // sign that it was called.
    EXPECT_FALSE(m.canshow_AppOpenAd) << "ShowInterstitial was called";
    EXPECT_EQ(countLevel(LogLevel::Error, "ingameadsmanager.ShowAdWithCountdown"), 0);
}

// ---- MediumBannerHandler --------------------------------------------------------------------------

class ads_medium_banner : public AdsManagerTest {
  protected:
    // Doubled braces come out as single ones in fmt, and the two bare pairs take the flags. The
    // panel starts inactive, so the handler's show step runs only when the test activates it.
    static std::string panelWith(bool off, bool interOff) {
        return fmt::format(R"(, {{"id": "panel", "name": "Panel", "active": false,
            "components": [{{"type": "MediumBannerHandler", "mediumbanneroff": {}, "Instertialroff": {}}}]}})",
                           off ? "true" : "false", interOff ? "true" : "false");
    }
};

// Gives each flag combination a fresh manager, puts the banner up beforehand, then shows and hides
// the panel and checks the banner and the interstitial separately.
TEST_F(ads_medium_banner, TheFlagsDecideWhatEachShowAndHideDoes) {
    struct Case {
        bool mediumbanneroff;
        bool Instertialroff;
        bool visibleWhenShown;
        bool interstitialRequested;
        bool visibleAfterHidden;  // the banner was up before the panel was hidden
    };
    // The columns follow from the flags. mediumbanneroff hides a banner that was already up when
    // the panel is shown, and leaves the banner alone when the panel is hidden. Instertialroff
    // only decides whether showing the panel requests an interstitial.
    const Case cases[] = {
        {false, false, true, true, false},
        {true, false, false, true, true},
        {false, true, true, false, false},
        {true, true, false, false, true},
    };
    for (const auto& c : cases) {
        SetUp();
        // Without a fill no interstitial opens, so the app stays in front and the banner can be
        // checked right after the request.
        profile("fill.interstitial=0");
        AdmobAdsManager& m = startUp("", 2, panelWith(c.mediumbanneroff, c.Instertialroff));
        const std::string label =
            fmt::format("mediumbanneroff {} Instertialroff {}", c.mediumbanneroff, c.Instertialroff);
        inFrame([&] { m.ShowMediumBanner(0); });  // up somewhere else first
        ASSERT_TRUE(m.MediumBanner->visible());
        inFrame([] { Engine::get().findById("panel")->SetActive(true); });
        EXPECT_EQ(m.MediumBanner->visible(), c.visibleWhenShown) << label;
        if (c.visibleWhenShown) {
            // The banner was already up, so its visibility alone would prove nothing; the position
            // shows that the handler placed it again.
            EXPECT_EQ(m.MediumBanner->position(), AdPosition::BottomLeft) << label;
        }
        // A request leaves two traces even when no ad is available: the flag goes off and the
        // overlay comes up.
        EXPECT_EQ(!m.canshow_AppOpenAd, c.interstitialRequested) << label;
        EXPECT_EQ(overlayShown(), c.interstitialRequested) << label;
        // Where showing the panel took the banner down, it is put up again so that hiding the
        // panel has a banner it could remove.
        if (!c.visibleWhenShown) inFrame([&] { m.ShowMediumBanner(0); });
        inFrame([] { Engine::get().findById("panel")->SetActive(false); });
        EXPECT_EQ(m.MediumBanner->visible(), c.visibleAfterHidden) << label;
        TearDown();
    }
}

TEST_F(ads_medium_banner, WithoutAManagerItDoesNothing) {
    Engine::get().loadSceneFromText(R"({"objects": [{"id": "panel", "name": "Panel", "active": false,
        "components": [{"type": "MediumBannerHandler"}]}]})",
                                    "panel.json", 2);
    // Confirms the premise: a manager left over from an earlier test would make the rest of this
    // one meaningless.
    ASSERT_FALSE(AdmobAdsManager::Instance);
    inFrame([] { Engine::get().findById("panel")->SetActive(true); });
    inFrame([] { Engine::get().findById("panel")->SetActive(false); });
    for (const auto& l : Log::lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

// ---- inert placements -------------------------------------------------------------------------------

TEST_F(ads_medium_banner, InertPlacementsCarryTheirFlagsAndAskForNothing) {
    AdmobAdsManager& m = startUp("", 2, R"(, {"id": "calls", "name": "Calls", "active": false,
        "components": [{"type": "ADs_Calling", "Banner": true, "Med": true, "Inter": true},
                       {"type": "Intersitial_Ad"}, {"type": "SmallBanner", "SmallBannerBool": true},
                       {"type": "InsterialShow_Solo"}, {"type": "Ads_MainMenu"}]})");
    GameObject& o = *Engine::get().findById("calls");
    // Taken while the object is still inactive, so that whatever the placements log from their
    // activation on makes the count differ.
    const std::size_t lines = Log::lines().size();
    inFrame([&] { o.SetActive(true); });
    o.GetComponent<SmallBanner>()->hidebbaner2();
    // Long enough for a delayed request to show up, yet short of the manager's 20 s retry check,
    // which would add a log line of its own.
    run(2);
    inFrame([&] { o.SetActive(false); });
    EXPECT_TRUE(o.GetComponent<ADs_Calling>()->Banner && o.GetComponent<ADs_Calling>()->Med &&
                o.GetComponent<ADs_Calling>()->Inter);
    EXPECT_TRUE(o.GetComponent<SmallBanner>()->SmallBannerBool);
    EXPECT_EQ(Log::lines().size(), lines) << logText();
    EXPECT_TRUE(m.canshow_AppOpenAd);
    EXPECT_FALSE(overlayShown());
    EXPECT_FALSE(m.MediumBanner->visible());
}

// ---- connectivity watch ---------------------------------------------------------------------------

class ads_connectivity : public AdsTest {
  protected:
    // The panel is active in the JSON and carries a ShowProbe, so a component that hides it at the
    // start leaves "hidden" in the trace. The fields text goes straight after the type and has to
    // begin with a comma.
    void build(const char* type, const std::string& fields = R"(, "noInternetPanel": "#panel")") {
        Engine::get().loadSceneFromText(fmt::format(R"({{"objects": [
            {{"id": "watch", "name": "Watch", "components": [{{"type": "{}"{}}}]}},
            {{"id": "panel", "name": "NoInternet", "components": [{{"type": "ShowProbe"}}]}}]}})",
                                                    type, fields),
                                        "watch.json", 1);
    }
    static GameObject* panel() { return Engine::get().findById("panel"); }
};

TEST_F(ads_connectivity, ThePanelFollowsReachabilityWithinTheInterval) {
    for (const char* type : {"InternetChecker", "internet"}) {
        SetUp();
        // Set before the scene is built, because the first check runs at once and has to find the
        // device offline.
        setOnline(false);
        build(type);
        frames(1);
        EXPECT_TRUE(panel()->activeSelf()) << type;
        EXPECT_EQ(trace(),
                  (std::vector<std::string>{"shown:NoInternet", "hidden:NoInternet", "shown:NoInternet"}))
            << type << ": hidden at start, shown by the check that runs at once";
        setOnline(true);
        // With the one frame above this stays just under the 5 s interval, so the panel still
        // shows the old answer; the next 0.2 s cross it.
        run(4.9);
        EXPECT_TRUE(panel()->activeSelf()) << type;
        run(0.2);
        EXPECT_FALSE(panel()->activeSelf()) << type;
        Device::setReachabilityOverride(Reachability::ViaCarrier);
        // A run of one full interval is sure to contain a check, wherever in the interval it
        // starts.
        run(5);
        EXPECT_FALSE(panel()->activeSelf()) << type << ": carrier data counts as online";
        setOnline(false);
        run(5);
        EXPECT_TRUE(panel()->activeSelf()) << type;
        TearDown();
    }
}

TEST_F(ads_connectivity, ChecksRunOnGameTime) {
    build("InternetChecker");
    // Lets the first check run while the device is online. Otherwise it would show the panel at
    // once and the wait below would measure nothing.
    frames(1);
    Time::setTimeScale(0.1f);
    setOnline(false);
    // 48 s of real time are 4.8 s of game time; the 2.5 s below bring it to about 5.05 s and so
    // past the check.
    run(48);
    EXPECT_FALSE(panel()->activeSelf());
    run(2.5);
    EXPECT_TRUE(panel()->activeSelf()) << "the 5 s check came after 50 s of real time";
}

TEST_F(ads_connectivity, OnlyTheSurvivingWatchOutlivesItsScene) {
    for (auto [type, survives] : {std::pair{"InternetChecker", false}, std::pair{"internet", true}}) {
        SetUp();
        build(type);
        frames(1);
        // The next scene is empty, so whatever is not persistent goes away with the old one, the
        // panel included.
        Engine::get().loadSceneFromText(R"({"objects": []})", "next.json", 2);
        setOnline(false);
        run(5.1);
        // The search by InternetChecker has to find an "internet" component as well, so the same
        // lookup serves both rows.
        EXPECT_EQ(FindObjectOfType<InternetChecker>() != nullptr, survives) << type;
        if (survives) {
            // Its panel has to survive with it: here it did not, and every check skips it.
            EXPECT_EQ(countLevel(LogLevel::Error,
                                 "internet.CheckInternet: missing reference to GameObject in field "
                                 "noInternetPanel"),
                      0);
        }
        TearDown();
    }
}

TEST_F(ads_connectivity, WithoutAPanelTheChecksChangeNothing) {
    // The panel object is still in the scene, but the component has no reference to it. It
    // therefore stays active as authored, through the checks at 5 s and 10 s.
    build("InternetChecker", "");
    setOnline(false);
    run(11);
    EXPECT_TRUE(panel()->activeSelf());
    for (const auto& l : Log::lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST_F(ads_connectivity, AnIntervalTheClockCannotCountFallsBackToFiveSeconds) {
    // 1e-30 s is more than 0, yet rounds to no time at all on the engine's microsecond clock.
    for (const char* interval : {"0", "1e-30"}) {
        SCOPED_TRACE(interval);
        SetUp();
        // The interval is pasted in as JSON text, so it reaches the component as a number; the
        // same spelling has to come back in the logged message.
        build("InternetChecker",
              std::string(R"(, "noInternetPanel": "#panel", "checkInterval": )") + interval);
        frames(1);
        EXPECT_EQ(count("InternetChecker: checkInterval must be at least 0.001 s (it is " +
                        std::string(interval) + "); checking every 5 s"),
                  1);
        setOnline(false);
        // With the first frame this is about 4.82 s, before the fallback interval ends; 0.3 s more
        // passes it. An interval taken as zero would have shown the panel already.
        run(4.8);
        EXPECT_FALSE(panel()->activeSelf());
        run(0.3);
        EXPECT_TRUE(panel()->activeSelf());
        TearDown();
    }
}

}  // namespace
}  // namespace mewo::testing
