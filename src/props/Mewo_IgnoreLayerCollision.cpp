#include "props/Mewo_IgnoreLayerCollision.h"

#include "platform/core/layers.h"
#include "platform/physics/physics.h"

namespace mewo {

// An unknown name gives -1, which the physics world refuses with an error line.
void Mewo_IgnoreLayerCollision::Start() {
    Physics::IgnoreLayerCollision(Layers::NameToLayer(layer1), Layers::NameToLayer(layer2));
}

MEWO_REGISTER(Mewo_IgnoreLayerCollision)

}  // namespace mewo
