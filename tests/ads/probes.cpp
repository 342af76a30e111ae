// The probe components of the ad manager tests, registered once for the whole test program.
#include "ads_manager_support.h"

namespace mewo::testing {
MEWO_REGISTER(PauseProbe)
MEWO_REGISTER(RewardProbe)
MEWO_REGISTER(ShowProbe)
}  // namespace mewo::testing
