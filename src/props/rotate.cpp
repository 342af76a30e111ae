/*
 * Turns the prop by frame time and handles a catch in two steps: the trigger swaps the thrown
 * object for the splatter, and the delayed off reports the quest.
 */
#include "props/rotate.h"

#include "flow/vocabulary.h"
#include "props/poop.h"
#include "quests/Mewo_questmanager.h"

namespace mewo {

void rotate::Update() {
    transform().Rotate(rotationSpeed * static_cast<float>(Time::deltaTime()));
}

void rotate::OnTriggerEnter(Collider& other) {
    GameObject& thing = other.gameObject();
    Log::info("rotate: trigger entered by " + thing.tag);
    // Tag and component are both required; anything else leaves just the log line.
    if (!thing.CompareTag(tags::PickObjects) || !thing.GetComponent<poop>()) return;
    Destroy(thing);
    prefab->SetActive(true);
    Invoke("off", SplatterSeconds);
}

void rotate::off() {
    Mewo_questmanager::Instance->dotheprogress(quests::PoopCaught);
    prefab->SetActive(false);
}

MEWO_REGISTER(rotate)

}  // namespace mewo
