// The manager's banners: created and loaded hidden, shown, moved and hidden on request.
#include "ads_manager_support.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

class ads_banners : public AdsManagerTest {
  protected:
    static const char* kAll;
};
// Starts with a comma because scene() splices it in right after the manager's last built-in field.
const char* ads_banners::kAll = R"(, "Enable_SmallBanner": true, "Debug_On": true)";

TEST_F(ads_banners, EachBannerIsCreatedWithItsUnitSizeAndPositionAndLoadsHidden) {
    AdmobAdsManager& m = startUp(kAll);
    struct Expected {
        BannerView* view;
        std::string unit;
        AdSize size;
        AdPosition position;
    };
    // The adaptive and the first small banner share BannerId, so the views are told apart by size
    // and corner; the second small banner has a unit of its own.
    const Expected expected[] = {
        {m.AdaptiveBanner.get(), m.BannerId, AdSize::anchoredAdaptive(AdSize::FullWidth), AdPosition::Top},
        {m.SmallBanner.get(), m.BannerId, AdSize{320, 50, false}, AdPosition::TopLeft},
        {m.SmallBanner2.get(), adsettings::smallBanner2Id, AdSize{320, 50, false}, AdPosition::TopRight},
        {m.MediumBanner.get(), m.MediumBannerId, AdSize{300, 250, false}, AdPosition::BottomLeft},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(e.view);
        EXPECT_EQ(e.view->adUnitId(), e.unit);
        EXPECT_EQ(e.view->size(), e.size);
        EXPECT_EQ(e.view->position(), e.position);
        EXPECT_FALSE(e.view->visible());
        EXPECT_TRUE(e.view->loaded());
    }
    // The comparison covers order as well as content: the banner requests run between the rewarded
    // and the interstitial ones. Both small banners write the same text, hence the repeated line.
    EXPECT_EQ(linesWithAny({"--> Request"}),
              (std::vector<std::string>{"--> Request Rewarded Video", "--> Request Adaptive Banner",
                                        "--> Request Small Banner", "--> Request Small Banner",
                                        "--> Request Medium Banner", "--> Request Interstitial"}));
}

TEST_F(ads_banners, TheSecondSmallBannerUsesItsFixedUnitInBothModes) {
    for (const char* mode :
         {R"(, "isTest": true)", R"(, "isTest": false, "MainBannerId": "ca-app-pub-1/1")"}) {
        // Each mode gets a fresh fixture by hand, on top of the framework's own SetUp and TearDown
        // around the whole test, so both must tolerate being called repeatedly.
        SetUp();
        AdmobAdsManager& m = startUp(std::string(kAll) + mode);
        ASSERT_TRUE(m.SmallBanner2);
        EXPECT_EQ(m.SmallBanner2->adUnitId(), adsettings::smallBanner2Id) << mode;
        TearDown();
    }
}

TEST_F(ads_banners, TheMenuShowsTheSmallBannersInTheReverseOfTheirCreationCorners) {
    AdmobAdsManager& m = startUp(kAll);
    // The names cross over: ShowSmallBanner1 drives SmallBanner2, and ShowSmallBanner drives
    // SmallBanner. Position 2 is the top left and 3 the top right, so each view ends in the corner
    // where the other was created.
    inFrame([&] {
        m.ShowSmallBanner1(2);
        m.ShowSmallBanner(3);
    });
    EXPECT_TRUE(m.SmallBanner2->visible());
    EXPECT_EQ(m.SmallBanner2->position(), AdPosition::TopLeft);
    EXPECT_TRUE(m.SmallBanner->visible());
    EXPECT_EQ(m.SmallBanner->position(), AdPosition::TopRight);
    // The two show methods write the same line, so one call to each gives two.
    EXPECT_EQ(countExact("--> Show Small Banner"), 2);

    // Hiding everything leaves the second small banner on screen, across scene loads too.
    inFrame([&] { m.HideAllBanners(); });
    EXPECT_FALSE(m.SmallBanner->visible());
    EXPECT_TRUE(m.SmallBanner2->visible());
    Engine::get().loadSceneFromText(R"({"objects": []})", "house.json", 2);
    frames(2);
    EXPECT_TRUE(m.SmallBanner2->visible());
}

TEST_F(ads_banners, ShowingNeedsTheInternetHidingNeedsTheSdk) {
    AdmobAdsManager& m = startUp(kAll);
    setOnline(false);
    // The view exists and has loaded, so only the missing connection keeps it hidden.
    inFrame([&] { m.ShowMediumBanner(4); });
    EXPECT_FALSE(m.MediumBanner->visible());
    EXPECT_EQ(m.MediumBanner->position(), AdPosition::BottomLeft);
    EXPECT_EQ(countExact("--> Show Medium Banner"), 1) << "written even though nothing was shown";

    setOnline(true);
    // Position 6 is the centre, away from the creation corner, so this also proves that showing
    // moves the view.
    inFrame([&] { m.ShowMediumBanner(6); });
    EXPECT_TRUE(m.MediumBanner->visible());
    EXPECT_EQ(m.MediumBanner->position(), AdPosition::Center);
    setOnline(false);
    inFrame([&] { m.HideMediumBanner(); });
    EXPECT_FALSE(m.MediumBanner->visible()) << "no internet test on hiding";

    inFrame([&] { m.ShowAdaptiveBanner(1); });
    EXPECT_FALSE(m.AdaptiveBanner->visible());
    setOnline(true);
    inFrame([&] { m.ShowAdaptiveBanner(1); });
    EXPECT_TRUE(m.AdaptiveBanner->visible());
    EXPECT_EQ(m.AdaptiveBanner->position(), AdPosition::Bottom);
    // The banner is on screen at this point; with the flag cleared, neither hide call may touch
    // it.
    m.SDK_Intialized = false;  // as before initialisation
    inFrame([&] {
        m.HideAdaptiveBanner();
        m.HideAllBanners();
    });
    EXPECT_TRUE(m.AdaptiveBanner->visible());
    // HideAdaptiveBanner writes its line even though the banner stays visible, and HideAllBanners
    // adds no second one.
    EXPECT_EQ(countExact("--> Hide Adaptive Banner"), 1);
}

TEST_F(ads_banners, SmallBannersDoNothingWhileDisabled) {
    AdmobAdsManager& m = startUp(R"(, "Debug_On": true)");
    EXPECT_FALSE(m.SmallBanner || m.SmallBanner2);
    // Only the adaptive and the medium banner are made when the small ones are off.
    EXPECT_EQ(network().banners().size(), 2u);
    inFrame([&] {
        m.ShowSmallBanner1(2);
        m.ShowSmallBanner(3);
        m.HideSmallBanner();
    });
    EXPECT_EQ(count("Small Banner"), 0);

    // Views made while enabled stay as they are once the flag goes off.
    SetUp();
    AdmobAdsManager& n = startUp(kAll);
    inFrame([&] { n.ShowSmallBanner(3); });
    // One small banner is visible and the other hidden when the flag goes off, so the checks below
    // catch both a hide and a show that ignore it.
    n.Enable_SmallBanner = false;
    inFrame([&] {
        n.HideSmallBanner();
        n.ShowSmallBanner1(2);
    });
    EXPECT_TRUE(n.SmallBanner->visible());
    EXPECT_FALSE(n.SmallBanner2->visible());
    EXPECT_EQ(countExact("--> Hide Small Banner"), 0);
    // The one line comes from the show made while the flag was still on.
    EXPECT_EQ(countExact("--> Show Small Banner"), 1);
}

TEST_F(ads_banners, BeforeAnyViewExistsShowAndHideDoNothing) {
    setOnline(false);
    // create is used without startUp's run, and offline, so that the calls below meet a manager
    // that has made no views.
    AdmobAdsManager& m = create(kAll);
    inFrame([&] {
        m.ShowAdaptiveBanner(0);
        m.ShowSmallBanner(3);
        m.ShowSmallBanner1(2);
        m.ShowMediumBanner(4);
        m.HideAdaptiveBanner();
        m.HideSmallBanner();
        m.HideMediumBanner();
        m.HideAllBanners();
        m.IsSmallAdaptiveBannerReady();
    });
    // kAll turns the debug lines on, so silence means that each call returned before writing its
    // line. That differs from the offline case with an existing view, where the show line is still
    // written.
    EXPECT_EQ(count("-->"), 0);
    EXPECT_TRUE(network().banners().empty());
}

TEST_F(ads_banners, DebugLinesOnlyWithDebugOn) {
    AdmobAdsManager& m = startUp(R"(, "Enable_SmallBanner": true)");
    inFrame([&] {
        m.ShowAdaptiveBanner(0);
        m.ShowSmallBanner(3);
        m.ShowSmallBanner1(2);
        m.ShowMediumBanner(4);
        m.HideAdaptiveBanner();
        m.HideSmallBanner();
        m.HideMediumBanner();
        m.HideAllBanners();
    });
    // Confirms that the views were there to act on, so the silence checked next comes from
    // Debug_On being off and not from calls that had nothing to do.
    EXPECT_TRUE(m.AdaptiveBanner && m.SmallBanner && m.SmallBanner2 && m.MediumBanner);
    EXPECT_EQ(count("-->"), 0) << logText();
}

TEST_F(ads_banners, ARequestThatReplacesAViewTakesTheOldOneOffTheScreen) {
    AdmobAdsManager& m = startUp(kAll);
    inFrame([&] {
        m.ShowSmallBanner1(2);
        m.ShowMediumBanner(4);
    });
    // These copies keep the old views within reach once the manager's own fields point to the new
    // ones.
    auto oldSmall2 = m.SmallBanner2;
    auto oldMedium = m.MediumBanner;
    inFrame([&] { m.Intilize(); });
    run(2);
    // One load belongs to startUp and the other to the repeated Intilize.
    EXPECT_EQ(countExact("Load All Ads"), 2);
    EXPECT_TRUE(oldSmall2->destroyed());
    EXPECT_TRUE(oldMedium->destroyed());
    EXPECT_FALSE(oldSmall2->visible());
    EXPECT_NE(m.SmallBanner2, oldSmall2);
    const auto onScreen = network().banners();
    // Four and not eight: the replaced views have left the network's list. The new ones load
    // hidden, even where the old one was showing.
    EXPECT_EQ(onScreen.size(), 4u);
    for (const auto& b : onScreen) EXPECT_FALSE(b.visible) << b.unitId;
}

TEST_F(ads_banners, EachReadinessCallAddsAListenerToTheAdaptiveBannersLoads) {
    AdmobAdsManager& m = startUp();
    const std::string line = "Banner view loaded an ad with response : " + std::string(adtext::ResponseInfo);
    inFrame([&] {
        m.IsSmallAdaptiveBannerReady();
        m.IsSmallAdaptiveBannerReady();
    });
    // The listeners came after the first load had finished, so the flag stays false until the
    // banner loads again.
    EXPECT_FALSE(m.AdaptiveBannerLoaded);
    run(60);  // the refresh of the adaptive banner, 60 s after it loaded
    // One load, two listeners, two lines.
    EXPECT_EQ(countExact(line), 2);
    EXPECT_TRUE(m.AdaptiveBannerLoaded);

    setOnline(false);
    inFrame([&] { m.IsSmallAdaptiveBannerReady(); });  // offline: no listener
    setOnline(true);
    run(60);
    // The second refresh adds two more lines, 2 + 2 = 4; a listener added by the offline call
    // would have made it 5.
    EXPECT_EQ(countExact(line), 4);
}

}  // namespace
}  // namespace mewo::testing
