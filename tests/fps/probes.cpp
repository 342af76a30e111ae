/*
 * Registers TriggerProbe, so the fixture room's scene text can name it as a component type.
 */
#include "fps_fixture.h"

namespace mewo::testing {
MEWO_REGISTER(TriggerProbe)
}
