// Banner views: on screen from creation, loads and refreshes on real time, position and size.
#include "ads_test_support.h"

namespace mewo::testing {
namespace {

// Checks banner views against the simulated ad network: what a view reports before and after a
// load, when it refreshes, and which views the network lists. The fixture starts the network and
// runs one second, so initialisation is over and the tests begin at 1.0 s of real time. Each
// timing test attaches listeners, asks for a load and then steps the clock to either side of the
// moment it checks, because a load takes 0.5 s.
class ads_sdk_banners : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        network().initialize({});
        run(1);
    }
};

TEST_F(ads_sdk_banners, AViewIsOnScreenFromCreationAndLoadsAfterTheLatency) {
    auto view = BannerView::Create(testunits::Banner, AdSize::Banner(), AdPosition::TopLeft);
    EXPECT_TRUE(view->visible());
    EXPECT_EQ(view->position(), AdPosition::TopLeft);
    EXPECT_EQ(view->size(), (AdSize{320, 50, false}));
    EXPECT_FALSE(view->GetResponseInfo()) << "nothing loaded yet";
    int first = 0, second = 0;
    view->AddLoadedListener([&] { ++first; });
    view->AddLoadedListener([&] { ++second; });
    view->LoadAd(AdRequest{});
    // 0.4 s is 24 steps, short of the 0.5 s latency; the next 12 steps pass it, and one load then
    // calls both listeners.
    run(0.4);
    EXPECT_EQ(first, 0);
    run(0.2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(view->loaded());
    EXPECT_EQ(view->GetResponseInfo(), std::optional<std::string>(adtext::ResponseInfo));

    view->Hide();
    EXPECT_FALSE(view->visible());
    view->Show();
    view->SetPosition(AdPosition::BottomRight);
    EXPECT_TRUE(view->visible());
    EXPECT_EQ(view->position(), AdPosition::BottomRight);
    view->SetPosition(6);
    EXPECT_EQ(view->position(), AdPosition::Center);
    // The view is already centred by code 6, so the position alone cannot tell whether code 9 was
    // refused; the log line shows it.
    view->SetPosition(9);
    EXPECT_EQ(view->position(), AdPosition::Center);
    EXPECT_EQ(count("[ads-sdk] banner " + std::string(testunits::Banner) +
                    ": unknown position code 9, staying centre"),
              1);
}

TEST_F(ads_sdk_banners, ALoadedViewRefreshesEverySixtySecondsOfRealTimeWhileItExists) {
    auto view = BannerView::Create(testunits::Banner, AdSize::Banner(), AdPosition::Top);
    int loads = 0;
    view->AddLoadedListener([&] { ++loads; });
    view->LoadAd(AdRequest{});  // loads at 1.5 s
    view->Hide();               // hidden views refresh too
    Time::setTimeScale(0.1f);   // real time, not game time
    // At scale 0.1 these 60 s are only 6 s of game time, so a refresh counted in game time would
    // be missing below.
    run(60);
    EXPECT_EQ(loads, 1);
    run(0.6);  // 61.6 s: the refresh due at 61.5 s
    EXPECT_EQ(loads, 2);
    run(60);
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(view->loadCount(), 3);

    // Offline, a refresh fails and the view keeps its ad; the next one online loads again.
    std::vector<std::string> failures;
    view->OnBannerAdLoadFailed = [&](const AdError& e) { failures.push_back(e.message); };
    setOnline(false);
    run(60);
    EXPECT_EQ(loads, 3);
    EXPECT_EQ(failures, std::vector<std::string>{adtext::NetworkUnreachable});
    EXPECT_TRUE(view->loaded());
    setOnline(true);
    // The failed refresh at 181.5 s did not end the schedule: the next one is due at 241.5 s, and
    // this run ends at 241.6 s.
    run(60);
    EXPECT_EQ(loads, 4);

    view->Destroy();
    EXPECT_FALSE(view->visible());
    // Long enough for two more refreshes, had the schedule survived Destroy.
    run(130);
    EXPECT_EQ(loads, 4) << "a destroyed view is gone for good";
}

TEST_F(ads_sdk_banners, AViewThatNeverLoadedDoesNotRefresh) {
    auto view = BannerView::Create("", AdSize::Banner(), AdPosition::Top);
    std::vector<std::string> failures;
    int loads = 0;
    view->OnBannerAdLoadFailed = [&](const AdError& e) { failures.push_back(e.message); };
    view->AddLoadedListener([&] { ++loads; });
    view->LoadAd(AdRequest{});
    // More than two refresh periods pass, yet one failure is reported: a failed first load is not
    // retried.
    run(130);
    EXPECT_EQ(failures, std::vector<std::string>{adtext::InvalidAdUnit});
    EXPECT_EQ(loads, 0);
}

TEST_F(ads_sdk_banners, ANewLoadReplacesTheOneInFlight) {
    auto view = BannerView::Create(testunits::Banner, AdSize::Banner(), AdPosition::Top);
    int loads = 0;
    view->AddLoadedListener([&] { ++loads; });
    view->LoadAd(AdRequest{});
    run(0.25);
    // Asked at 1.25 s, so the load is due at 1.75 s; the first request would have arrived at 1.5 s
    // and made the count 2.
    view->LoadAd(AdRequest{});
    run(1);
    EXPECT_EQ(loads, 1);
    run(60);
    EXPECT_EQ(loads, 2) << "one refresh schedule, not two";
}

TEST_F(ads_sdk_banners, TheNetworkListsTheViewsOnScreenUntilTheyAreDestroyed) {
    auto a = BannerView::Create("a", AdSize::Banner(), AdPosition::TopLeft);
    {
        auto b = BannerView::Create("b", AdSize::MediumRectangle(), AdPosition::BottomLeft);
        b->Hide();
    }  // dropped without Destroy: it stays, out of everyone's reach, as on a phone
    // The network itself keeps views alive, in creation order, and hidden ones stay listed with
    // visible false.
    auto list = network().banners();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].unitId, "a");
    EXPECT_TRUE(list[0].visible);
    EXPECT_EQ(list[1].unitId, "b");
    EXPECT_FALSE(list[1].visible);
    EXPECT_EQ(list[1].size, (AdSize{300, 250, false}));
    a->Destroy();
    list = network().banners();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].unitId, "b");
}

TEST_F(ads_sdk_banners, AdaptiveSizeFollowsTheScreen) {
    EXPECT_EQ(AdSize::anchoredAdaptive(AdSize::FullWidth), (AdSize{732, 62, true}));
    // The same height as for the full 732 width: height comes from the screen, not from the
    // requested width.
    EXPECT_EQ(AdSize::anchoredAdaptive(400), (AdSize{400, 62, true}));
    network().setScreenSize(412, 732);  // portrait
    EXPECT_EQ(AdSize::anchoredAdaptive(AdSize::FullWidth), (AdSize{412, 90, true}));
    network().setScreenSize(800, 200);
    EXPECT_EQ(AdSize::anchoredAdaptive(AdSize::FullWidth), (AdSize{800, 32, true}));
}

}  // namespace
}  // namespace mewo::testing
