#pragma once
// Sits on each gun pick-up: which weapon taking it up selects.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct gun : Behaviour {
    int gunnumber = 0;

    static void describe(Describe<gun>& d) { d.field("gunnumber", &gun::gunnumber); }
};

}  // namespace mewo
