/*
 * Frees each listed piece from kinematic control when a tagged trigger enters, then schedules its
 * removal.
 */
#include "antagonists/Attach_Objects.h"

#include "flow/vocabulary.h"
#include "platform/physics/physics.h"

namespace mewo {

void Attach_Objects::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag(tags::Cat_Attack)) return;
    for (const Ref<GameObject>& piece : Damage_Objects) {
        // Pieces already due for destruction are skipped, so a second swat does not schedule them
        // again.
        if (!piece || piece->pendingDestroy()) continue;
        if (auto* body = piece->GetComponent<Rigidbody>()) body->isKinematic = false;
        Destroy(*piece, 2);
    }
}

MEWO_REGISTER(Attach_Objects)

}  // namespace mewo
