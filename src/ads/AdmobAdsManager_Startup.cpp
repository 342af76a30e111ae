// The ad manager's start-up: the creation sequence, the consent exchange, the two SDK
// initialisations and their retry schedule, loading every enabled format, and the app-open ad shown
// when the app returns to the front.
#include "ads/AdmobAdsManager.h"
#include "platform/device/device.h"

namespace mewo {

void AdmobAdsManager::Awake() {
    registerInstance();
    AdNetwork::get().setRaiseAdEventsOnMainThread(true);

    // Nothing below waits for consent: the SDK starts alongside the consent exchange.
    ConsentRequestParameters request;
    request.tagForUnderAgeOfConsent = false;
    request.debugSettings = ConsentDebugSettings{DebugGeography::EEA, {adsettings::consentTestDeviceId}};
    ConsentInformation::Update(
        request, callback("OnConsentInfoUpdated",
                          [this](std::optional<FormError> error) { OnConsentInfoUpdated(error); }));

    chooseUnitIds();
    Intilize();
    Device::neverSleep();
    InvokeRepeating("checkIntilize", 20, 5);
}

void AdmobAdsManager::Intilize() {
    // The rewarded ad is asked for before the SDK is asked to initialise.
    if (InternetCheck() && Enable_Admob_RewardedVideo) RequestRewardedVideo();
    AdNetwork::get().initialize(callback("InitializationComplete", [this](const InitializationStatus&) {
        if (!InternetCheck()) return;
        SDK_Intialized = true;
        Intilize1();
        Log::error("SDK_Intialized");
    }));
}

void AdmobAdsManager::Intilize1() {
    AdNetwork::get().initialize(callback("SecondInitializationComplete", [this](const InitializationStatus&) {
        if (!InternetCheck()) return;
        SDK_Intialized = true;
        Log::error("SDK_Intialized + Second");
        LoadAllAds();
    }));
}

// Every 5 s of game time from 20 s on, until it finds the SDK up outside the start-up scene.
void AdmobAdsManager::checkIntilize() {
    if (Scenes::activeIndex() == 0) return;
    if (SDK_Intialized) {
        Log::info("SDK_Intialized with Ads");
        CancelInvoke("checkIntilize");
        return;
    }
    Log::info("Intilize Call ");
    Intilize1();
}

// ---- consent -----------------------------------------------------------------------------------

void AdmobAdsManager::OnConsentInfoUpdated(const std::optional<FormError>& error) {
    if (error) {
        Log::error(error->toString());
        return;
    }
    if (ConsentInformation::IsConsentFormAvailable()) LoadConsentForm();
}

void AdmobAdsManager::LoadConsentForm() {
    ConsentForm::Load(callback("OnLoadConsentForm",
                               [this](std::shared_ptr<ConsentForm> form, std::optional<FormError> error) {
                                   OnLoadConsentForm(form, error);
                               }));
}

void AdmobAdsManager::LoadForm() {
    LoadConsentForm();
}

void AdmobAdsManager::OnLoadConsentForm(const std::shared_ptr<ConsentForm>& consentForm,
                                        const std::optional<FormError>& error) {
    if (error) {
        Log::error(error->toString());
        return;
    }
    _consentForm = consentForm;
    if (_consentForm && ConsentInformation::GetConsentStatus() == ConsentStatus::Required)
        _consentForm->Show(callback("OnShowForm", [this](std::optional<FormError> e) { OnShowForm(e); }));
}

// A dismissed form is followed by a fresh one for as long as consent stays required.
void AdmobAdsManager::OnShowForm(const std::optional<FormError>& error) {
    if (error) {
        Log::error(error->toString());
        return;
    }
    LoadForm();
}

// ---- loading every format ------------------------------------------------------------------------

void AdmobAdsManager::LoadAllAds() {
    if (!InternetCheck()) {
        Log::error("No internet, cannot load ads now");
        return;
    }
    if (!SDK_Intialized) {
        Log::error("AdMob SDK not initialized yet, delaying LoadAllAds");
        return;
    }
    Log::error("Load All Ads");
    if (Enable_AdaptiveBanner) RequestAdaptiveBanner();
    if (Enable_SmallBanner) {
        RequestSmallBanner();
        RequestSmallBanner1();
    }
    if (Enable_MediumBanner) RequestMediumBanner();
    if (Enable_Admob_RewardedInterstitial) RequestRewardedInstertialVideo();
    if (Enable_AppOpen) RequestAppOpen();
    RequestInterstitial();
    canshow_AppOpenAd = true;
}

// ---- back to the front -------------------------------------------------------------------------------

void AdmobAdsManager::OnApplicationPause(bool paused) {
    if (paused) return;
    if (InternetCheck() && Enable_AppOpen && canshow_AppOpenAd) {
        ShowAppOpenAd();
        canshow_AppOpenAd = false;
    }
}

}  // namespace mewo
