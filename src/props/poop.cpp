#include "props/poop.h"

namespace mewo {

MEWO_REGISTER(poop)

}  // namespace mewo
