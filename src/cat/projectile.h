#pragma once
// A self-propelled projectile: flies straight along its own forward axis, hurts Varo on contact and
// ends at the first thing it touches.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct projectile : Behaviour {
    float speed = 30;

    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

    static void describe(Describe<projectile>& d) { d.field("speed", &projectile::speed); }
};

}  // namespace mewo
