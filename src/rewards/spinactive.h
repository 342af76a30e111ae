#pragma once
// The prize wheel's floor switch: the cat stepping on it flips the switch for 2 s and asks the
// wheel for a spin (a rewarded ad each time, whether or not the wheel is already turning).
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "rewards/backandforth.h"
#include "rewards/spinwheel.h"

namespace mewo {

using namespace mewo::platform;

struct spinactive : Behaviour {
    static constexpr float SwitchSeconds = 2;

    Ref<backandforth> switchs;
    Ref<spinwheel> wheel;

    void OnTriggerEnter(Collider& other) override;
    void off();

    static void describe(Describe<spinactive>& d) {
        d.field("switchs", &spinactive::switchs)
            .field("wheel", &spinactive::wheel)
            .method("off", &spinactive::off);
    }
};

}  // namespace mewo
