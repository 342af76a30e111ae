#pragma once
// The cat throws poop: a copy of the poop template just above the spawn point, flung forward and a
// little upward; from the second throw on an interstitial is asked for. Also the two small
// operations of the gun controls.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_catpop : Behaviour {
    Ref<GameObject> poopPrefab;
    Ref<Transform> spawnPoint;
    float throwForce = 3;
    float upwardForce = 1;
    Vector3 offset{0, 0.3f, 0};
    bool firsttime = false;

    void ThrowPoop();
    void gunenableonvideo();
    void gunenable();

    static void describe(Describe<Mewo_catpop>& d) {
        d.field("poopPrefab", &Mewo_catpop::poopPrefab)
            .field("spawnPoint", &Mewo_catpop::spawnPoint)
            .field("throwForce", &Mewo_catpop::throwForce)
            .field("upwardForce", &Mewo_catpop::upwardForce)
            .field("offset", &Mewo_catpop::offset)
            .field("firsttime", &Mewo_catpop::firsttime)
            .method("ThrowPoop", &Mewo_catpop::ThrowPoop)
            .method("gunenableonvideo", &Mewo_catpop::gunenableonvideo)
            .method("gunenable", &Mewo_catpop::gunenable);
    }

  private:
    void onvideo();
};

}  // namespace mewo
