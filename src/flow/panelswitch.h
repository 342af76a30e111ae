#pragma once
// Shows or hides another object from a button: the menu's pop-ups (the daily reward's information
// panel and the like) open and close through it.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct panelswitch : Behaviour {
    void Show(GameObject& target) { target.SetActive(true); }
    void Hide(GameObject& target) { target.SetActive(false); }

    static void describe(Describe<panelswitch>& d) {
        d.method("Show", &panelswitch::Show).method("Hide", &panelswitch::Hide);
    }
};

}  // namespace mewo
