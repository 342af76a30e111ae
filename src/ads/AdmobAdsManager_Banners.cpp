// The ad manager's banners: an adaptive banner, two small banners and a medium banner, each created
// and loaded hidden, then shown, moved and hidden on request.
#include "ads/AdmobAdsManager.h"

namespace mewo {

// A fresh view for a banner field. The old view, if any, is hidden and destroyed first, so that no
// banner stays on screen out of the manager's reach.
std::shared_ptr<BannerView> AdmobAdsManager::replaceBanner(std::shared_ptr<BannerView>& field,
                                                           const std::string& unit, AdSize size,
                                                           AdPosition position) {
    if (field) {
        field->Hide();
        field->Destroy();
    }
    field = BannerView::Create(unit, size, position);
    field->LoadAd(AdRequest{});
    field->Hide();
    return field;
}

void AdmobAdsManager::RequestAdaptiveBanner() {
    replaceBanner(AdaptiveBanner, BannerId, AdSize::anchoredAdaptive(AdSize::FullWidth), AdPosition::Top);
    debugLog("--> Request Adaptive Banner");
}

void AdmobAdsManager::RequestSmallBanner() {
    replaceBanner(SmallBanner, BannerId, AdSize::Banner(), AdPosition::TopLeft);
    debugLog("--> Request Small Banner");
}

void AdmobAdsManager::RequestSmallBanner1() {
    replaceBanner(SmallBanner2, adsettings::smallBanner2Id, AdSize::Banner(), AdPosition::TopRight);
    debugLog("--> Request Small Banner");
}

void AdmobAdsManager::RequestMediumBanner() {
    replaceBanner(MediumBanner, MediumBannerId, AdSize::MediumRectangle(), AdPosition::BottomLeft);
    debugLog("--> Request Medium Banner");
}

// ---- show ----------------------------------------------------------------------------------------

void AdmobAdsManager::ShowAdaptiveBanner(int position) {
    if (!AdaptiveBanner) return;
    if (InternetCheck()) {
        AdaptiveBanner->Show();
        AdaptiveBanner->SetPosition(position);
    }
    debugLog("--> Show Adaptive Banner");
}

void AdmobAdsManager::ShowSmallBanner(int position) {
    if (!SmallBanner || !Enable_SmallBanner) return;
    if (InternetCheck()) {
        SmallBanner->Show();
        SmallBanner->SetPosition(position);
    }
    debugLog("--> Show Small Banner");
}

void AdmobAdsManager::ShowSmallBanner1(int position) {
    if (!SmallBanner2 || !Enable_SmallBanner) return;
    if (InternetCheck()) {
        SmallBanner2->Show();
        SmallBanner2->SetPosition(position);
    }
    debugLog("--> Show Small Banner");
}

void AdmobAdsManager::ShowMediumBanner(int position) {
    if (!MediumBanner) return;
    if (InternetCheck()) {
        MediumBanner->Show();
        MediumBanner->SetPosition(position);
    }
    debugLog("--> Show Medium Banner");
}

// ---- hide (no internet test; the second small banner is never hidden) ---------------------------------

void AdmobAdsManager::HideAdaptiveBanner() {
    if (!AdaptiveBanner) return;
    if (SDK_Intialized) AdaptiveBanner->Hide();
    debugLog("--> Hide Adaptive Banner");
}

void AdmobAdsManager::HideSmallBanner() {
    if (!SmallBanner || !Enable_SmallBanner) return;
    if (SDK_Intialized) SmallBanner->Hide();
    debugLog("--> Hide Small Banner");
}

void AdmobAdsManager::HideMediumBanner() {
    if (!MediumBanner) return;
    if (SDK_Intialized) MediumBanner->Hide();
    debugLog("--> Hide Medium Banner");
}

void AdmobAdsManager::HideAllBanners() {
    if (!SDK_Intialized) return;
    if (Enable_AdaptiveBanner) HideAdaptiveBanner();
    if (Enable_SmallBanner) HideSmallBanner();
    if (Enable_MediumBanner) HideMediumBanner();
}

// Each call adds one more listener to the adaptive banner's loads.
void AdmobAdsManager::IsSmallAdaptiveBannerReady() {
    if (!InternetCheck() || !SDK_Intialized || !AdaptiveBanner) return;
    std::weak_ptr<BannerView> view = AdaptiveBanner;
    AdaptiveBanner->AddLoadedListener(callback("BannerViewLoaded", [this, view] {
        auto v = view.lock();
        Log::info("Banner view loaded an ad with response : " +
                  responseText(v ? v->GetResponseInfo() : std::nullopt));
        AdaptiveBannerLoaded = true;
    }));
}

}  // namespace mewo
