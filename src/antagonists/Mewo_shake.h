#pragma once
// A smooth, noise-driven shake of the object struck. One shake at a time: a new one replaces the
// running one where it is.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_shake : Behaviour {
    Vector3 originalPosition{0, 0, 0};

    void Start() override;
    void Shake(float duration, float magnitude);

    static void describe(Describe<Mewo_shake>& d) {
        d.field("originalPosition", &Mewo_shake::originalPosition);
    }

  private:
    Routine SmoothShake(float duration, float magnitude);
    RoutineHandle shake_ = 0;  // the running shake, if any
};

}  // namespace mewo
