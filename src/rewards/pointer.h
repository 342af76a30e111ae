#pragma once
// The prize wheel's pointer: remembers the prize of the last sector that passed it. Sectors are
// triggers tagged "reward" named by their prize in decimal digits. The value is never reset, so
// an untouched pointer reports 0 and each spin starts from the last one's value.
#include <cstdint>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace mewo {

using namespace mewo::platform;

struct pointer : Behaviour {
    std::int32_t reward = 0;

    void OnTriggerEnter(Collider& other) override;

    static void describe(Describe<pointer>& d) { d.field("reward", &pointer::reward); }
};

}  // namespace mewo
