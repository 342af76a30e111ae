#include "rewards/backandforth.h"

namespace mewo {

MEWO_REGISTER(backandforth)

}  // namespace mewo
