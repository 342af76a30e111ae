#pragma once
// A food item's trigger: the cat walking into it eats it (hunger + 80, at most 100) and the item
// is hidden until the food manager brings it back.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace mewo {

using namespace mewo::platform;

struct food : Behaviour {
    static constexpr float Nourishment = 80;

    // The food item to hide once eaten.
    Ref<GameObject> parent;

    void OnTriggerEnter(Collider& other) override;
    void increasehungervalue();

    static void describe(Describe<food>& d) {
        d.field("parent", &food::parent).method("increasehungervalue", &food::increasehungervalue);
    }
};

}  // namespace mewo
