/*
 * Registers five placement components, of which one starts a routine when enabled; that routine
 * only waits.
 */
#include "ads/ad_placements.h"

namespace mewo {

void InsterialShow_Solo::OnEnable() {
    StartRoutine(Wait_L());
}

Routine InsterialShow_Solo::Wait_L() {
    co_await Wait::realSeconds(1);
}

MEWO_REGISTER(ADs_Calling)
MEWO_REGISTER(Intersitial_Ad)
MEWO_REGISTER(SmallBanner)
MEWO_REGISTER(InsterialShow_Solo)
MEWO_REGISTER(Ads_MainMenu)

}  // namespace mewo
