#pragma once
// At start, turns off physics contacts between two layers named in the scene, for the whole world
// and for good (the setting outlives the object).
#include <string>

#include "flow/vocabulary.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_IgnoreLayerCollision : Behaviour {
    std::string layer1 = layers::abcc;
    std::string layer2 = layers::PickObjects;

    void Start() override;

    static void describe(Describe<Mewo_IgnoreLayerCollision>& d) {
        d.field("layer1", &Mewo_IgnoreLayerCollision::layer1)
            .field("layer2", &Mewo_IgnoreLayerCollision::layer2);
    }
};

}  // namespace mewo
