/*
 * Spins by frame time, so the rate does not depend on the frame rate; a touch by the player
 * reports the quest, then destroys parent.
 */
#include "props/key.h"

#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "quests/Mewo_questmanager.h"

namespace mewo {

void key::Update() {
    transform().Rotate(rotationSpeed * static_cast<float>(Time::deltaTime()));
}

void key::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag(tags::Player)) return;
    Sound::play("key", transform().position());
    Mewo_questmanager::Instance->dotheprogress(quests::KeyCollected);
    Destroy(*parent);
}

MEWO_REGISTER(key)

}  // namespace mewo
