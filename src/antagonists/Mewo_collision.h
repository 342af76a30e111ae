#pragma once
// The hit reporter on throwable objects and gun projectiles: a hit on Varo or another person angers
// Varo, shakes the one struck and counts a quest. Every contact counts.
#include <string>

#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_collision : Behaviour {
    std::string String;
    bool bazooka = false;
    bool isbullet = false;

    void OnCollisionEnter(const Collision& collision) override;

    // The quest a hit on an object with `tag` advances, or -1 for none.
    int questFor(const std::string& tag) const;

    static void describe(Describe<Mewo_collision>& d) {
        d.field("String", &Mewo_collision::String)
            .field("bazooka", &Mewo_collision::bazooka)
            .field("isbullet", &Mewo_collision::isbullet);
    }
};

}  // namespace mewo
