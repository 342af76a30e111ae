/*
 * Registers three empty component types; no other code runs here.
 */
#include "props/scene_markers.h"

namespace mewo {

MEWO_REGISTER(line)
MEWO_REGISTER(rateus)
MEWO_REGISTER(uGUITools)

}  // namespace mewo
