#pragma once
// Removes a projectile copy after its lifetime.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct bullet : Behaviour {
    float lifeTime = 3;

    void Start() override;

    static void describe(Describe<bullet>& d) { d.field("lifeTime", &bullet::lifeTime); }
};

}  // namespace mewo
