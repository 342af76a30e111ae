#pragma once
// The cat's hit box: Varo's swat (a collider tagged "Cat_Attack") reaching it switches the game to
// the defeat view. Nothing here undoes it; restart or home leave the view.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Hitbox_ : Behaviour {
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace mewo
