// The ad manager's full-screen side: the interstitial, the rewarded ad and the rewarded interstitial,
// how a show request waits behind the loading-ad overlay, and how an earned reward reaches the
// feature that asked for it.
#include <fmt/format.h>

#include "ads/AdmobAdsManager.h"

namespace mewo {

// ---- requests ------------------------------------------------------------------------------------

void AdmobAdsManager::RequestInterstitial() {
    // The old ad is destroyed before the new load starts, so the field is empty until the load
    // succeeds and a show in between finds nothing to open.
    if (Interstitial) {
        Interstitial->Destroy();
        Interstitial.reset();
    }
    Log::info("Loading the interstitial ad.");
    InterstitialAd::Load(
        InterstitialID, AdRequest{},
        callback(
            "InterstitialAdLoaded", [this](std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error) {
                // A missing ad counts as a failure even without an error, in which case the logged
                // reason is empty. The field then stays empty until a later request succeeds.
                if (!ad || error) {
                    Log::info("interstitial ad failed to load an ad with error : " +
                              (error ? error->toString() : ""));
                    return;
                }
                Log::info("Interstitial ad loaded with response : " + responseText(ad->GetResponseInfo()));
                Interstitial = ad;
                // Attached only once the ad is stored; its close and failure handlers are what
                // keep the cycle of show and reload going.
                RegisterEventHandlers(*ad);
            }));
    debugLog("--> Request Interstitial");
}

// Runs from Intilize() before the SDK is asked to initialise, from the close and failure handlers,
// and from a show when the format is not enabled. Any ad still held is given up first, so calling
// this while one is ready discards it.
void AdmobAdsManager::RequestRewardedVideo() {
    if (rewardedAd) {
        rewardedAd->Destroy();
        rewardedAd.reset();
    }
    Log::info("Loading the rewarded ad.");
    RewardedAd::Load(
        RewardedId, AdRequest{},
        callback("RewardedAdLoaded", [this](std::shared_ptr<RewardedAd> ad, std::optional<AdError> error) {
            if (!ad || error) {
                Log::info("Rewarded ad failed to load an ad with error : " +
                          (error ? error->toString() : ""));
                return;
            }
            Log::info("Rewarded ad loaded with response : " + responseText(ad->GetResponseInfo()));
            rewardedAd = ad;
            RegisterEventHandlers(*ad);
        }));
    debugLog("--> Request Rewarded Video");
}

void AdmobAdsManager::RequestRewardedInstertialVideo() {
    if (_rewardedInterstitialAd) DestroyRewardedInstertialAd();
    Log::info("Loading rewarded interstitial ad.");
    RewardedInterstitialAd::Load(
        RewardedInterstitialId, AdRequest{},
        callback("RewardedInterstitialAdLoaded", [this](std::shared_ptr<RewardedInterstitialAd> ad,
                                                        std::optional<AdError> error) {
            // The two failures are logged apart: a reported error carries its own text, while a
            // null ad without an error is logged as unexpected.
            if (error) {
                Log::error("Rewarded interstitial ad failed to load an ad with error : " + error->toString());
                return;
            }
            if (!ad) {
                Log::error(
                    "Unexpected error: Rewarded interstitial load event fired with null ad and null error.");
                return;
            }
            Log::info("Rewarded interstitial ad loaded with response : " +
                      responseText(ad->GetResponseInfo()));
            _rewardedInterstitialAd = ad;
            RegisterEventHandlers(*ad);
        }));
    debugLog("--> Request Rewarded Instertial Video");
}

// Destroys the SDK object before dropping the manager's reference, because after the reset this
// field can no longer reach it. An empty field is left alone.
void AdmobAdsManager::DestroyRewardedInstertialAd() {
    if (!_rewardedInterstitialAd) return;
    Log::info("Destroying rewarded interstitial ad.");
    _rewardedInterstitialAd->Destroy();
    _rewardedInterstitialAd.reset();
}

// ---- events --------------------------------------------------------------------------------------

void AdmobAdsManager::RegisterEventHandlers(InterstitialAd& ad) {
    ad.OnAdPaid = callback("InterstitialAdPaid", [](const AdValue& v) {
        Log::info(fmt::format("Interstitial ad paid {0} {1}.", v.value, v.currencyCode));
    });
    ad.OnAdImpressionRecorded =
        callback("InterstitialAdImpression", [this] { debugLog("Interstitial ad recorded an impression."); });
    ad.OnAdClicked = callback("InterstitialAdClicked", [this] { debugLog("Interstitial ad was clicked."); });
    ad.OnAdFullScreenContentOpened =
        callback("InterstitialAdOpened", [this] { debugLog("Interstitial ad full screen content opened."); });
    ad.OnAdFullScreenContentClosed = callback("InterstitialAdClosed", [this] {
        debugLog("Interstitial ad full screen content closed.");
        // The used ad is replaced first. The overlay must then be cleared before ShowAppOpenAd(),
        // whose routine turns it on again; in the reverse order loadingoff() could hide the
        // overlay that routine had just raised.
        RequestInterstitial();
        loadingoff();
        ShowAppOpenAd();
    });
    ad.OnAdFullScreenContentFailed = callback("InterstitialAdFailedToOpen", [this](const AdError& error) {
        if (Debug_On)
            Log::info("Interstitial ad failed to open full screen content with error : " + error.toString());
        RequestInterstitial();
        loadingoff();
        // Tells a waiting ShowInterstitial_L() that its ad never opened, so it goes on to its
        // second wait. If the failure comes at second 1, the first wait ends at 5 and the
        // replacement requested above has until about second 10 to arrive. The reset counts only
        // if it comes before the routine tests the flag.
        InstertialAdShowed = false;
    });
}

void AdmobAdsManager::RegisterEventHandlers(RewardedAd& ad) {
    ad.OnAdPaid = callback("RewardedAdPaid", [](const AdValue& v) {
        Log::info(fmt::format("Rewarded Video ad paid {0} {1}.", v.value, v.currencyCode));
    });
    ad.OnAdImpressionRecorded =
        callback("RewardedAdImpression", [] { Log::info("Rewarded Video ad recorded an impression."); });
    ad.OnAdClicked = callback("RewardedAdClicked", [] { Log::info("Rewarded Video ad was clicked."); });
    ad.OnAdFullScreenContentOpened =
        callback("RewardedAdOpened", [] { Log::info("Rewarded Video ad full screen content opened."); });
    ad.OnAdFullScreenContentClosed = callback("RewardedAdClosed", [this] {
        Log::info("Rewarded Video ad full screen content closed.");
        // The shown ad is spent, so its successor is requested right away to be ready for the next
        // show.
        RequestRewardedVideo();
        loadingoff();
    });
    ad.OnAdFullScreenContentFailed = callback("RewardedAdFailedToOpen", [this](const AdError& error) {
        Log::error("Rewarded Video ad failed to open full screen content with error : " + error.toString());
        // Prepares an ad for a later request. The show that failed has already been counted as
        // shown by ShowRewardedVideo_L(), so that routine makes no second attempt.
        RequestRewardedVideo();
        loadingoff();
    });
}

void AdmobAdsManager::RegisterEventHandlers(RewardedInterstitialAd& ad) {
    ad.OnAdPaid = callback("RewardedInterstitialAdPaid", [](const AdValue& v) {
        Log::info(fmt::format("Rewarded interstitial ad paid {0} {1}.", v.value, v.currencyCode));
    });
    ad.OnAdImpressionRecorded = callback("RewardedInterstitialAdImpression", [] {
        Log::info("Rewarded interstitial ad recorded an impression.");
    });
    ad.OnAdClicked =
        callback("RewardedInterstitialAdClicked", [] { Log::info("Rewarded interstitial ad was clicked."); });
    ad.OnAdFullScreenContentOpened = callback("RewardedInterstitialAdOpened", [] {
        Log::info("Rewarded interstitial ad full screen content opened.");
    });
    ad.OnAdFullScreenContentClosed = callback("RewardedInterstitialAdClosed", [this] {
        Log::info("Rewarded interstitial ad full screen content closed.");
        // Reloads this format only; the plain rewarded ad has its own cycle, and TryShowRewarded()
        // may find either of them ready.
        RequestRewardedInstertialVideo();
        loadingoff();
    });
    ad.OnAdFullScreenContentFailed =
        callback("RewardedInterstitialAdFailedToOpen", [this](const AdError& error) {
            Log::error("Rewarded interstitial ad failed to open full screen content with error : " +
                       error.toString());
            RequestRewardedInstertialVideo();
            loadingoff();
        });
}

// ---- interstitial --------------------------------------------------------------------------------

void AdmobAdsManager::ShowInterstitial() {
    if (InternetCheck()) StartRoutine(ShowInterstitial_L());
    // Closes the gate that OnApplicationPause tests, so coming back to the app from the
    // interstitial does not open an app-open ad by that route. loadingoff() schedules its
    // reopening.
    canshow_AppOpenAd = false;
}

// All timing here is unscaled real time, so the overlay keeps its speed under the pause menu.
Routine AdmobAdsManager::ShowInterstitial_L() {
    // Cleared for each run, since the test after the first wait must reflect this show and not an
    // earlier one.
    InstertialAdShowed = false;
    if (InternetCheck()) Loading->SetActive(true);
    if (image) image->setFillAmount(0);
    const double duration = 5;
    double timer = 0;
    // The ad is asked to open before the wait, not after it; the five seconds that follow give the
    // failure handler time to withdraw the flag.
    if (Interstitial && Interstitial->CanShowAd()) {
        Interstitial->Show();
        InstertialAdShowed = true;
    }
    while (timer < duration) {
        timer += Time::unscaledDeltaTime();
        if (image) image->setFillAmount(static_cast<float>(timer / duration));
        co_await Wait::frame();
    }
    // Still true here means that Show() was called and no failure has been reported so far, so the
    // routine ends after one wait.
    if (InstertialAdShowed) {
        Loading->SetActive(false);
        co_return;
    }
    // Not shown (or it failed to open): one more look after another wait, which may find the ad
    // that a failed-to-open handler has just requested.
    timer = 0;
    if (image) image->setFillAmount(0);
    while (timer < duration) {
        timer += Time::unscaledDeltaTime();
        if (image) image->setFillAmount(static_cast<float>(timer / duration));
        co_await Wait::frame();
    }
    // The pointer is read again because the failure handler may have swapped in another ad during
    // the wait. If none is ready by now, the routine ends without showing one.
    if (Interstitial && Interstitial->CanShowAd()) Interstitial->Show();
    Loading->SetActive(false);
}

// ---- rewarded ------------------------------------------------------------------------------------

void AdmobAdsManager::ShowRewardedVideo(RewardUserDelegate _delegate) {
    if (InternetCheck())
        StartRoutine(ShowRewardedVideo_L(std::move(_delegate)));
    else
        sayNoAd();
    canshow_AppOpenAd = false;
}

void AdmobAdsManager::sayNoAd() {
    if (NoAd_Feedback) NoAd_Feedback->Say("No ad available, try again later");
}

// Tries at once, waits five seconds, and tries once more only if the first attempt found nothing.
// With the format enabled the attempts fall at about seconds 0 and 5, and the no-ad message
// follows the second.
Routine AdmobAdsManager::ShowRewardedVideo_L(RewardUserDelegate _delegate) {
    RewardedAdShowed = false;
    // RewardedAdLoaded turns true when a reward is earned, not when an ad loads. With the format
    // disabled, every show before the first reward therefore requests ads here and waits eight
    // seconds, which puts its attempts at about seconds 8 and 13. Later shows skip this step.
    if (!Enable_Admob_RewardedVideo && !RewardedAdLoaded) {
        RequestRewardedVideo();
        // The fallback format is requested only when a production identifier is configured for it,
        // though the request itself uses the active identifier.
        if (!MainRewardedInterstitialId.empty()) RequestRewardedInstertialVideo();
        co_await AnimateFill(8);
    }
    const bool shown = TryShowRewarded(_delegate);
    co_await AnimateFill(5);
    // The short circuit matters: when the first attempt succeeded, TryShowRewarded() is not called
    // again, so one request cannot open two ads.
    if (!shown && !TryShowRewarded(_delegate)) sayNoAd();
}

// Prefers the rewarded ad and falls back to the rewarded interstitial. True means that an ad was
// handed to the SDK, not that it opened or that a reward was earned.
bool AdmobAdsManager::TryShowRewarded(const RewardUserDelegate& _delegate) {
    if (rewardedAd && rewardedAd->CanShowAd()) {
        ShowRewardAd(rewardedAd, _delegate, "RewardedVideo");
        return true;
    }
    if (_rewardedInterstitialAd && _rewardedInterstitialAd->CanShowAd()) {
        ShowRewardAd(_rewardedInterstitialAd, _delegate, "RewardedInterstitialVideo");
        return true;
    }
    return false;
}

void AdmobAdsManager::ShowRewardAd(const std::shared_ptr<FullScreenAd>& ad,
                                   const RewardUserDelegate& _delegate, const std::string& debugTag) {
    if (InternetCheck()) Loading->SetActive(true);
    RewardedAdShowed = true;
    // Recorded before Show(), so lastRewardCallback() already returns this show's delegate while
    // the ad is open.
    NotifyReward = _delegate;
    // The reward goes to the feature whose show earned it, even if another show has replaced
    // NotifyReward by the time it arrives.
    auto onReward = callback("RewardCallback", [this, _delegate, debugTag](const Reward&) {
        // Set before the delegate runs, so code called from it already sees the new value. From
        // then on ShowRewardedVideo_L() skips its eight-second preload.
        RewardedAdLoaded = true;
        _delegate();
        Log::info("--> Reward Given Here " + debugTag);
    });
    // The reward callback is passed through the concrete type's Show(), so the shared base pointer
    // is cast back first. TryShowRewarded() passes only these two types; another kind of ad would
    // match neither branch and would not be shown.
    if (auto rewarded = std::dynamic_pointer_cast<RewardedAd>(ad))
        rewarded->Show(onReward);
    else if (auto rewardedInterstitial = std::dynamic_pointer_cast<RewardedInterstitialAd>(ad))
        rewardedInterstitial->Show(onReward);
}

}  // namespace mewo
