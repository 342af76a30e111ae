// The ad manager's core: registration, unit identifiers, the internet test, the app-open format and
// the loading-ad overlay shared by every full-screen format.
#include "ads/AdmobAdsManager.h"

#include <fmt/format.h>

#include "platform/device/device.h"

namespace mewo {

// Keeps one app-open ad in memory and a loading overlay around full-screen shows. A load stores
// the ad, stamps its expiry and attaches handlers; a show checks all of that, and closing or
// failing to open starts the next load. The handlers of the other full-screen formats end in the
// same loadingoff(), which also reopens the gate canshow_AppOpenAd after a delay. Unit identifiers
// have to be chosen before the first request, because each load reads the active identifier when
// it is called.
Ref<AdmobAdsManager> AdmobAdsManager::Instance;
// Holds the delegate of the latest rewarded show that was started. Rewards are not delivered
// through it: each show captures its own copy of the delegate.
AdmobAdsManager::RewardUserDelegate AdmobAdsManager::NotifyReward;

void AdmobAdsManager::registerInstance() {
    Instance = this;
    DontDestroyOnLoad(gameObject());
}

// Awake calls this before Intilize(), which may request a rewarded ad at once and would otherwise
// pass an empty RewardedId. In test mode both banner identifiers get the same test unit.
void AdmobAdsManager::chooseUnitIds() {
    if (isTest) {
        BannerId = testunits::Banner;
        MediumBannerId = testunits::Banner;
        InterstitialID = testunits::Interstitial;
        RewardedId = testunits::Rewarded;
        RewardedInterstitialId = testunits::RewardedInterstitial;
        AdOpenId = testunits::AppOpen;
    } else {
        BannerId = MainBannerId;
        MediumBannerId = MainMediumBannerId;
        InterstitialID = MainInterstitialID;
        RewardedId = MainRewardedId;
        RewardedInterstitialId = MainRewardedInterstitialId;
        AdOpenId = MainAdOpenId;
    }
}

// Tells whether the device reports a network route, carrier or local; any other value counts as
// offline. It sends no request, so a true result does not promise that an ad server answers.
bool AdmobAdsManager::InternetCheck() {
    const Reachability r = Device::reachability();
    return r == Reachability::ViaCarrier || r == Reachability::ViaLocalNetwork;
}

// Takes a plain C string, so a message built at run time tests Debug_On at its own call site, as
// the interstitial's failure handler does.
void AdmobAdsManager::debugLog(const char* text) const {
    if (Debug_On) Log::info(text);
}

// ---- app-open ----------------------------------------------------------------------------------

void AdmobAdsManager::RequestAppOpen() {
    Log::info("Loading app open ad.");
    AppOpenAd::Load(
        AdOpenId, AdRequest{},
        callback("AppOpenAdLoaded", [this](std::shared_ptr<AppOpenAd> ad, std::optional<AdError> error) {
            // Both failure exits leave _appOpenAd and _expireTime as they were, so an ad loaded
            // earlier stays available under its own expiry.
            if (error) {
                Log::error("App open ad failed to load an ad with error : " + error->toString());
                return;
            }
            if (!ad) {
                Log::error("Unexpected error: App open ad load event fired with  null ad and null error.");
                return;
            }
            Log::info("App open ad loaded with response : " + responseText(ad->GetResponseInfo()));
            _appOpenAd = ad;
            // The expiry counts from the moment the load finishes, not from the request. With the
            // four-hour TIMEOUT, an ad that arrives at 10:00 can be shown until just before 14:00.
            _expireTime = Device::now().addSeconds(TIMEOUT);
            RegisterEventHandlers(*ad);
        }));
}

// Handlers belong to one ad object, so they are attached again after every successful load.
// Without them a closed ad would neither clear the overlay nor request its successor.
void AdmobAdsManager::RegisterEventHandlers(AppOpenAd& ad) {
    ad.OnAdPaid = callback("AppOpenAdPaid", [](const AdValue& v) {
        Log::info(fmt::format("App open ad paid {0} {1}.", v.value, v.currencyCode));
    });
    ad.OnAdImpressionRecorded =
        callback("AppOpenAdImpression", [] { Log::info("App open ad recorded an impression."); });
    ad.OnAdClicked = callback("AppOpenAdClicked", [] { Log::info("App open ad was clicked."); });
    ad.OnAdFullScreenContentOpened =
        callback("AppOpenAdOpened", [] { Log::info("App open ad full screen content opened."); });
    ad.OnAdFullScreenContentClosed = callback("AppOpenAdClosed", [this] {
        Log::info("App open ad full screen content closed.");
        loadingoff();
        // An app-open ad can be shown only once, so the next one is requested as soon as this one
        // is gone. The failure handler below does the same.
        RequestAppOpen();
    });
    ad.OnAdFullScreenContentFailed = callback("AppOpenAdFailedToOpen", [this](const AdError& error) {
        Log::error("App open ad failed to open full screen content with error : " + error.toString());
        loadingoff();
        RequestAppOpen();
    });
}

// Does not look at canshow_AppOpenAd. OnApplicationPause tests that gate before calling, while the
// interstitial's close handler calls here directly.
void AdmobAdsManager::ShowAppOpenAd() {
    if (InternetCheck()) StartRoutine(ShowAppOpenAd_L());
}

// Asks the SDK to show the ad before the first wait, then keeps the overlay filling for two
// seconds. The overlay runs its full time even when no ad was ready.
Routine AdmobAdsManager::ShowAppOpenAd_L() {
    if (InternetCheck()) Loading->SetActive(true);
    if (image) image->setFillAmount(0);
    double timer = 0;
    const double duration = 2;
    // The null test must come first, since CanShowAd() is called through the pointer. The
    // comparison is strict, so an ad is refused from the exact instant of its expiry.
    if (_appOpenAd && _appOpenAd->CanShowAd() && Device::now() < _expireTime) {
        Log::info("Showing app open ad.");
        _appOpenAd->Show();
    } else {
        Log::info("App open ad is not ready yet.");
    }
    while (timer < duration) {
        // Unscaled time keeps the bar moving when the game's time scale is zero. After 0.5 s of
        // the 2 s the fill is 0.25.
        timer += Time::unscaledDeltaTime();
        if (image) image->setFillAmount(static_cast<float>(timer / duration));
        co_await Wait::frame();
    }
    Loading->SetActive(false);
}

// ---- loading-ad overlay ----------------------------------------------------------------------------

void AdmobAdsManager::loadingoff() {
    Loading->SetActive(false);
    Log::info("Loading Off Event");
    // Reopens the app-open gate five seconds after an ad ends: closed at second 30, allowed again
    // at second 35. The method is looked up by name, so the string must match the entry in
    // describe().
    if (!canshow_AppOpenAd) Invoke("AllowAppopen", 5);
}

void AdmobAdsManager::AllowAppopen() {
    canshow_AppOpenAd = true;
}

// Shared wait for the rewarded flow, which resumes only when the fill is done. Each call starts
// from an empty bar and ends with the overlay hidden, so back-to-back calls restart the bar. With
// a duration of 8, two seconds give a fill of 0.25.
Routine AdmobAdsManager::AnimateFill(float duration) {
    if (image) image->setFillAmount(0);
    if (Loading) Loading->SetActive(true);
    double timer = 0;
    while (timer < duration) {
        timer += Time::unscaledDeltaTime();
        if (image) image->setFillAmount(static_cast<float>(timer / duration));
        co_await Wait::frame();
    }
    if (Loading) Loading->SetActive(false);
}

// ---- description -----------------------------------------------------------------------------------

void AdmobAdsManager::describe(Describe<AdmobAdsManager>& d) {
    // Entries added with field name the data member itself; those added with property go through a
    // const getter, which keeps the active identifiers and state flags read-only by that route.
    d.field("isTest", &AdmobAdsManager::isTest)
        .field("Debug_On", &AdmobAdsManager::Debug_On)
        .field("SDK_Intialized", &AdmobAdsManager::SDK_Intialized)
        .field("Enable_AdaptiveBanner", &AdmobAdsManager::Enable_AdaptiveBanner)
        .field("Enable_SmallBanner", &AdmobAdsManager::Enable_SmallBanner)
        .field("Enable_MediumBanner", &AdmobAdsManager::Enable_MediumBanner)
        .field("Enable_AppOpen", &AdmobAdsManager::Enable_AppOpen)
        .field("Enable_Admob_RewardedVideo", &AdmobAdsManager::Enable_Admob_RewardedVideo)
        .field("Enable_Admob_RewardedInterstitial", &AdmobAdsManager::Enable_Admob_RewardedInterstitial)
        .property("BannerId", &AdmobAdsManager::getBannerId)
        .property("MediumBannerId", &AdmobAdsManager::getMediumBannerId)
        .property("InterstitialID", &AdmobAdsManager::getInterstitialID)
        .property("RewardedId", &AdmobAdsManager::getRewardedId)
        .property("RewardedInterstitialId", &AdmobAdsManager::getRewardedInterstitialId)
        .property("AdOpenId", &AdmobAdsManager::getAdOpenId)
        .field("MainAppId", &AdmobAdsManager::MainAppId)
        .field("MainBannerId", &AdmobAdsManager::MainBannerId)
        .field("MainMediumBannerId", &AdmobAdsManager::MainMediumBannerId)
        .field("MainInterstitialID", &AdmobAdsManager::MainInterstitialID)
        .field("MainRewardedId", &AdmobAdsManager::MainRewardedId)
        .field("MainRewardedInterstitialId", &AdmobAdsManager::MainRewardedInterstitialId)
        .field("MainAdOpenId", &AdmobAdsManager::MainAdOpenId)
        .field("Loading", &AdmobAdsManager::Loading)
        .property("AdaptiveBannerLoaded", &AdmobAdsManager::getAdaptiveBannerLoaded)
        .property("InstertialAdShowed", &AdmobAdsManager::getInstertialAdShowed)
        .property("RewardedAdShowed", &AdmobAdsManager::getRewardedAdShowed)
        .property("RewardedAdLoaded", &AdmobAdsManager::getRewardedAdLoaded)
        .property("canshow_AppOpenAd", &AdmobAdsManager::getcanshow_AppOpenAd)
        .field("image", &AdmobAdsManager::image)
        .field("NoAd_Feedback", &AdmobAdsManager::NoAd_Feedback)
        // Scene controls.
        .method("ShowAppOpenAd", &AdmobAdsManager::ShowAppOpenAd)
        .method("ShowInterstitial", &AdmobAdsManager::ShowInterstitial)
        .method("ShowAdaptiveBanner", &AdmobAdsManager::ShowAdaptiveBanner)
        .method("ShowSmallBanner", &AdmobAdsManager::ShowSmallBanner)
        .method("ShowSmallBanner1", &AdmobAdsManager::ShowSmallBanner1)
        .method("ShowMediumBanner", &AdmobAdsManager::ShowMediumBanner)
        .method("HideAdaptiveBanner", &AdmobAdsManager::HideAdaptiveBanner)
        .method("HideSmallBanner", &AdmobAdsManager::HideSmallBanner)
        .method("HideMediumBanner", &AdmobAdsManager::HideMediumBanner)
        .method("HideAllBanners", &AdmobAdsManager::HideAllBanners)
        .method("IsSmallAdaptiveBannerReady", &AdmobAdsManager::IsSmallAdaptiveBannerReady)
        .method("Intilize", &AdmobAdsManager::Intilize)
        .method("LoadAllAds", &AdmobAdsManager::LoadAllAds)
        // Scheduled by name.
        .method("AllowAppopen", &AdmobAdsManager::AllowAppopen)
        .method("checkIntilize", &AdmobAdsManager::checkIntilize);
}

MEWO_REGISTER(AdmobAdsManager)

}  // namespace mewo
