/*
 * Turns hits by tagged objects into lost health and a shorter bar, then into quest progress and
 * smoke, which turnof clears together with the bar.
 */
#include "antagonists/carhealth.h"

#include "flow/vocabulary.h"
#include "platform/physics/physics.h"
#include "quests/Mewo_questmanager.h"

namespace mewo {

void carhealth::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag(tags::PickObjects)) return;
    health -= 10;
    // Scaled for a full health of 100: 70 left fills 0.7.
    healthimage->setFillAmount(static_cast<float>(health) * 0.01f);
    if (health <= 0) {
        Mewo_questmanager::Instance->dotheprogress(quests::CarWrecked);
        smoke->SetActive(true);
        Invoke("turnof", 5);
    }
}

void carhealth::turnof() {
    smoke->SetActive(false);
    heathbar->SetActive(false);
}

MEWO_REGISTER(carhealth)

}  // namespace mewo
