/*
 * Raises the quest manager's hunger value directly, then deactivates the item instead of
 * destroying it.
 */
#include "quests/food.h"

#include <algorithm>

#include "flow/vocabulary.h"
#include "quests/Mewo_questmanager.h"

namespace mewo {

void food::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag(tags::Player)) return;
    increasehungervalue();
    parent->SetActive(false);
}

void food::increasehungervalue() {
    Mewo_questmanager& quests = *Mewo_questmanager::Instance;
    // From 10 this gives 90; from 50 the sum of 130 is cut to 100.
    quests.hunger = std::min(quests.hunger + Nourishment, 100.0f);
}

MEWO_REGISTER(food)

}  // namespace mewo
