#pragma once
// A breakable car: every thrown household object that touches it takes 10 health; at 0 or below it
// smokes and counts the wreck quest, again on every further hit.
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct carhealth : Behaviour {
    int health = 100;
    Ref<Image> healthimage;
    Ref<GameObject> smoke;
    Ref<GameObject> heathbar;

    void OnCollisionEnter(const Collision& collision) override;
    void turnof();

    static void describe(Describe<carhealth>& d) {
        d.field("health", &carhealth::health)
            .field("healthimage", &carhealth::healthimage)
            .field("smoke", &carhealth::smoke)
            .field("heathbar", &carhealth::heathbar)
            .method("turnof", &carhealth::turnof);
    }
};

}  // namespace mewo
