#pragma once
// A collectible key that spins in place; the cat touching it counts quest 2 and removes it.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace mewo {

using namespace mewo::platform;

struct key : Behaviour {
    Vector3 rotationSpeed{0, 100, 0};  // degrees per second, about the key's own axes
    // The key's whole object, removed when collected.
    Ref<GameObject> parent;

    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    static void describe(Describe<key>& d) {
        d.field("rotationSpeed", &key::rotationSpeed).field("parent", &key::parent);
    }
};

}  // namespace mewo
