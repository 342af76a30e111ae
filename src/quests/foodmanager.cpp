/*
 * Start sets up a repeating call whose first run comes one full period later.
 */
#include "quests/foodmanager.h"

namespace mewo {

void foodmanager::Start() {
    InvokeRepeating("turnonallfoods", RefillPeriod, RefillPeriod);
}

void foodmanager::turnonallfoods() {
    for (auto& item : allfoods) item->SetActive(true);
}

MEWO_REGISTER(foodmanager)

}  // namespace mewo
