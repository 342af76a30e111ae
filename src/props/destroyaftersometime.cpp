/*
 * Start schedules the removal by name, so the string must match the one describe gives the method.
 */
#include "props/destroyaftersometime.h"

#include "quests/Mewo_questmanager.h"

namespace mewo {

void destroyaftersometime::Start() {
    Invoke("Destroyobject", time);
}

void destroyaftersometime::Destroyobject() {
    Mewo_questmanager::Instance->throwbutton->SetActive(false);
    Destroy(gameObject());
}

MEWO_REGISTER(destroyaftersometime)

}  // namespace mewo
