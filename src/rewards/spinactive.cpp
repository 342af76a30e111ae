/*
 * A player's entry turns the switch animation on, schedules off by its name to undo it, and calls
 * the wheel's Spin.
 */
#include "rewards/spinactive.h"

#include "flow/vocabulary.h"

namespace mewo {

void spinactive::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag(tags::Player)) return;
    switchs->anim->SetBool(anim::on, true);
    Invoke("off", SwitchSeconds);
    wheel->Spin();
}

void spinactive::off() {
    switchs->anim->SetBool(anim::on, false);
}

MEWO_REGISTER(spinactive)

}  // namespace mewo
