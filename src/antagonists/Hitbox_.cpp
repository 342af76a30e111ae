/*
 * Answers a swat by switching the game manager's objects from play to defeat. It keeps no state of
 * its own, so each further swat runs the whole switch again.
 */
#include "antagonists/Hitbox_.h"

#include "flow/Mewo_Game_Manager.h"
#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

namespace mewo {

void Hitbox_::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag(tags::Cat_Attack)) return;
    // The manager and the objects it refers to must be set before the first swat.
    Mewo_Game_Manager& manager = *Mewo_Game_Manager::instance;
    Sound::play("game_over");
    for (const Ref<GameObject>& button : manager.UI_Buttons) button->SetActive(false);
    manager.Damage_Panel->SetActive(true);
    manager.Cat_Paw->SetActive(false);
    manager.Full_Cat->SetActive(true);
    manager.fps_Camera->SetActive(false);
    // Left where it is in the world, looking at the cat.
    manager.third_person_Camera->transform().SetParent(nullptr, true);
}

MEWO_REGISTER(Hitbox_)

}  // namespace mewo
