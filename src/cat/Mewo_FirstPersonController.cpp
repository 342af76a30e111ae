#include "Mewo_FirstPersonController.h"

#include "ads/AdmobAdsManager.h"

namespace mewo {

void Mewo_FirstPersonController::speedincrease() {
    walkSpeed = 6;
    // Not cancelled by a later use: overlapping boosts end five seconds after the first.
    Invoke("aftersometime", 5);
    if (firsttime) AdmobAdsManager::Instance->ShowInterstitial();
    firsttime = true;
}

void Mewo_FirstPersonController::aftersometime() {
    walkSpeed = 3;
}

MEWO_REGISTER(Mewo_FirstPersonController)

}  // namespace mewo
