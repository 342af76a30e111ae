#pragma once
// A prop whose pieces come loose when Varo's swat (a collider tagged "Cat_Attack") reaches it: they
// fall under physics and vanish 2 s later.
#include <vector>

#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Attach_Objects : Behaviour {
    std::vector<Ref<GameObject>> Damage_Objects;

    void OnTriggerEnter(Collider& other) override;

    static void describe(Describe<Attach_Objects>& d) {
        d.field("Damage_Objects", &Attach_Objects::Damage_Objects);
    }
};

}  // namespace mewo
