#pragma once
// A spinning prop that catches thrown poop: the poop vanishes, a splatter shows, and 3 s of game
// time later the catch counts toward quest 8 and the splatter goes.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace mewo {

using namespace mewo::platform;

struct rotate : Behaviour {
    static constexpr float SplatterSeconds = 3;

    Vector3 rotationSpeed{0, 100, 0};  // degrees per second, about the prop's own axes
    // A scene object shown and hidden, not copied.
    Ref<GameObject> prefab;

    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void off();

    static void describe(Describe<rotate>& d) {
        d.field("rotationSpeed", &rotate::rotationSpeed)
            .field("prefab", &rotate::prefab)
            .method("off", &rotate::off);
    }
};

}  // namespace mewo
