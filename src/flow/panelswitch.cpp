#include "flow/panelswitch.h"

namespace mewo {

MEWO_REGISTER(panelswitch)

}  // namespace mewo
