#pragma once
// Holds the animation controller of the prize wheel's floor switch (spinactive sets its "on").
#include "platform/anim/animator.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct backandforth : Behaviour {
    Ref<Animator> anim;

    static void describe(Describe<backandforth>& d) { d.field("anim", &backandforth::anim); }
};

}  // namespace mewo
