#pragma once
// The game's one advertising component. Created with the start-up scene, it registers itself as
// AdmobAdsManager::Instance, survives every scene load, and is the only way the rest of the game
// reaches advertising: interstitials, rewarded ads with a reward callback, banners, and app-open
// ads when the app returns to the front.
//
// One class, in files by concern:
//   AdmobAdsManager.cpp             registration, unit identifiers, internet test, app-open format,
//                                   the loading-ad overlay
//   AdmobAdsManager_Banners.cpp     the four banners
//   AdmobAdsManager_FullScreen.cpp  interstitial, rewarded and rewarded interstitial, rewards
//   AdmobAdsManager_Startup.cpp     creation sequence, consent, SDK initialisation and its retries,
//                                   loading every format, the return to the front
#include <chrono>
#include <memory>
#include <string>

#include "ads/ad_settings.h"
#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/engine.h"
#include "platform/device/clock.h"
#include "platform/ui/feedback.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

class AdmobAdsManager : public Behaviour {
  public:
    using RewardUserDelegate = platform::RewardUserDelegate;

    // ---- authored --------------------------------------------------------------------------
    bool isTest = false;
    bool Debug_On = false;
    bool SDK_Intialized = false;
    bool Enable_AdaptiveBanner = true;
    bool Enable_SmallBanner = false;
    bool Enable_MediumBanner = true;
    bool Enable_AppOpen = true;
    bool Enable_Admob_RewardedVideo = true;
    bool Enable_Admob_RewardedInterstitial = false;

    // ---- active unit identifiers, chosen at creation ------------------------------------------
    std::string BannerId;
    std::string MediumBannerId;
    std::string InterstitialID;
    std::string RewardedId;
    std::string RewardedInterstitialId;
    std::string AdOpenId;

    // ---- production identifiers (defaults from the build settings) ------------------------------
    std::string MainAppId;
    std::string MainBannerId = adsettings::mainBannerId;
    std::string MainMediumBannerId = adsettings::mainMediumBannerId;
    std::string MainInterstitialID = adsettings::mainInterstitialId;
    std::string MainRewardedId = adsettings::mainRewardedId;
    std::string MainRewardedInterstitialId = adsettings::mainRewardedInterstitialId;
    std::string MainAdOpenId = adsettings::mainAppOpenId;

    // ---- SDK handles ---------------------------------------------------------------------------
    std::shared_ptr<BannerView> AdaptiveBanner;
    std::shared_ptr<BannerView> SmallBanner;
    std::shared_ptr<BannerView> MediumBanner;
    std::shared_ptr<BannerView> SmallBanner2;
    std::shared_ptr<InterstitialAd> Interstitial;
    std::shared_ptr<RewardedAd> rewardedAd;
    std::shared_ptr<RewardedInterstitialAd> _rewardedInterstitialAd;
    std::shared_ptr<AppOpenAd> _appOpenAd;

    // The loading-ad overlay (required) and the fill bar inside it (optional).
    Ref<GameObject> Loading;
    std::shared_ptr<ConsentForm> _consentForm;

    // ---- state (not authored) ------------------------------------------------------------------
    bool AdaptiveBannerLoaded = false;
    bool InstertialAdShowed = false;
    bool RewardedAdShowed = false;
    bool RewardedAdLoaded = false;
    bool canshow_AppOpenAd = false;
    // Lifetime of a loaded app-open ad.
    static constexpr std::chrono::seconds TIMEOUT = std::chrono::hours(4);
    LocalDateTime _expireTime;
    Ref<Image> image;
    // Optional: says "No ad available, try again later" when a rewarded ad was asked for and none
    // came (none ready, or no internet), so the button that asked is not silent.
    Ref<FeedbackText> NoAd_Feedback;

    static Ref<AdmobAdsManager> Instance;

    // ---- engine hooks --------------------------------------------------------------------------
    void Awake() override;
    void OnApplicationPause(bool paused) override;

    // ---- core (AdmobAdsManager.cpp) --------------------------------------------------------------
    bool InternetCheck();
    void ShowAppOpenAd();

    // ---- banners (AdmobAdsManager_Banners.cpp) ---------------------------------------------------
    void ShowAdaptiveBanner(int position);
    void ShowSmallBanner(int position);
    void ShowSmallBanner1(int position);
    void ShowMediumBanner(int position);
    void HideAdaptiveBanner();
    void HideSmallBanner();
    void HideMediumBanner();
    void HideAllBanners();
    void IsSmallAdaptiveBannerReady();

    // ---- full-screen (AdmobAdsManager_FullScreen.cpp) --------------------------------------------
    void ShowInterstitial();
    void ShowRewardedVideo(RewardUserDelegate _delegate);

    // ---- start-up (AdmobAdsManager_Startup.cpp) ----------------------------------------------------
    void Intilize();
    void LoadAllAds();

    // The reward callback of the most recent rewarded show (read-only view for tests and tools).
    static const RewardUserDelegate& lastRewardCallback() { return NotifyReward; }

    static void describe(Describe<AdmobAdsManager>& d);

  private:
    // core
    void registerInstance();
    void chooseUnitIds();
    void RequestAppOpen();
    Routine ShowAppOpenAd_L();
    void loadingoff();
    void AllowAppopen();
    Routine AnimateFill(float duration);
    void RegisterEventHandlers(AppOpenAd& ad);

    // banners
    void RequestAdaptiveBanner();
    void RequestSmallBanner();
    void RequestSmallBanner1();
    void RequestMediumBanner();
    std::shared_ptr<BannerView> replaceBanner(std::shared_ptr<BannerView>& field, const std::string& unit,
                                              AdSize size, AdPosition position);

    // full-screen
    void RequestInterstitial();
    void RequestRewardedVideo();
    void RequestRewardedInstertialVideo();
    void DestroyRewardedInstertialAd();
    void RegisterEventHandlers(InterstitialAd& ad);
    void RegisterEventHandlers(RewardedInterstitialAd& ad);
    void RegisterEventHandlers(RewardedAd& ad);
    Routine ShowInterstitial_L();
    Routine ShowRewardedVideo_L(RewardUserDelegate _delegate);
    bool TryShowRewarded(const RewardUserDelegate& _delegate);
    void sayNoAd();
    void ShowRewardAd(const std::shared_ptr<FullScreenAd>& ad, const RewardUserDelegate& _delegate,
                      const std::string& debugTag);

    // start-up
    void Intilize1();
    void checkIntilize();
    void OnConsentInfoUpdated(const std::optional<FormError>& error);
    void LoadConsentForm();
    void OnLoadConsentForm(const std::shared_ptr<ConsentForm>& consentForm,
                           const std::optional<FormError>& error);
    void LoadForm();
    void OnShowForm(const std::optional<FormError>& error);

    // "--> " lines, written only with Debug_On.
    void debugLog(const char* text) const;

    // An SDK callback into this manager: run guarded as "AdmobAdsManager.<op>"; if the manager is
    // gone by then, the guarded error line is written instead.
    template <class F>
    auto callback(const char* op, F fn) {
        return [self = Ref<AdmobAdsManager>(this), op, fn = std::move(fn)](auto&&... args) {
            if (!self) {
                reportError("AdmobAdsManager", op, "missing reference to AdmobAdsManager");
                return;
            }
            guarded(*self, op, [&] { fn(args...); });
        };
    }

    // Read-only views of the state flags and active identifiers, for scripts and tests.
    const std::string& getBannerId() const { return BannerId; }
    const std::string& getMediumBannerId() const { return MediumBannerId; }
    const std::string& getInterstitialID() const { return InterstitialID; }
    const std::string& getRewardedId() const { return RewardedId; }
    const std::string& getRewardedInterstitialId() const { return RewardedInterstitialId; }
    const std::string& getAdOpenId() const { return AdOpenId; }
    bool getAdaptiveBannerLoaded() const { return AdaptiveBannerLoaded; }
    bool getInstertialAdShowed() const { return InstertialAdShowed; }
    bool getRewardedAdShowed() const { return RewardedAdShowed; }
    bool getRewardedAdLoaded() const { return RewardedAdLoaded; }
    bool getcanshow_AppOpenAd() const { return canshow_AppOpenAd; }

    static RewardUserDelegate NotifyReward;
};

// The SDK's response information as the manager logs it: nothing when there is none.
inline std::string responseText(const std::optional<std::string>& info) {
    return info ? *info : std::string();
}

}  // namespace mewo
