/*
 * Turns a panel's enable and disable callbacks into calls on the shared ads manager, steered by
 * two authored flags; while no manager instance exists, both callbacks do nothing.
 */
#include "ads/MediumBannerHandler.h"

#include "ads/AdmobAdsManager.h"

namespace mewo {

namespace {
constexpr int kBottomLeft = 4;
}

void MediumBannerHandler::OnEnable() {
    if (AdmobAdsManager::Instance && !mediumbanneroff)
        AdmobAdsManager::Instance->ShowMediumBanner(kBottomLeft);
    if (mediumbanneroff && AdmobAdsManager::Instance) AdmobAdsManager::Instance->HideMediumBanner();
    if (AdmobAdsManager::Instance && !Instertialroff) AdmobAdsManager::Instance->ShowInterstitial();
}

void MediumBannerHandler::OnDisable() {
    // With the flag set, OnEnable showed no banner, so none is hidden.
    if (AdmobAdsManager::Instance && !mediumbanneroff) AdmobAdsManager::Instance->HideMediumBanner();
}

MEWO_REGISTER(MediumBannerHandler)

}  // namespace mewo
