#include "cat/gun.h"

namespace mewo {

MEWO_REGISTER(gun)

}  // namespace mewo
