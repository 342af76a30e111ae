#pragma once
// Removes its object `time` seconds of game time after it starts, hiding the on-screen throw
// button as it goes.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct destroyaftersometime : Behaviour {
    float time = 2;  // seconds

    void Start() override;
    void Destroyobject();

    static void describe(Describe<destroyaftersometime>& d) {
        d.field("time", &destroyaftersometime::time)
            .method("Destroyobject", &destroyaftersometime::Destroyobject);
    }
};

}  // namespace mewo
